#!/usr/bin/env python3
"""Loopback file server that misbehaves on request, for the download tests.

GET /file?size=N (or /file/<anything>?size=N, a file of another name or a
link signed in its path) serves N bytes of the tests' pattern and honours "Range:
bytes=A-" and "bytes=A-B" like a good server; "&ranges=0" makes it a server
that answers every request with the whole file, "&rate=B" paces bodies to B
bytes per second. It sends no validator unless "&etag=T" asks for the strong
ETag "T" on every answer, "&expires=T" refuses every request from the Unix
time T on with 403 (a CDN's signed link that has expired), and "&source=P" serves the bytes of the file at path
P (a real package) in place of the pattern. Each file request takes the next
queued action:
  {"do": "normal"}
  {"do": "reset", "after": n}     headers and n body bytes, then a TCP reset
  {"do": "stall", "after": n, "seconds": s}   headers and n body bytes, then silence for s seconds
  {"do": "status", "status": s, "body": text}   an error or redirect page; with
                                  "retry_after": n a Retry-After of n seconds, and
                                  "as_date": true as an HTTP date n seconds on
  {"do": "ignore_range"}          200 with the whole file even for a Range
  {"do": "unsatisfiable"}         416, as if the file had shrunk
  {"do": "chunked"}               200 with the whole file, chunked: no length
  {"do": "wrong_range"}           206 with bytes 100 further on than asked, labelled as such
  {"do": "other_total"}           206 with the range asked for, of a file 1000 bytes longer
  {"do": "no_content_range"}      206 with the range asked for, without a Content-Range
  {"do": "etag", "etag": t}       served normally, but tagged "t" (a node of a farm that tags otherwise);
                                  "etag" tags any other action's answer too
An action with "for_seconds": s stays at the head of the queue for s seconds
from its first use (a link refused for a minute), then goes.
An action with "ranged": true waits for the next request that has a Range
header, one with "from": n / "below": n for a Range that starts at n or later /
before n; other
requests are served normally meanwhile.
Control:
  POST /_control/plan       JSON list of actions, queued after earlier ones
  GET  /_control/requests   JSON list of {"method", "path", "range"} seen
  GET  /_control/peak       JSON {"peak": n}: most connections open at once (control ones aside)
  POST /_control/reset      forgets queued actions and seen requests
"""
import json
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlparse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

lock = threading.Lock()
plan = []
seen = []
# Connections open now and the most at once since the last reset; a
# connection counts from its first file request to its close.
connections = {"open": 0, "peak": 0}


def matches(action, range_header):
    if not range_header:
        return not (action.get("ranged") or "from" in action or "below" in action)
    start = int(range_header.split("=", 1)[1].split("-", 1)[0] or 0)
    return action.get("from", 0) <= start < action.get("below", start + 1)


pattern_cache = b""


def pattern(start, end):
    """Bytes start..end-1 of the pattern; tests/sdk/install/download_peers.h has the same rule.

    Made once and cut from then on, so a response starts without delay."""
    global pattern_cache
    if len(pattern_cache) < end:
        with lock:
            if len(pattern_cache) < end:
                at = len(pattern_cache)
                pattern_cache += bytes(((i * 7919) ^ (i >> 9)) & 0xFF for i in range(at, end))
    return pattern_cache[start:end]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    counted = False

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        if self.counted:
            with lock:
                connections["open"] -= 1

    def _count(self):
        if not self.counted:
            self.counted = True
            with lock:
                connections["open"] += 1
                connections["peak"] = max(connections["peak"], connections["open"])

    def _head(self, status, headers, length):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def _send(self, status, body=b"", headers=(), head_only=False):
        self._head(status, headers, len(body))
        if not head_only:
            self.wfile.write(body)

    def _control(self):
        if self.path == "/_control/requests":
            with lock:
                return self._send(200, json.dumps(seen).encode(), [("Content-Type", "application/json")])
        if self.path == "/_control/peak":
            with lock:
                return self._send(200, json.dumps({"peak": connections["peak"]}).encode(),
                                  [("Content-Type", "application/json")])
        body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        with lock:
            if self.path == "/_control/plan":
                plan.extend(json.loads(body))
            elif self.path == "/_control/reset":
                plan.clear()
                seen.clear()
                connections["peak"] = connections["open"]
            else:
                return self._send(404)
        self._send(200, b"{}")

    def _file(self):
        self._count()
        url = urlparse(self.path)
        if url.path != "/file" and not url.path.startswith("/file/"):
            return self._send(404, b"not found")
        query = parse_qs(url.query)
        source = query.get("source", [None])[0]
        served = None
        if source:
            with open(source, "rb") as package:
                served = package.read()
        size = len(served) if served is not None else int(query.get("size", ["1000"])[0])
        rate = int(query.get("rate", ["0"])[0])
        range_header = self.headers.get("Range")
        with lock:
            seen.append({"method": self.command, "path": self.path, "range": range_header or "",
                         "if_range": self.headers.get("If-Range") or ""})
            action = {"do": "normal"}
            # A HEAD only opens a connection ahead of the download's requests:
            # the faults planned are for those.
            if self.command != "HEAD" and plan and matches(plan[0], range_header):
                action = plan[0]
                if "for_seconds" in action:
                    began = action.setdefault("began", time.monotonic())
                    if time.monotonic() - began >= action["for_seconds"]:
                        plan.pop(0)
                        action = plan.pop(0) if plan and matches(plan[0], range_header) else {"do": "normal"}
                else:
                    plan.pop(0)
        expires = query.get("expires", [None])[0]
        if expires is not None and time.time() >= float(expires):
            return self._send(403, b"<html>link expired</html>", [("Content-Type", "text/html")],
                              self.command == "HEAD")
        if query.get("ranges") == ["0"]:
            range_header = None
        head_only = self.command == "HEAD"
        kind = action["do"]
        etag = action.get("etag") or query.get("etag", [None])[0]
        tag = [("ETag", '"%s"' % etag)] if etag else []
        if kind == "status":
            extra = []
            if "retry_after" in action:
                wait = action["retry_after"]
                extra.append(("Retry-After", self.date_time_string(time.time() + wait)
                              if action.get("as_date") else str(wait)))
            return self._send(action["status"], action.get("body", "").encode(),
                              [("Content-Type", "text/html"), ("Location", "/elsewhere")] + extra, head_only)
        if kind == "chunked":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if not head_only:
                body = served if served is not None else pattern(0, size)
                self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))
            return
        if kind == "unsatisfiable":
            return self._send(416, b"", [("Content-Range", "bytes */%d" % size)], head_only)
        start, end = 0, size
        if range_header and kind != "ignore_range":
            first, last = range_header.split("=", 1)[1].split("-", 1)
            start = int(first)
            end = min(int(last) + 1, size) if last else size
            if start >= size:
                return self._send(416, b"", [("Content-Range", "bytes */%d" % size)], head_only)
        headers = [("Content-Type", "application/octet-stream"), ("Accept-Ranges", "bytes")] + tag
        status = 200
        if range_header and kind != "ignore_range":
            status = 206
            if kind == "wrong_range":
                start = min(start + 100, end - 1)
            if kind != "no_content_range":
                total = size + 1000 if kind == "other_total" else size
                headers.append(("Content-Range", "bytes %d-%d/%d" % (start, end - 1, total)))
        body = served[start:end] if served is not None else pattern(start, end)
        if kind == "stall":
            self._head(status, headers, len(body))
            self.wfile.write(body[:action["after"]])
            self.wfile.flush()
            time.sleep(action["seconds"])
            self.close_connection = True
            return
        if rate and not head_only:
            self._head(status, headers, len(body))
            step = max(1, rate // 10)
            for at in range(0, len(body), step):
                self.wfile.write(body[at:at + step])
                self.wfile.flush()
                time.sleep(0.1)
            return
        if kind == "reset":
            self._head(status, headers, len(body))
            self.wfile.write(body[:action["after"]])
            time.sleep(0.3)  # let the client take those bytes before the reset
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        self._send(status, body, headers, head_only)

    def do_GET(self):
        if self.path.startswith("/_control/"):
            return self._control()
        try:
            self._file()
        except OSError:
            self.close_connection = True  # the size query stops reading after the headers

    do_HEAD = do_GET

    def do_POST(self):
        self._control()


def main():
    return server_process.serve_main(Handler, pidfile_required=True)


if __name__ == "__main__":
    sys.exit(main())
