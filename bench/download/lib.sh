# Shared by the download benches: the benchmark program, a loopback nginx,
# timing, file checks and the verdicts. Sourced, not run.

bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The launcher's downloader with the product's settings, as a Release program.
build_download_bench() {
    bench_build=$bench_repo/build/bench-download
    cmake -S "$bench_repo/bench/download" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$bench_build" -j2 --target download_bench >/dev/null
    ours_program=$bench_build/download_bench
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_nginx PREFIX ROOT "PORT DIRECTIVES"...: one nginx on loopback serving
# ROOT, one server block per argument (its port, then its own directives).
start_nginx() {
    local prefix=$1 root=$2 servers="" server
    shift 2
    for server in "$@"; do
        local directives=""
        [[ $server == *' '* ]] && directives=${server#* }
        servers+="    server { listen 127.0.0.1:${server%% *}; root $root; $directives }"$'\n'
    done
    mkdir -p "$prefix"/{logs,temp}
    local user_line=""
    [ "$(id -u)" = 0 ] && user_line="user root;"
    cat >"$prefix/nginx.conf" <<CONF
daemon on;
worker_processes 1;
$user_line
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log warn;
events { worker_connections 256; }
http {
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    access_log off;
    # For a server block that counts its connections: each request's
    # connection, its end and its duration.
    log_format connections '\$connection \$msec \$request_time';
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
$servers}
CONF
    /usr/sbin/nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/logs/error.log"
}

stop_nginx() { if [ -f "$1/nginx.pid" ]; then kill "$(cat "$1/nginx.pid")" 2>/dev/null || true; fi; }

# wait_for_url URL [NETNS]: until the server answers, at most 5 s.
wait_for_url() {
    local run=()
    [ -n "${2:-}" ] && run=(ip netns exec "$2")
    for _ in $(seq 50); do "${run[@]}" curl -s -o /dev/null -r 0-0 "$1" && return 0; sleep 0.1; done
    echo "error: no server at $1" >&2
    return 1
}

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
machine_load() { cut -d' ' -f1-3 /proc/loadavg; }

# same_file SERVED GOT TOOL: a tool's output must be the served file byte
# for byte; a difference ends the bench.
same_file() {
    if ! cmp -s "$1" "$2"; then
        echo "error: the file $3 downloaded differs from the served one" >&2
        exit 1
    fi
}

# same_prefix SERVED GOT TOOL: a fetch cut short must be a non-empty prefix.
same_prefix() {
    local got
    got=$(stat -c %s "$2" 2>/dev/null || echo 0)
    if [ "$got" -eq 0 ] || ! cmp -s -n "$got" "$1" "$2"; then
        echo "error: the bytes $3 downloaded are not the served file's beginning" >&2
        exit 1
    fi
}

# verdict NAME VALUE OP TARGET: one line per target, "ok" or "below target".
verdicts_below=0
verdicts_all=0
verdict() {
    local name=$1 value=$2 op=$3 target=$4 met
    met=$(awk "BEGIN { print ($value $op $target) ? 1 : 0 }")
    verdicts_all=$((verdicts_all + 1))
    if [ "$met" = 1 ]; then
        printf '  %-62s %8s  %s %-6s  ok\n' "$name" "$value" "$op" "$target"
    else
        verdicts_below=$((verdicts_below + 1))
        printf '  %-62s %8s  %s %-6s  below target\n' "$name" "$value" "$op" "$target"
    fi
}

verdict_summary() {
    if [ "$verdicts_below" = 0 ]; then
        printf 'all %d targets ok\n' "$verdicts_all"
    else
        printf '%d of %d targets below target\n' "$verdicts_below" "$verdicts_all"
    fi
}
