#!/usr/bin/env python3
"""Loopback stand-in for the platform's web site (login page and redirect
address), used by the browser tests.

Every page answers with a small HTML page and is recorded:
  GET  /_control/requests   JSON list of the paths asked for, in order
  POST /_control/reset      forgets them
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

PAGE = b"<!DOCTYPE html><html><head><title>Harrowen</title></head><body><p>Harrowen login</p></body></html>"

lock = threading.Lock()
paths = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _send(self, body: bytes, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/_control/requests":
            with lock:
                body = json.dumps(paths).encode()
            return self._send(body, "application/json")
        with lock:
            paths.append(self.path)
        self._send(PAGE, "text/html; charset=utf-8")

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        if self.path == "/_control/reset":
            with lock:
                paths.clear()
        self._send(b"{}", "application/json")


def main():
    return server_process.serve_main(Handler)


if __name__ == "__main__":
    sys.exit(main())
