"""The live view: the HOOPS view served to a browser on this machine while a script or the
console runs.

The page (the files of the folder web/ beside this module) shows the picture as it changes,
turns the camera with the mouse through lumo.set_camera, shows the segment tree and each
segment's attributes, and runs one command of a module by name from lumo-host's words. Nothing
from the page is evaluated as Python.

Every request must carry the server's token in its URL (?token=...), is refused unless its
Host header names this server (no DNS rebinding) and, when it has an Origin, that origin is
this server's (no cross-site requests). Bodies and the number of connections are bounded; only
the page's own files are served.
"""

import hmac
import http.server
import ipaddress
import json
import math
import os
import pathlib
import re
import secrets
import shlex
import socket
import stat
import threading
import time
import urllib.parse

__all__ = ["serve", "ServeError"]

WEB_FOLDER = pathlib.Path(__file__).resolve().with_name("web")

MAX_BODY = 64 * 1024          # bytes of one request body
MAX_CONNECTIONS = 32          # open at once; more are answered 503 and closed
MAX_SIDE = 4096               # pixels of a frame's side
MAX_COMMAND = 4096            # characters of a command line from the page
TREE_LIMIT = 2000             # segments the tree shows
IDLE_SECONDS = 60             # a connection that sends nothing for this long is closed
WAIT_SECONDS = 1.0            # one wait for a change, after which the stream checks it is wanted
HEARTBEAT_SECONDS = 15.0      # a comment on a quiet event stream, which finds closed pages
EVENT_GAP_SECONDS = 0.03      # the least time between two change events: a burst gives one
TOKEN_CHARACTERS = re.compile(r"[A-Za-z0-9._~-]{16,256}")

_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
}

_SECURITY_HEADERS = (
    ("Cache-Control", "no-store"),
    ("X-Content-Type-Options", "nosniff"),
    ("Referrer-Policy", "no-referrer"),
    ("X-Frame-Options", "DENY"),
    ("Cross-Origin-Resource-Policy", "same-origin"),
    ("Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"),
)


class ServeError(Exception):
    """Serving cannot start; the message says why. `usage` is true for a request that can
    never work as given (a host that is not local without a token file, a bad port or token
    file), false for one the machine refused (the port is taken)."""

    def __init__(self, message, usage=True):
        super().__init__(message)
        self.usage = usage


def _live():
    from lumo._core import _live as live
    return live


# ---------------------------------------------------------------------------------------------
# Where the server listens, and which Host and Origin headers name it.

def _is_loopback_name(host):
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def _read_token_file(path):
    try:
        with open(path, "rb") as file:
            if not stat.S_ISREG(os.fstat(file.fileno()).st_mode):
                raise ServeError(f"the token file '{path}' is not a regular file")
            text = file.read(1024).decode("ascii", "replace")
    except OSError as error:
        raise ServeError(f"cannot read the token file '{path}': {error.strerror}") from None
    lines = text.splitlines()
    token = lines[0].strip() if lines else ""
    if not TOKEN_CHARACTERS.fullmatch(token):
        raise ServeError(f"the token file '{path}' must start with a line of 16 to 256 "
                         "letters, digits or the characters . _ ~ -")
    return token


def _check_port(port):
    if isinstance(port, bool) or not isinstance(port, int):
        raise TypeError(f"lumo.serve: port must be an int, got {type(port).__name__}")
    if not 0 <= port <= 65535:
        raise ServeError(f"the port {port} is outside 0 to 65535")


def _bind_address(host):
    """The address family and address to listen on for a host name or address."""
    text = host[1:-1] if host.startswith("[") and host.endswith("]") else host
    try:
        address = ipaddress.ip_address(text)
        return (socket.AF_INET6 if address.version == 6 else socket.AF_INET), str(address)
    except ValueError:
        pass
    if text == "localhost":
        return socket.AF_INET, "127.0.0.1"
    try:
        family, _, _, _, sockaddr = socket.getaddrinfo(text, None, type=socket.SOCK_STREAM)[0]
    except OSError as error:
        raise ServeError(f"cannot find the host '{host}': {error.strerror or error}") from None
    return family, sockaddr[0]


def _host_names(host, address):
    """The names a Host header may give for this server (lower case, IPv6 in brackets), and
    whether it listens on every address (where any address of the machine may be named)."""
    ip = ipaddress.ip_address(address)
    names = {host.lower()}
    names.add(f"[{ip.compressed}]" if ip.version == 6 else ip.compressed)
    names = {f"[{n}]" if ":" in n and not n.startswith("[") else n for n in names}
    if ip.is_loopback:
        names.update({"localhost", "127.0.0.1", "[::1]"})
    if ip.is_unspecified:
        names.update({socket.gethostname().lower(), socket.getfqdn().lower()})
    return names, ip.is_unspecified


def _split_host_header(value):
    """A Host header's name (lower case, IPv6 in brackets) and port: None when left out, -1
    when malformed."""
    value = value.strip().lower()
    if value.startswith("["):
        name, bracket, rest = value.partition("]")
        name += bracket
    else:
        name, colon, rest = value.partition(":")
        rest = colon + rest
    if not rest:
        return name, None
    digits = rest[1:]
    if rest.startswith(":") and digits.isdigit() and len(digits) <= 5:
        return name, int(digits)
    return name, -1


def _is_ip_literal(name):
    try:
        ipaddress.ip_address(name[1:-1] if name.startswith("[") else name)
        return True
    except ValueError:
        return False


# ---------------------------------------------------------------------------------------------
# What the page's requests do with the view.

def _numbers(value, count, what):
    if (not isinstance(value, list) or len(value) != count
            or not all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in value)
            or not all(math.isfinite(v) and abs(v) <= 1e6 for v in value)):
        raise ValueError(f"{what} must be a list of {count} finite numbers")
    return [float(v) for v in value]


def _side(value, what):
    if isinstance(value, bool) or not isinstance(value, int) or not 1 <= value <= MAX_SIDE:
        raise ValueError(f"{what} must be an integer from 1 to {MAX_SIDE}")
    return value


def _sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def _add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def _scale(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def _unit(a):
    length = math.sqrt(_dot(a, a))
    return _scale(a, 1 / length) if length > 0 else a


def _rotate(v, axis, angle):
    """v turned by angle (radians) about the unit axis (Rodrigues' formula)."""
    c, s = math.cos(angle), math.sin(angle)
    return _add(_add(_scale(v, c), _scale(_cross(axis, v), s)),
                _scale(axis, _dot(axis, v) * (1 - c)))


def _view_axes(camera):
    """The unit vectors to the right and up the picture, and the line of sight."""
    sight = _unit(_sub(camera["target"], camera["position"]))
    right = _unit(_cross(sight, camera["up"]))
    up = _cross(right, sight)
    return right, up, sight


def _pixel_size(camera, width, height):
    """Scene units per pixel at the target: the field fits in the picture, the longer side of
    the picture shows more (as the renderer draws it)."""
    field_width, field_height = camera["field"]
    return max(field_width / width, field_height / height)


class CameraMoves:
    """The page's camera changes, made through lumo.set_camera so that scripts see them."""

    def __init__(self, lumo):
        self._lumo = lumo

    def _camera(self):
        camera = self._lumo.camera()
        return {key: list(value) for key, value in camera.items()}

    def orbit(self, dx, dy, width, height):
        """Turns the camera about its target as a turntable: across the picture about the
        camera's up direction (which stays), up and down it about the picture's right, never
        over the top or under the bottom; half a turn for a drag across the picture's height."""
        camera = self._camera()
        up = _unit(camera["up"])
        per_pixel = math.pi / height
        offset = _rotate(_sub(camera["position"], camera["target"]), up, -dx * per_pixel)
        right = _unit(_cross(_scale(offset, -1), up))
        tilted = _rotate(offset, right, -dy * per_pixel)
        # Within a degree of the up direction the camera would look along it, which no camera
        # can; the tilt then stops.
        if abs(_dot(_unit(tilted), up)) < math.cos(math.radians(1)):
            offset = tilted
        self._lumo.set_camera(position=tuple(_add(camera["target"], offset)))

    def pan(self, dx, dy, width, height):
        """Moves position and target together so that the scene follows the pointer."""
        camera = self._camera()
        right, up, _ = _view_axes(camera)
        size = _pixel_size(camera, width, height)
        shift = _add(_scale(right, -dx * size), _scale(up, dy * size))
        self._lumo.set_camera(position=tuple(_add(camera["position"], shift)),
                              target=tuple(_add(camera["target"], shift)))

    def zoom(self, factor):
        """Moves the camera towards the target (factor below 1) or away, the field with it, so
        that the view's angle stays."""
        if not 0.01 <= factor <= 100:
            raise ValueError("zoom must be a factor from 0.01 to 100")
        camera = self._camera()
        offset = _scale(_sub(camera["position"], camera["target"]), factor)
        width, height = camera["field"]
        self._lumo.set_camera(position=tuple(_add(camera["target"], offset)),
                              field=(width * factor, height * factor))

    def fit(self):
        """Looks at everything the picture holds from the direction the camera looks now, as
        a load fits the camera: the sphere round the bounds from three radii away, in a field
        of 2.4 radii. An empty picture keeps its camera."""
        bounds = _live().bounds()
        if bounds is None:
            return
        low, high = bounds
        centre = _scale(_add(list(low), list(high)), 0.5)
        radius = math.sqrt(_dot(_sub(list(high), list(low)), _sub(list(high), list(low)))) / 2
        radius = radius if radius > 0 else 0.5
        camera = self._camera()
        _, _, sight = _view_axes(camera)
        self._lumo.set_camera(position=tuple(_sub(centre, _scale(sight, 3 * radius))),
                              target=tuple(centre), field=(2.4 * radius, 2.4 * radius))


def _segment_attributes(hoops, key):
    """A segment's attributes as the lumo.hoops show_ functions give them."""
    shown = {}
    for name in ("rendering_options", "heuristics", "driver_options", "color", "visibility",
                 "line_weight"):
        show = getattr(hoops, "show_" + name, None)
        if show is not None:
            shown[name] = show(key)
    return shown


# ---------------------------------------------------------------------------------------------
# The server.

class _Refusal(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


class LiveViewServer(http.server.ThreadingHTTPServer):
    """One served view: its socket, token, allowed names, page files and connections."""

    daemon_threads = True
    block_on_close = False
    allow_reuse_address = False  # a taken port must be reported, not shared

    def __init__(self, family, address, port, host, token):
        self.address_family = family
        super().__init__((address, port), _Handler, bind_and_activate=False)
        try:
            if family == socket.AF_INET6:
                self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            self.server_bind()
            self.server_activate()
        except OSError:
            self.server_close()
            raise
        self.port = self.server_address[1]
        self.token = token
        self.host_names, self.any_address = _host_names(host, address)
        self.files = self._page_files()
        self.stopping = threading.Event()
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        self._connections = set()
        self._connections_lock = threading.Lock()
        url_host = f"[{address}]" if ":" in address else address
        if self.any_address:
            url_host = socket.gethostname()
        self.url = f"http://{url_host}:{self.port}/?token={token}"
        self._thread = None

    @staticmethod
    def _page_files():
        """The page's files by their URL path: what is in the folder when serving starts,
        regular files only (no links), and nothing else."""
        files = {}
        for folder, _, names in os.walk(WEB_FOLDER):
            for name in names:
                path = pathlib.Path(folder, name)
                if path.is_file() and not path.is_symlink():
                    files["/" + path.relative_to(WEB_FOLDER).as_posix()] = path
        files["/"] = WEB_FOLDER / "index.html"
        return files

    def start(self):
        self._thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.2},
                                        name=f"lumo live view :{self.port}", daemon=True)
        self._thread.start()

    def stop(self):
        """Stops listening, ends every connection and waits a little for their threads."""
        self.stopping.set()
        self.shutdown()
        self.server_close()
        with self._connections_lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        deadline = time.monotonic() + 2 * WAIT_SECONDS + 1
        for thread in [t for t in threading.enumerate() if getattr(t, "_lumo_live", None) is self]:
            thread.join(max(0.0, deadline - time.monotonic()))

    # socketserver's hooks: the connection limit, and the set of open connections.
    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            try:
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                b"Connection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        with self._connections_lock:
            self._connections.add(request)
        thread = threading.Thread(target=self.process_request_thread,
                                  args=(request, client_address), daemon=True)
        thread._lumo_live = self
        thread.start()

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            with self._connections_lock:
                self._connections.discard(request)
            self.slots.release()

    def handle_error(self, request, client_address):
        pass  # a page that went away mid-answer is no error of the session's


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "lumo-live-view"
    # An answer's headers and body go out as two writes; with Nagle's algorithm the body would
    # wait for the page's delayed acknowledgement of the headers (40 ms here).
    disable_nagle_algorithm = True
    timeout = IDLE_SECONDS

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        pass  # the script's stderr is the script's

    def end_headers(self):
        for name, value in _SECURITY_HEADERS:
            self.send_header(name, value)
        super().end_headers()

    # -- answering

    def _send(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _send_json(self, value, status=200):
        self._send(status, json.dumps(value).encode("utf-8"), "application/json")

    def _send_frame(self, width, height):
        png, generation = _live().frame(width, height)
        self._send(200, png, "image/png", [("X-Lumo-Generation", str(generation))])

    def _refuse(self, status, text):
        self.close_connection = True
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        body = (text + "\n").encode("utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    # -- the checks every request passes

    def _check_host_and_origin(self):
        host = (self.headers.get("Host") or "").strip().lower()
        server = self.server
        name, port = _split_host_header(host)
        named = name in server.host_names or (server.any_address and _is_ip_literal(name))
        if not named or not (port == server.port or (port is None and server.port == 80)):
            raise _Refusal(403, "forbidden: the Host header does not name this server")
        origin = self.headers.get("Origin")
        if origin is not None and origin.strip().lower() != f"http://{host}":
            raise _Refusal(403, "forbidden: requests from other sites are refused")
        if (self.headers.get("Sec-Fetch-Site") or "").strip().lower() == "cross-site":
            raise _Refusal(403, "forbidden: requests from other sites are refused")

    def _check_token(self, query):
        given = query.get("token", [""])
        if len(given) != 1 or not hmac.compare_digest(given[0].encode("utf-8", "replace"),
                                                       self.server.token.encode("ascii")):
            raise _Refusal(403, "forbidden: the URL must carry this server's token")

    def _body(self):
        if "Transfer-Encoding" in self.headers:
            raise _Refusal(411, "a request body needs a Content-Length")
        length_text = self.headers.get("Content-Length", "0").strip()
        if not length_text.isdigit():
            raise _Refusal(400, "bad Content-Length")
        length = int(length_text)
        if length > MAX_BODY:
            raise _Refusal(413, f"a request body may hold at most {MAX_BODY} bytes")
        return self.rfile.read(length) if length else b""

    def _json_body(self):
        try:
            value = json.loads(self._body().decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise _Refusal(400, "the body must be a JSON object") from None
        if not isinstance(value, dict):
            raise _Refusal(400, "the body must be a JSON object")
        return value

    def _request(self, method):
        try:
            parts = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(parts.query, keep_blank_values=True,
                                          max_num_fields=16)
            self._check_host_and_origin()
            self._check_token(query)
            body = self._json_body() if method == "POST" else None
            if method == "GET" and self.headers.get("Content-Length", "0").strip() != "0":
                raise _Refusal(400, "a GET request has no body")
            path = urllib.parse.unquote(parts.path)
            route = _ROUTES.get((method, path))
            if route is not None:
                route(self, query, body)
            elif method == "GET" and path in self.server.files:
                self._send_file(self.server.files[path])
            else:
                raise _Refusal(404, "not found")
        except _Refusal as refusal:
            self._refuse(refusal.status, refusal.args[0])
        except ValueError as error:
            self._send_json({"error": str(error)}, 400)
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception as error:  # the session's failure, e.g. no graphics device
            self.close_connection = True
            self._send_json({"error": f"{type(error).__name__}: {error}"}, 500)

    def do_GET(self):
        self._request("GET")

    def do_POST(self):
        self._request("POST")

    # -- the answers

    def _send_file(self, path):
        try:
            body = path.read_bytes()
        except OSError:
            raise _Refusal(404, "not found") from None
        if path.name == "index.html":
            body = body.replace(b"__LUMO_TOKEN__", self.server.token.encode("ascii"))
        self._send(200, body, _TYPES.get(path.suffix, "application/octet-stream"))

    def _frame(self, query, _):
        width = _side(_int_field(query, "width"), "width")
        height = _side(_int_field(query, "height"), "height")
        self._send_frame(width, height)

    def _camera_get(self, query, _):
        import lumo
        self._send_json({"camera": lumo.camera(), "generation": _live().generation()})

    def _camera_post(self, query, body):
        """One camera change from the page, then the picture it gives: orbit and pan by
        pixels, zoom by a factor, fit."""
        import lumo
        width = _side(body.get("width"), "width")
        height = _side(body.get("height"), "height")
        moves = CameraMoves(lumo)
        if "orbit" in body:
            dx, dy = _numbers(body["orbit"], 2, "orbit")
            moves.orbit(dx, dy, width, height)
        elif "pan" in body:
            dx, dy = _numbers(body["pan"], 2, "pan")
            moves.pan(dx, dy, width, height)
        elif "zoom" in body:
            moves.zoom(_numbers([body["zoom"]], 1, "zoom")[0])
        elif body.get("fit") is True:
            moves.fit()
        else:
            raise ValueError("a camera change is one of orbit, pan, zoom or fit")
        self._send_frame(width, height)

    def _events(self, query, _):
        """A stream of the generation: one event at once, then one after each change (a burst
        of changes gives one), and a comment when quiet for a while."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        live = _live()
        seen = live.generation()
        self._event(seen)
        quiet_since = time.monotonic()
        while not self.server.stopping.is_set():
            now = live.wait(seen, WAIT_SECONDS)
            if now != seen:
                seen = now
                self._event(seen)
                quiet_since = time.monotonic()
                time.sleep(EVENT_GAP_SECONDS)
            elif time.monotonic() - quiet_since > HEARTBEAT_SECONDS:
                self.wfile.write(b": quiet\n\n")
                self.wfile.flush()
                quiet_since = time.monotonic()

    def _event(self, generation):
        self.wfile.write(f"data: {json.dumps({'generation': generation})}\n\n".encode("ascii"))
        self.wfile.flush()

    def _tree(self, query, _):
        self._send_json(_live().tree(TREE_LIMIT))

    def _segment(self, query, _):
        import lumo
        key = _int_field(query, "key")
        try:
            attributes = _segment_attributes(lumo.hoops, key)
        except ValueError as error:
            raise _Refusal(404, str(error)) from None
        self._send_json({"key": key, "attributes": attributes})

    def _run(self, query, body):
        """One command of a module from lumo-host's words, split as a shell splits them (so a
        text with blanks is quoted); the answer is lumo-host's call, result or error, and the
        lines of the error display."""
        text = body.get("command")
        module = body.get("module", "Hoops")
        if not isinstance(text, str) or not isinstance(module, str):
            raise ValueError("command and module must be texts")
        if len(text) > MAX_COMMAND:
            raise ValueError(f"a command line may hold at most {MAX_COMMAND} characters")
        try:
            words = shlex.split(text)
        except ValueError as error:
            self._send_json({"error": f"cannot split the command line: {error}"})
            return
        self._send_json(_live().run(module, words))


def _int_field(query, name):
    values = query.get(name)
    if not values or len(values) != 1 or not re.fullmatch(r"-?[0-9]{1,20}", values[0]):
        raise ValueError(f"{name} must be one integer")
    return int(values[0])


_ROUTES = {
    ("GET", "/api/frame"): _Handler._frame,
    ("GET", "/api/camera"): _Handler._camera_get,
    ("POST", "/api/camera"): _Handler._camera_post,
    ("GET", "/api/events"): _Handler._events,
    ("GET", "/api/tree"): _Handler._tree,
    ("GET", "/api/segment"): _Handler._segment,
    ("POST", "/api/run"): _Handler._run,
}


# ---------------------------------------------------------------------------------------------
# Starting and stopping.

_servers = []
_servers_lock = threading.Lock()


def _stop_all():
    with _servers_lock:
        servers = list(_servers)
        _servers.clear()
    for server in servers:
        server.stop()


def start(port=0, host="127.0.0.1", token_file=None):
    """Starts serving and returns the server; raises ServeError for what cannot be served."""
    _check_port(port)
    if not isinstance(host, str) or not host:
        raise ServeError("the host must be a non-empty text")
    if token_file is None and not _is_loopback_name(host.strip("[]")):
        raise ServeError(f"the host '{host}' is not local: serving beyond this machine needs a "
                         "token file (--serve-token-file FILE)")
    token = _read_token_file(token_file) if token_file is not None else secrets.token_urlsafe(32)
    family, address = _bind_address(host)
    try:
        server = LiveViewServer(family, address, port, host, token)
    except OSError as error:
        reason = error.strerror or str(error)
        if error.errno == 98 or "in use" in reason.lower():  # EADDRINUSE
            raise ServeError(f"the port {port} on {host} is taken ({reason})", usage=False) \
                from None
        raise ServeError(f"cannot serve on {host}:{port}: {reason}", usage=False) from None
    server.start()
    with _servers_lock:
        first = not _servers
        _servers.append(server)
    if first:
        import atexit
        atexit.register(_stop_all)
    return server


def serve(port: int = 0, *, host: str = "127.0.0.1",
          token_file: "str | os.PathLike[str] | None" = None) -> str:
    """Serves the HOOPS view to a browser from a background thread of the session and returns
    the page's URL (with its token). Loopback only unless a token file is given."""
    try:
        return start(port, host, token_file).url
    except ServeError as error:
        raise (ValueError if error.usage else OSError)(f"lumo.serve: {error}") from None


def wait_until_interrupted():
    """Blocks until Ctrl-C (what lumo-script --serve does after the script)."""
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
