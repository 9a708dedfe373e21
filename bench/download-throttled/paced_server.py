#!/usr/bin/env python3
"""A file server whose every accepted connection is paced by the kernel.

  paced_server.py --root DIR --bind ADDR --port P --rate BYTES_PER_S [--pidfile F]

Each TCP connection gets SO_MAX_PACING_RATE, so TCP itself spreads that
connection's bytes evenly over time: a cap on the flow, with no burst at the
start of a request (nginx's limit_rate lets each new request send a second's
worth at once). Rate 0 leaves the connections unpaced. Serves the files under
DIR with exact byte ranges: HEAD, 200, 206 for one range, 416 for a range
past the end; connections are kept alive, as a CDN's are.
"""
import argparse
import http.server
import os
import re
import socket
import sys

SO_MAX_PACING_RATE = getattr(socket, "SO_MAX_PACING_RATE", 47)  # Linux's number
RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    rate = 0

    def setup(self):
        super().setup()
        if self.rate > 0:
            self.connection.setsockopt(socket.SOL_SOCKET, SO_MAX_PACING_RATE, self.rate)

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

    def serve(self, body):
        name = os.path.normpath(self.path.split("?", 1)[0].lstrip("/"))
        path = os.path.join(self.root, name)
        if name.startswith("..") or not os.path.isfile(path):
            return self.fail(404)
        size = os.path.getsize(path)
        begin, end, status = 0, size - 1, 200
        asked = self.headers.get("Range")
        if asked:
            match = RANGE.match(asked.strip())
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
        with open(path, "rb") as source:
            offset = begin
            while length > 0:
                sent = os.sendfile(self.connection.fileno(), source.fileno(), offset, min(length, 1 << 20))
                if sent <= 0:
                    break
                offset += sent
                length -= sent


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients drop connections mid-body on purpose (a piece taken over, a
        # download ended): not worth a trace.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--pidfile")
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.root)
    Handler.rate = args.rate
    server = Server((args.bind, args.port), Handler)
    if args.pidfile:
        with open(args.pidfile, "w") as f:
            f.write(str(os.getpid()))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
