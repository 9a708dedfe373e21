# Shared by the project's scripts: paths, logging and the CMake builds.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VYRN_DEPS_DIR=${VYRN_DEPS_DIR:-/var/cache/vyrn/deps}
JOBS=${VYRN_JOBS:-2}

# Every step is printed with the time since the command began, so a slow step
# shows. Kept by process id: the command starts itself again after the set-up
# (same process), while a script it calls times itself.
case ${VYRN_STARTED_AT:-} in "$$":*) ;; *) export VYRN_STARTED_AT="$$:$(date +%s)" ;; esac
say() { printf '\n== %s  [%ss]\n' "$*" "$(($(date +%s) - ${VYRN_STARTED_AT#*:}))"; }

# configure_and_build PRESET [TARGET...]: an incremental CMake build of one
# preset, of the targets named or else of all.
configure_and_build() {
  local preset=$1
  shift
  (cd "$ROOT" && cmake --preset "$preset" >/dev/null) || return 1
  (cd "$ROOT" && cmake --build "build/$preset" -j "$JOBS" ${1:+--target "$@"})
}

# True when FILE is a 32-bit (PE32, not PE32+) Windows GUI program.
is_pe32_gui() {
  local dump
  dump=$(i686-w64-mingw32-objdump -p "$1" 2>/dev/null) || return 1
  grep -q '^Magic[[:space:]]*010b' <<<"$dump" && grep -q 'Subsystem[[:space:]]*00000002' <<<"$dump"
}

# run_setup_once "$@": runs scripts/setup (with --for VYRN_SETUP_FOR when
# that is set), then starts the calling script
# again with its status in VYRN_SETUP_STATUS. The new process sees what the
# set-up installed (on a new machine: the zh_CN.UTF-8 locale the Wine
# sessions run under), which a shell started before it cannot load.
run_setup_once() {
  if [ -z "${VYRN_SETUP_STATUS:-}" ]; then
    say "setup"
    local status=0
    "$ROOT/scripts/setup" ${VYRN_SETUP_FOR:+--for "$VYRN_SETUP_FOR"} || status=$?
    export VYRN_SETUP_STATUS=$status
    exec "$0" "$@"
  fi
}
