#!/usr/bin/env python3
"""A file server whose every accepted connection is paced by the kernel.

  paced_server.py --root DIR --bind ADDR --port P --rate BYTES_PER_S
                  [--delay SECONDS] [--log FILE] [--max-per-client N --retry-after S]
                  [--pidfile F [--daemon | --stop]]

Each TCP connection gets SO_MAX_PACING_RATE, so TCP itself spreads that
connection's bytes evenly over time: a cap on the flow, with no burst at the
start of a request (nginx's limit_rate lets each new request send a second's
worth at once). Rate 0 leaves the connections unpaced. Serves the files under
DIR with exact byte ranges: HEAD, 200, 206 for one range, 416 for a range
past the end; connections are kept alive, as a CDN's are.

--delay models a long path: each answer starts that long (one round trip)
after its request came, and a new connection's first answer twice that long
(its handshake, then the request). --log FILE writes one line per request:
  conn=N range=R asked=T start=T end=T sent=B
with times in seconds on the monotonic clock (asked: the request was read;
start, end: its body's first and last byte went out), so the gaps a client
leaves between its requests on one connection can be counted; GET /_log
returns what it holds, at once. GET /_peak returns the most connections open
at once since the last GET /_peak, and GET /_samples the connections open at
each second since the last GET /_samples, one count a line: connections that
asked these paths are not counted once they asked, and one the client closed
leaves the count at once (its TCP state, not this server's reading of it).

--max-per-client N limits each client address to N connections, as a CDN's
rule against floods does: a request on any further connection is answered
429 with "Retry-After: S" and the connection closed. GET /_refused returns
"TOTAL LATER" since the last GET /_refused: the 429s sent, and those whose
request came more than half a second after the first 429 went out (the
first burst's requests were already on their way).
"""
import argparse
import fcntl
import http.server
import itertools
import os
import re
import select
import socket
import struct
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

SO_MAX_PACING_RATE = getattr(socket, "SO_MAX_PACING_RATE", 47)  # Linux's number
RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


connection_ids = itertools.count(1)
log_lock = threading.Lock()
# The handlers of the connections open now, by id; the most open at once
# since the last GET /_peak.
handlers = {}
connections = {"peak": 0}
TCP_ESTABLISHED = 1
# Times the 429s went out (their request read, their answer sent).
refusals = []
samples = []
REFUSAL_BURST = 0.5


def open_count(client=None, besides=None):
    """The connections open that asked for files (or nothing yet), of one
    client address if given, one aside; called under log_lock."""
    return sum(1 for conn_id, handler in handlers.items()
               if not handler.control and conn_id != besides and
               (client is None or handler.client_address[0] == client) and handler.client_open())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    rate = 0
    delay = 0.0
    log = None
    max_per_client = 0
    retry_after = 1

    def setup(self):
        super().setup()
        self.conn_id = next(connection_ids)
        self.control = False
        with log_lock:
            handlers[self.conn_id] = self
            connections["peak"] = max(connections["peak"], open_count())
        self.answered = 0
        if self.rate > 0:
            self.connection.setsockopt(socket.SOL_SOCKET, SO_MAX_PACING_RATE, self.rate)

    def parse_request(self):
        self.asked = time.monotonic()
        return super().parse_request()

    def wait_round_trips(self):
        """Holds the answer back as a long path would: one round trip after
        the request, two on a connection's first request."""
        trips = 2 if self.answered == 0 else 1
        self.answered += 1
        wait = self.asked + trips * self.delay - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def drain(self):
        """Waits until the client has every byte sent (nothing unacknowledged
        in the socket), so a logged end is when the body arrived, not when its
        last bytes were queued."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                # A client that closed will never acknowledge the rest.
                readable, _, _ = select.select([self.connection], [], [], 0)
                if readable and self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    return
                queued = struct.unpack("i", fcntl.ioctl(self.connection.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]
            except OSError:
                return
            if queued == 0:
                return
            time.sleep(0.002)

    def write_log(self, range_text, start, sent):
        if self.log is None:
            return
        self.drain()
        line = "conn=%d range=%s asked=%.6f start=%.6f end=%.6f sent=%d\n" % (
            self.conn_id, range_text or "-", self.asked, start, time.monotonic(), sent)
        with log_lock:
            self.log.write(line)
            self.log.flush()

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.serve(body=False)

    def do_GET(self):
        self.serve(body=True)

    def fail(self, status, size=None):
        self.send_response(status)
        if size is not None:
            self.send_header("Content-Range", f"bytes */{size}")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def finish(self):
        try:
            super().finish()
        finally:
            with log_lock:
                handlers.pop(self.conn_id, None)

    def mark_control(self):
        self.control = True

    def client_open(self):
        """True while the client keeps this connection: a close the client
        sent counts at once, not when this handler's thread comes to it."""
        try:
            info = self.connection.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)
        except OSError:
            return False
        return info[0] == TCP_ESTABLISHED

    def send_text(self, text, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        if body:
            self.wfile.write(text)

    def over_limit(self):
        """True when this connection is beyond the client's limit. A
        connection the client has just closed may not be counted out yet: a
        moment's grace before refusing."""
        if self.max_per_client <= 0:
            return False
        deadline = time.monotonic() + 0.05
        while True:
            with log_lock:
                others = open_count(self.client_address[0], self.conn_id)
            if others < self.max_per_client or time.monotonic() >= deadline:
                return others >= self.max_per_client
            time.sleep(0.005)

    def refuse(self):
        self.send_response(429)
        self.send_header("Retry-After", str(self.retry_after))
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        with log_lock:
            refusals.append((self.asked, time.monotonic()))

    def serve(self, body):
        if self.path.startswith("/_"):
            self.mark_control()
        if self.path == "/_peak":
            # The count starts again from those open. This connection counted
            # until it asked: when nothing else was open, the peak it made is 1.
            with log_lock:
                text = b"%d" % connections["peak"]
                connections["peak"] = open_count()
            return self.send_text(text, body)
        if self.path == "/_samples":
            with log_lock:
                text = "".join("%d\n" % n for n in samples).encode()
                samples.clear()
            return self.send_text(text, body)
        if self.path == "/_refused":
            with log_lock:
                first = refusals[0][1] if refusals else 0
                later = sum(1 for asked, _ in refusals if asked > first + REFUSAL_BURST)
                text = b"%d %d" % (len(refusals), later)
                refusals.clear()
            return self.send_text(text, body)
        if self.path == "/_log" and self.log is not None:
            with log_lock, open(self.log.name, "rb") as f:
                text = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            if body:
                self.wfile.write(text)
            return
        self.wait_round_trips()
        if self.over_limit():
            return self.refuse()
        name = os.path.normpath(self.path.split("?", 1)[0].lstrip("/"))
        path = os.path.join(self.root, name)
        if name.startswith("..") or not os.path.isfile(path):
            return self.fail(404)
        size = os.path.getsize(path)
        begin, end, status = 0, size - 1, 200
        wanted = self.headers.get("Range")
        if wanted:
            match = RANGE.match(wanted.strip())
            if not match or match.group(1) == match.group(2) == "":
                return self.fail(416, size)
            first, last = match.group(1), match.group(2)
            if first == "":  # the last N bytes
                begin, end = max(0, size - int(last)), size - 1
            else:
                begin = int(first)
                end = min(int(last), size - 1) if last else size - 1
            if begin >= size or begin > end:
                return self.fail(416, size)
            status = 206
        length = end - begin + 1
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(length))
        if status == 206:
            self.send_header("Content-Range", f"bytes {begin}-{end}/{size}")
        self.end_headers()
        if not body:
            return
        start = time.monotonic()
        offset = begin
        try:
            with open(path, "rb") as source:
                while length > 0:
                    sent = os.sendfile(self.connection.fileno(), source.fileno(), offset, min(length, 1 << 20))
                    if sent <= 0:
                        break
                    offset += sent
                    length -= sent
        finally:
            self.write_log(wanted, start, offset - begin)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients drop connections mid-body on purpose (a piece taken over, a
        # download ended): not worth a trace.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def sample_every_second():
    """The connections open at each second, for GET /_samples."""
    tick = time.monotonic()
    while True:
        tick += 1.0
        time.sleep(max(0.0, tick - time.monotonic()))
        with log_lock:
            samples.append(open_count())
            del samples[:-3600]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--log")
    parser.add_argument("--max-per-client", type=int, default=0)
    parser.add_argument("--retry-after", type=int, default=1)
    parser.add_argument("--pidfile")
    parser.add_argument("--daemon", action="store_true", help="serve in the background, return once listening")
    parser.add_argument("--stop", action="store_true", help="stop the server named by --pidfile")
    args = parser.parse_args()
    if args.stop:
        server_process.stop_by_pidfile(args.pidfile, wait_seconds=5.0)
        return 0
    if args.root is None or args.port is None:
        parser.error("--root and --port are required")
    if args.pidfile:
        # One an earlier, interrupted run left behind gives the port back first.
        server_process.stop_by_pidfile(args.pidfile, wait_seconds=5.0)
    Handler.root = os.path.abspath(args.root)
    Handler.rate = args.rate
    Handler.delay = args.delay
    Handler.max_per_client = args.max_per_client
    Handler.retry_after = args.retry_after
    Server.allow_reuse_address = True
    server = Server((args.bind, args.port), Handler)

    def open_log():
        if args.log:
            Handler.log = open(args.log, "w")
        threading.Thread(target=sample_every_second, daemon=True).start()

    try:
        return server_process.serve(server, args.port, args.pidfile, args.daemon, open_log)
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
