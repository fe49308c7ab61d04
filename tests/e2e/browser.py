"""A headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe:
JSON messages ended by NUL on file descriptors 3 and 4 of the browser), for tests of pages
served on 127.0.0.1. Only the standard library: no driver to install."""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--remote-debugging-pipe", "--window-size=1200,800", "--hide-scrollbars",
]


def find_chromium():
    """The browser: $LUMO_CHROMIUM, else chromium or chromium-browser on PATH; None if none."""
    named = os.environ.get("LUMO_CHROMIUM")
    if named:
        return named
    return shutil.which("chromium") or shutil.which("chromium-browser")


class BrowserError(RuntimeError):
    pass


class Browser:
    """One browser process with one page. Every wait is bounded."""

    def __init__(self, executable, timeout=30):
        self.timeout = timeout
        self._profile = tempfile.TemporaryDirectory(prefix="lumo-chromium-")
        flags = FLAGS + [f"--user-data-dir={self._profile.name}"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to start as root without it
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def descriptors():
            # Moved out of the way first, so that neither end lands on the other's number.
            high_read = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 100)
            high_write = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 100)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self.process = subprocess.Popen(
            [executable, *flags, "about:blank"], preexec_fn=descriptors, pass_fds=(3, 4),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._answers = {}
        self._events = []
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._answers[None] = "the browser closed its pipe"
                    self._lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                value = json.loads(message)
                with self._lock:
                    if "id" in value:
                        self._answers[value["id"]] = value
                    else:
                        self._events.append(value)
                    self._lock.notify_all()

    def send(self, method, session=None, **params):
        """Sends a message without waiting; returns its id for answer()."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        return ident

    def call(self, method, session=None, **params):
        return self.answer(self.send(method, session, **params), method)

    def answer(self, ident, method):
        deadline = time.monotonic() + self.timeout
        with self._lock:
            while ident not in self._answers:
                if None in self._answers:
                    raise BrowserError(self._answers[None])
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"{method}: no answer in {self.timeout} s")
                self._lock.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def navigate(self, url):
        self.page("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete'")

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails'].get('text')} "
                               f"{result['exceptionDetails'].get('exception', {}).get('description', '')}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=None):
        """Waits until the expression is true in the page; returns its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"still false after {timeout or self.timeout} s: {expression}")
            time.sleep(0.05)

    def drag(self, start, end, steps=10, shift=False, at_once=False):
        """A left-button drag from one point of the page to another, in steps; `at_once`
        sends every move before waiting for any (a mouse faster than the page)."""
        modifiers = 8 if shift else 0
        x, y = start
        self.page("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left",
                  buttons=1, clickCount=1, modifiers=modifiers)
        sent = []
        for i in range(1, steps + 1):
            px = start[0] + (end[0] - start[0]) * i / steps
            py = start[1] + (end[1] - start[1]) * i / steps
            sent.append(self.send("Input.dispatchMouseEvent", self.session, type="mouseMoved",
                                  x=px, y=py, button="left", buttons=1, modifiers=modifiers))
            if not at_once:
                self.answer(sent.pop(), "Input.dispatchMouseEvent")
        for ident in sent:
            self.answer(ident, "Input.dispatchMouseEvent")
        self.page("Input.dispatchMouseEvent", type="mouseReleased", x=end[0], y=end[1],
                  button="left", buttons=0, clickCount=1, modifiers=modifiers)

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close")
        except BrowserError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
