"""The live view: lumo-script --serve and lumo.serve, the refusals every request passes, and
the page in a real browser (headless Chromium over the DevTools pipe).

Each group starts its own benches on free ports of 127.0.0.1 and ends them; every wait is
bounded. Run by ctest as `test_live_view.py <Group>Tests`.
"""

import http.client
import json
import math
import os
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from browser import Browser, find_chromium  # noqa: E402
from test_bench import BENCH, run, run_code, results_of  # noqa: E402

URL = re.compile(r"the view is served at (http://\S+)")
WAIT = 30  # seconds for anything the bench or the browser should do at once


class ServedBench:
    """lumo-script --serve on a free loopback port, with the console fed from a pipe (or a
    script); `ask` runs a Python expression in the console and returns its JSON value."""

    def __init__(self, *args, console=True):
        self.process = subprocess.Popen(
            [BENCH, "-u", "--serve", "127.0.0.1:0", *args], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8", errors="replace")
        self.stdout = queue.Queue()
        self.stderr = queue.Queue()
        self.errors = []
        for stream, lines in ((self.process.stdout, self.stdout), (self.process.stderr, self.stderr)):
            threading.Thread(target=self._drain, args=(stream, lines), daemon=True).start()
        self.url = self.wait_for_line(URL).group(1)
        parts = urllib.parse.urlsplit(self.url)
        self.host, self.port = parts.hostname, parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]
        if console:
            self.send("import json")

    @staticmethod
    def _drain(stream, lines):
        for line in stream:
            lines.put(line)

    def wait_for_line(self, pattern, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.stderr.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no line matching {pattern.pattern} on stderr in "
                                     f"{timeout} s; so far: {self.errors}") from None
            self.errors.append(line)
            found = pattern.search(line)
            if found:
                return found

    def send(self, statement):
        self.process.stdin.write(statement + "\n")
        self.process.stdin.flush()

    def ask(self, expression):
        self.send(f"print(json.dumps({expression}))")
        try:
            return json.loads(self.stdout.get(timeout=WAIT))
        except queue.Empty:
            raise AssertionError(f"no answer to {expression} in {WAIT} s") from None

    def request(self, method, path, body=None, headers=None, token=True):
        """One request on a connection of its own; returns (status, headers, body)."""
        if token:
            path += ("&" if "?" in path else "?") + "token=" + self.token
        connection = http.client.HTTPConnection(self.host, self.port, timeout=WAIT)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            all_headers = {"Host": f"{self.host}:{self.port}", **(headers or {})}
            if body is not None:
                all_headers["Content-Length"] = str(len(body))
            for name, value in all_headers.items():
                connection.putheader(name, value)
            connection.endheaders(body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


def free_port_held():
    """A listening socket on a free loopback port, so that the port is taken."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    return holder


class ServingTests(unittest.TestCase):
    def test_the_page_and_its_files_are_served_with_the_token(self):
        bench = ServedBench()
        try:
            self.assertRegex(bench.url, r"^http://127\.0\.0\.1:\d+/\?token=[A-Za-z0-9_-]{40,}$")
            status, headers, page = bench.request("GET", "/")
            self.assertEqual(status, 200)
            self.assertIn(b"<title>lumo live view</title>", page)
            self.assertIn(f"view.js?token={bench.token}".encode(), page)
            self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"])
            for path, kind in (("/view.js", "text/javascript"), ("/view.css", "text/css")):
                status, headers, _ = bench.request("GET", path)
                self.assertEqual((status, headers["Content-Type"].split(";")[0]), (200, kind))
            status, headers, png = bench.request("GET", "/api/frame?width=80&height=60")
            self.assertEqual((status, png[1:4]), (200, b"PNG"))
            self.assertEqual(int(headers["X-Lumo-Generation"]), bench.ask("lumo._core._live.generation()"))
        finally:
            bench.close()
        self.assertEqual(bench.process.returncode, 0)  # leaving the console is leaving

    def test_lumo_serve_gives_the_url_and_refuses_what_it_cannot_serve(self):
        holder = free_port_held()
        try:
            process = run_code(f"""
                import json, socket
                url = lumo.serve()
                refused = []
                for call in (lambda: lumo.serve({holder.getsockname()[1]}),
                             lambda: lumo.serve(host="0.0.0.0"),
                             lambda: lumo.serve("80"),
                             lambda: lumo.serve(70000)):
                    try:
                        call()
                    except Exception as error:
                        refused.append([type(error).__name__, str(error)])
                print(json.dumps([url, refused]))
                """)
        finally:
            holder.close()
        url, refused = results_of(process)
        self.assertRegex(url, r"^http://127\.0\.0\.1:\d+/\?token=")
        self.assertEqual([kind for kind, _ in refused],
                         ["OSError", "ValueError", "TypeError", "ValueError"])
        self.assertIn("is taken", refused[0][1])
        self.assertIn("not local", refused[1][1])
        self.assertIn("token file", refused[1][1])

    def test_what_cannot_be_served_ends_the_bench_with_status_2(self):
        holder = free_port_held()
        folder = tempfile.TemporaryDirectory()
        short = os.path.join(folder.name, "short")
        with open(short, "w") as file:
            file.write("abc\n")
        taken = f"127.0.0.1:{holder.getsockname()[1]}"
        cases = [
            (["--serve", taken], "is taken"),
            (["--serve", "0.0.0.0:0"], "not local"),
            (["--serve", "127.0.0.1:0", "--serve-token-file", os.path.join(folder.name, "no")],
             "cannot read the token file"),
            (["--serve", "127.0.0.1:0", "--serve-token-file", short], "must start with a line"),
            (["--serve", "127.0.0.1:http"], "expected [HOST:]PORT"),
            (["--serve-token-file", short], "--serve-token-file is for --serve"),
        ]
        try:
            for args, message in cases:
                with self.subTest(args=args):
                    process = run(*args, "-c", "print('ran')", timeout=WAIT)
                    self.assertEqual(process.returncode, 2, process.stderr)
                    self.assertIn(message, process.stderr)
                    self.assertNotIn("ran", process.stdout)
        finally:
            holder.close()
            folder.cleanup()

    def test_a_token_file_gives_the_token(self):
        with tempfile.NamedTemporaryFile("w", suffix=".token") as file:
            file.write("my-own-token-of-some-length\nignored\n")
            file.flush()
            bench = ServedBench("--serve-token-file", file.name)
            try:
                self.assertEqual(bench.token, "my-own-token-of-some-length")
                self.assertEqual(bench.request("GET", "/")[0], 200)
            finally:
                bench.close()

    def test_after_a_script_the_view_is_served_until_ctrl_c_with_the_scripts_status(self):
        for code, status in (("lumo.set_camera(field=(3, 3))", 0),
                             ("lumo.set_camera(field=(3, 3)); raise SystemExit(4)", 4),
                             ("lumo.set_camera(field=(3, 3)); 1 / 0", 1)):
            with self.subTest(code=code):
                with tempfile.NamedTemporaryFile("w", suffix=".py") as script:
                    script.write(code + "\n")
                    script.flush()
                    bench = ServedBench(script.name, console=False)
                    try:
                        bench.wait_for_line(re.compile(r"still served at .* until Ctrl-C"))
                        answer = json.loads(bench.request("GET", "/api/camera")[2])
                        self.assertEqual(answer["camera"]["field"], [3, 3])
                        bench.process.send_signal(signal.SIGINT)
                        self.assertEqual(bench.process.wait(WAIT), status)
                    finally:
                        bench.close()


class RefusalsTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bench = ServedBench()

    @classmethod
    def tearDownClass(cls):
        cls.bench.close()

    def test_each_refused_request_gets_403_or_404_and_nothing_else(self):
        bench = self.bench
        port = bench.port
        cases = [
            ("no token", "GET", "/", {}, False, 403),
            ("a wrong token", "GET", "/?token=" + "x" * 43, {}, False, 403),
            ("the token twice", "GET", f"/?token={bench.token}&token={bench.token}", {}, False,
             403),
            ("no token for a frame", "GET", "/api/frame?width=8&height=8", {}, False, 403),
            ("a foreign Host", "GET", "/", {"Host": f"attacker.example:{port}"}, True, 403),
            ("a Host with another port", "GET", "/", {"Host": f"127.0.0.1:{port + 1}"}, True,
             403),
            ("a foreign Origin", "POST", "/api/run", {"Origin": "http://attacker.example"}, True,
             403),
            ("another port's Origin", "GET", "/api/tree",
             {"Origin": f"http://127.0.0.1:{port + 1}"}, True, 403),
            ("a cross-site fetch", "GET", "/api/tree", {"Sec-Fetch-Site": "cross-site"}, True,
             403),
            ("../", "GET", "/../_serve.py", {}, True, 404),
            ("../ escaped", "GET", "/%2e%2e/_serve.py", {}, True, 404),
            ("../ below a file", "GET", "/view.js/../../__init__.py", {}, True, 404),
            ("the module beside the page", "GET", "/_serve.py", {}, True, 404),
            ("an absolute path", "GET", "//etc/passwd", {}, True, 404),
            ("an unknown route", "GET", "/api/nothing", {}, True, 404),
        ]
        for what, method, path, headers, token, status in cases:
            with self.subTest(what):
                body = b'{"command": "SetLineWidth 9"}' if method == "POST" else None
                got, answer_headers, answer = bench.request(method, path, body, headers, token)
                self.assertEqual(got, status)
                self.assertEqual(answer_headers.get("Connection"), "close")
                self.assertLess(len(answer), 100)
                self.assertNotIn(b"<", answer)
                self.assertNotIn(b"PNG", answer)
        # The refused command did not run.
        self.assertNotEqual(bench.ask("lumo.hoops.show_line_weight(lumo.picture_key())"), 9)

    def test_requests_of_this_server_pass(self):
        bench = self.bench
        port = bench.port
        for host in (f"127.0.0.1:{port}", f"localhost:{port}", f"LOCALHOST:{port}"):
            with self.subTest(host=host):
                self.assertEqual(bench.request("GET", "/", headers={"Host": host})[0], 200)
        status, _, answer = bench.request(
            "POST", "/api/run", b'{"command": "Version"}',
            {"Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"})
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(answer)["call"], "Hoops.Version()")

    def test_bodies_and_values_are_bounded(self):
        bench = self.bench
        cases = [
            ("a body over 64 KiB", "POST", "/api/run", b"{" + b" " * (64 * 1024) + b"}", 413),
            ("a body that is no JSON object", "POST", "/api/run", b"[1]", 400),
            ("a frame too wide", "GET", "/api/frame?width=5000&height=10", None, 400),
            ("a frame with no size", "GET", "/api/frame", None, 400),
            ("too many fields", "GET", "/api/tree?" + "&".join(f"f{i}=1" for i in range(40)),
             None, 400),
            ("a camera change of no kind", "POST", "/api/camera", b'{"width": 8, "height": 8}',
             400),
            ("an orbit by a text", "POST", "/api/camera",
             b'{"width": 8, "height": 8, "orbit": ["a", 1]}', 400),
            ("a zoom to nothing", "POST", "/api/camera",
             b'{"width": 8, "height": 8, "zoom": 0}', 400),
        ]
        for what, method, path, body, status in cases:
            with self.subTest(what):
                self.assertEqual(bench.request(method, path, body)[0], status)

    def test_a_command_runs_as_lumo_host_runs_it(self):
        cases = [
            ("SetLineWidth width=2", {"call": "Hoops.SetLineWidth(width=2)", "result": "true"}),
            ("SetLineWidth x", {"error": "SetLineWidth argument 'x': 'x' is no integer"}),
            ("Version Version", {"error": "one command at a time, not 2"}),
            ("", {"error": "no command given"}),
            ("'unclosed", {"error": "cannot split the command line: No closing quotation"}),
            ("lumo.serve()", {"error": "'lumo.serve()' is no command of the module "
                                       "Hoops_ScriptStrongCommands"}),
        ]
        for command, expected in cases:
            with self.subTest(command):
                status, _, answer = self.bench.request(
                    "POST", "/api/run", json.dumps({"command": command}).encode())
                self.assertEqual(status, 200)
                answer = json.loads(answer)
                self.assertEqual({key: answer[key] for key in expected}, expected)
        status, _, answer = self.bench.request(
            "POST", "/api/run", json.dumps({"command": "SetRenderingOpts sparkles"}).encode())
        self.assertEqual(json.loads(answer)["display"],
                         ['HOOPS error in HC_Set_Rendering_Options: unknown rendering option '
                          '"sparkles" in "sparkles"'])
        self.assertEqual(self.bench.ask("lumo.hoops.open_depth()"), 0)


class BrowserTests(unittest.TestCase):
    """The page as a person uses it, in headless Chromium."""

    @classmethod
    def setUpClass(cls):
        chromium = find_chromium()
        if chromium is None:
            raise AssertionError("no chromium on PATH (scripts/install-deps installs it; "
                                 "LUMO_CHROMIUM names another)")
        cls.bench = ServedBench()
        try:
            cls.browser = Browser(chromium, timeout=WAIT)
        except Exception:
            cls.bench.close()
            raise
        cls.browser.navigate(cls.bench.url)
        cls.browser.wait_for("document.getElementById('picture').naturalWidth > 0")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.bench.close()

    def generation(self):
        return self.browser.evaluate("Number(document.getElementById('picture').dataset.generation)")

    def wait_for_newer_picture(self, generation):
        """Waits until the page shows a picture newer than that generation and has nothing
        more to ask for (the mouse's last move drawn)."""
        self.browser.wait_for(f"""(() => {{ const p = document.getElementById('picture');
            return Number(p.dataset.generation) > {generation} && p.dataset.idle === 'true'
                && p.complete; }})()""")

    def picture_digest(self):
        """A digest of the picture's pixels as the page shows them."""
        return self.browser.evaluate("""(() => {
            const p = document.getElementById('picture');
            const canvas = document.createElement('canvas');
            canvas.width = p.naturalWidth;
            canvas.height = p.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(p, 0, 0);
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let hash = 0;
            for (let i = 0; i < data.length; i++) hash = (hash * 31 + data[i]) >>> 0;
            return hash; })()""")

    def test_the_page_shows_the_picture_the_tree_and_a_segments_attributes(self):
        browser = self.browser
        self.wait_for_newer_picture(-1)
        size = browser.evaluate("""(() => { const p = document.getElementById('picture');
            return [p.naturalWidth, p.naturalHeight, p.clientWidth, p.clientHeight]; })()""")
        self.assertEqual(size[:2], size[2:])
        names = browser.wait_for("""(() => { const n = [...document.querySelectorAll(
            '.tree .node span:first-child')].map((s) => s.textContent);
            return n.length >= 3 && n; })()""")
        self.assertEqual(names, ["picture", "1", "chimney"])
        browser.evaluate("document.querySelectorAll('.tree .node')[1].click()")
        colours = browser.wait_for("""(() => { const row = [...document.querySelectorAll(
            '#attributes tr')].find((r) => r.cells[0].textContent === 'colours');
            return row && row.cells[1].textContent; })()""")
        self.assertEqual(colours, self.bench.ask(
            "lumo.hoops.show_color(lumo._core._live.tree(10)['root']['children'][0]['key'])"))
        folder = os.environ.get("LUMO_SCREENSHOT_DIR")
        if folder:
            browser.screenshot(os.path.join(folder, "live-view.png"))

    def test_a_drag_turns_the_camera_that_the_script_sees(self):
        before = self.bench.ask("lumo.camera()")
        generation = self.generation()
        self.browser.drag((300, 300), (420, 260), steps=12)
        self.wait_for_newer_picture(generation)
        after = self.bench.ask("lumo.camera()")
        self.assertNotEqual(after["position"], before["position"])
        self.assertEqual(after["target"], before["target"])  # an orbit turns about the target
        generation = self.generation()
        self.browser.drag((300, 300), (340, 300), steps=4, shift=True)
        self.wait_for_newer_picture(generation)
        panned = self.bench.ask("lumo.camera()")
        self.assertNotEqual(panned["target"], after["target"])

    def test_a_fast_drag_coalesces_into_few_frames_and_loses_no_movement(self):
        before = self.bench.ask("lumo.camera()")
        frames = int(self.browser.evaluate("document.getElementById('picture').dataset.frames"))
        height = self.browser.evaluate("document.getElementById('view').clientHeight")
        generation = self.generation()
        moves = 60
        self.browser.drag((200, 300), (200 + 3 * moves, 300), steps=moves, at_once=True)
        self.wait_for_newer_picture(generation)
        drawn = int(self.browser.evaluate(
            "document.getElementById('picture').dataset.frames")) - frames
        self.assertLess(drawn, moves // 4)
        after = self.bench.ask("lumo.camera()")

        def azimuth(camera):
            dx, dy = (camera["position"][i] - camera["target"][i] for i in (0, 1))
            return math.atan2(dy, dx)

        turned = math.remainder(azimuth(after) - azimuth(before), 2 * math.pi)
        self.assertAlmostEqual(turned, -3 * moves * math.pi / height, places=6)

    def test_a_command_from_python_changes_the_picture_on_the_page(self):
        generation, digest = self.generation(), self.picture_digest()
        self.assertTrue(self.bench.ask("Hoops.SetLineWidth(7)"))
        self.wait_for_newer_picture(generation)
        self.assertNotEqual(self.picture_digest(), digest)

    def test_the_command_field_runs_set_line_width_and_the_picture_changes(self):
        browser = self.browser
        generation, digest = self.generation(), self.picture_digest()
        browser.evaluate("document.getElementById('command').value = 'SetLineWidth 6'")
        browser.evaluate("document.querySelector('#command-form button').click()")
        output = browser.wait_for("""(() => { const o = document.getElementById(
            'command-output'); return o.dataset.done && o.textContent; })()""")
        self.assertEqual(output, "Hoops.SetLineWidth(6) -> true")
        self.wait_for_newer_picture(generation)
        self.assertNotEqual(self.picture_digest(), digest)
        self.assertEqual(self.bench.ask("lumo.hoops.show_line_weight(lumo.picture_key())"), 6)


if __name__ == "__main__":
    unittest.main()
