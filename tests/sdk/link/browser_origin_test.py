#!/usr/bin/env python3
"""The game link against a real browser: Debian's chromium, headless.

A page served from a host that is not this machine's loopback host (the name
evil.test, mapped to 127.0.0.1 inside chromium) opens the game link's socket
and sends "pay": the server must refuse its handshake, deliver nothing, call
no open or close callback and keep running. The same page served from
127.0.0.1 (and from localhost) gets through, which shows the harness reaches
the server at all; a page opened from a file is refused as well.

  browser_origin_test.py --probe PATH --game-port N --page-port M --work DIR

The probe (origin_probe) runs the server natively and prints what it saw.
Exit 0 when every case holds, 1 otherwise, 77 (skipped) without chromium.
Everything printed, the browser's console included, lands in the test log.
"""
import argparse
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

SKIPPED = 77
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "origin_page.html")
CASE_SECONDS = 45     # one browser run, start to finish
SETTLE_SECONDS = 1.0  # for the server's late events after the page is done


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Reports:
    """What the pages posted: (case, state, detail), in arrival order."""

    def __init__(self):
        self.lock = threading.Condition()
        self.items = []

    def add(self, case, state, detail):
        with self.lock:
            self.items.append((case, state, detail))
            self.lock.notify_all()

    def wait_done(self, case, deadline):
        with self.lock:
            while not any(c == case and s == "done" for c, s, _ in self.items):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(left)
            return True

    def of(self, case):
        with self.lock:
            return [(s, d) for c, s, d in self.items if c == case]


def page_server(port, reports):
    page = open(PAGE, "rb").read()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if urlparse(self.path).path == "/favicon.ico":
                self.send_response(204)
                self.end_headers()
                return
            if urlparse(self.path).path != "/origin_page.html":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            url = urlparse(self.path)
            body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0)).decode("utf-8", "replace")
            if url.path == "/report":
                query = parse_qs(url.query)
                reports.add(query.get("case", [""])[0], query.get("state", [""])[0], body)
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Probe:
    """The native server program; its lines arrive on a queue with their time."""

    def __init__(self, path, port):
        self.process = subprocess.Popen([path, str(port)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.arrived = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            with self.lock:
                self.lines.append(line)
            self.arrived.put(line)
        self.arrived.put(None)

    def wait_for(self, wanted, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.arrived.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                return False
            if line is None:
                return False
            if line == wanted:
                return True
        return False

    def mark(self):
        with self.lock:
            return len(self.lines)

    def since(self, mark):
        with self.lock:
            return self.lines[mark:]

    def stop(self, seconds=10):
        """The exit code, once the program's last line has been read."""
        self.process.stdin.close()
        try:
            code = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        # The program may end before the reader has taken its last lines.
        self.reader.join(seconds)
        return code


class Browser:
    """Headless chromium driven over its DevTools pipe (fds 3 and 4): it opens
    the page and hands back the page's console and the browser's own log of
    it, which names the HTTP status of a refused WebSocket handshake."""

    def __init__(self, chromium, work, name):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=work)
        self.log_path = os.path.join(work, name + ".chromium.log")
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()

        def attach_pipe():
            os.dup2(commands_read, 3)
            os.dup2(replies_write, 4)

        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--no-default-browser-check", "--disable-background-networking", "--disable-extensions",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--user-data-dir=" + self.profile, "--host-resolver-rules=MAP evil.test 127.0.0.1",
                 "--remote-debugging-pipe", "--enable-logging=stderr", "--v=0", "about:blank"],
                stdout=log, stderr=subprocess.STDOUT, close_fds=False, preexec_fn=attach_pipe,
                start_new_session=True)
        os.close(commands_read)
        os.close(replies_write)
        self.console = []  # "console: TEXT" and "browser log (LEVEL): TEXT", in order
        self.answers = {}
        self.changed = threading.Condition()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.replies, 65536)
            if not chunk:
                os.close(self.replies)
                break
            pending += chunk
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                message = json.loads(raw)
                with self.changed:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    elif message.get("method") == "Runtime.consoleAPICalled":
                        args = message["params"].get("args", [])
                        self.console.append("console: " + " ".join(str(a.get("value", "")) for a in args))
                    elif message.get("method") == "Log.entryAdded":
                        entry = message["params"]["entry"]
                        self.console.append("browser log (%s): %s" % (entry.get("level"), entry.get("text")))
                    self.changed.notify_all()

    def call(self, method, params=None, session=None, seconds=15):
        with self.changed:
            self.next_id += 1
            number = self.next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        with self.changed:
            if not self.changed.wait_for(lambda: number in self.answers, seconds):
                raise RuntimeError("chromium did not answer " + method)
            answer = self.answers.pop(number)
        if "error" in answer:
            raise RuntimeError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def open(self, url):
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t["targetId"] for t in targets if t["type"] == "page")
        session = self.call("Target.attachToTarget", {"targetId": page, "flatten": True})["sessionId"]
        self.call("Runtime.enable", session=session)
        self.call("Log.enable", session=session)
        self.call("Page.navigate", {"url": url}, session=session)

    def close(self):
        try:
            self.call("Browser.close", seconds=5)
            self.process.wait(10)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        os.close(self.commands)
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--game-port", type=int, required=True)
    parser.add_argument("--page-port", type=int, required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: chromium is not installed (scripts/setup installs Debian's chromium)")
        return SKIPPED
    print("browser:", subprocess.run([chromium, "--version"], capture_output=True, text=True).stdout.strip())

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    file_page = os.path.join(args.work, "origin_page.html")
    shutil.copyfile(PAGE, file_page)

    reports = Reports()
    pages = page_server(args.page_port, reports)
    probe = Probe(args.probe, args.game_port)
    failures = []

    def check(condition, what):
        print(("  ok    " if condition else "  FAIL  ") + what)
        if not condition:
            failures.append(what)

    try:
        if not probe.wait_for("listening", 10):
            print("the probe did not listen:", probe.since(0))
            return 1
        page = "http://%s:%d/origin_page.html?port=%d&case=%s"
        report = "http://127.0.0.1:%d/report" % args.page_port
        pay = '{"cmd":"pay","data":{"qrcode":"aGVsbG8gZnJvbSBhIHBhZ2U="}}'
        # name, address, origin the server sees, whether it may open
        cases = [
            ("foreign", page % ("evil.test", args.page_port, args.game_port, "foreign"),
             "http://evil.test:%d" % args.page_port, False),
            ("loopback", page % ("127.0.0.1", args.page_port, args.game_port, "loopback"),
             "http://127.0.0.1:%d" % args.page_port, True),
            ("file", "file://%s?port=%d&case=file&report=%s" % (file_page, args.game_port, report), None, False),
            ("localhost", page % ("localhost", args.page_port, args.game_port, "localhost"),
             "http://localhost:%d" % args.page_port, True),
            ("foreign-again", page % ("evil.test", args.page_port, args.game_port, "foreign-again"),
             "http://evil.test:%d" % args.page_port, False),
        ]
        for name, url, origin, opens in cases:
            print("\ncase %s: %s" % (name, url))
            mark = probe.mark()
            started = time.monotonic()
            browser = Browser(chromium, args.work, name)
            finished = False
            try:
                browser.open(url)
                finished = reports.wait_done(name, started + CASE_SECONDS)
                if opens:
                    probe.wait_for("event close", 10)
                time.sleep(SETTLE_SECONDS)
            finally:
                browser.close()
            seen = probe.since(mark)
            steps = reports.of(name)
            print("  page reported (%.1f s): %s" % (time.monotonic() - started, steps))
            print("  server saw: %s" % seen)
            print("  browser console:")
            for line in browser.console:
                print("    " + line)
            check(finished, "the page ran to its end")
            events = [line for line in seen if line.startswith("event ")]
            refusals = [line for line in seen if line.startswith("debug WebSocketServer refused a handshake from origin: ")]
            if opens:
                check(events == ["event open", "event message:" + pay, "event close"],
                      "open, the pay message and close reach the callbacks")
                check(not refusals, "no refusal is logged")
                check(any(s == "open" for s, _ in steps), "the page saw its socket open")
            else:
                check(events == [], "no callback at all: no open, no message, no close")
                expected = [r for r in refusals if origin is None or r.endswith(": " + origin)]
                check(len(refusals) == 1 and len(expected) == 1,
                      "one refusal logged for origin %s" % (origin or "(a file page's)"))
                check(not any(s == "open" for s, _ in steps), "the page never saw its socket open")
                check(any(s == "done" and d == "code=1006" for s, d in steps), "the page's socket failed (1006)")
                check(any("Unexpected response code: 403" in line for line in browser.console),
                      "the browser's console names the 403")
            check(probe.process.poll() is None, "the server keeps running")
        code = probe.stop()
        check(code == 0 and probe.since(0)[-1:] == ["stopped"], "the server stops when asked, exit code 0")
    finally:
        if probe.process.poll() is None:
            probe.stop()
        pages.shutdown()
    print("\n%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
