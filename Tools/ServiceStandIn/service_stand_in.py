#!/usr/bin/env python3
"""The local stand-in of the social services the player's Friends and Chatter
clients and the game's web service talk to. It binds 127.0.0.1 on a free port,
prints that port on its first line of output and serves until its standard
input closes (whoever started it has ended).

It reads the service settings (Content/Services.json or the file given with
--services): the "friends" and "chatter" sections give the addresses it
answers (relative to each section's "baseUrl") and, under "standIn", its test
users, friends, scores and switches. Nobody is asked anything: the
authorization steps answer at once for the test user, or refuse when the
section's "standIn" says "refuseLogin": true. Any section's "standIn" may
hold answers back: "holdAnswers" maps a path ("/friends/query") to the
seconds its requests wait before they are answered.

Options:
  --services FILE        the service settings to serve
  --cert FILE --key FILE serve HTTPS with this certificate
  --tls-dir DIR          serve HTTPS with a certificate of a test authority
                         made in DIR (DIR/authority.pem is the one to trust)
  --write-services FILE  write the settings with both sections' "baseUrl"
                         pointing here (what the player reads)
  --log FILE             one JSON line per request (default: standard error);
                         tokens, secrets, signatures and passwords are masked

Commands on its standard input, one a line, for the tests:
  fail PATH STATUS [COUNT]     the next COUNT (1) requests to PATH are answered
                               with STATUS and the text "error: STATUS"
  redirect PATH LOCATION       the next request to PATH is answered with a
                               redirect (302) to LOCATION
  hold PATH SECONDS            from now on requests to PATH wait SECONDS
                               before they are answered (0: no more)
  release PATH                 the request to PATH that has been held the
                               longest is answered now

A request that is held is logged as it arrives, with the status "held", and
again when it is answered.

Every OAuth 1.0a request is checked (HMAC-SHA1 over the protocol's base
string, the consumer, the token and its secret); a bad one is refused with 401.
"""

import argparse
import base64
import hashlib
import hmac
import html
import json
import os
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ToolFiles"))
import tool_files  # noqa: E402  (found beside this folder)

TOOL = "service_stand_in.py"
# As the player bounds the settings it reads (Platform/App/ServiceSettings.cpp).
SETTINGS_LIMIT = 4 << 20

MASKED = {"sig", "access_token", "oauth_token", "oauth_token_secret", "oauth_signature", "oauth_verifier",
          "x_auth_password", "password"}


# What the stand-in reads of the settings, as it reads it, in the shipped
# file's order: a value of another type is refused as the file is read, not
# met as a traceback when a request comes.
TEXT, OBJECT, ARRAY, NUMBER = "a text", "an object", "an array", "a number"
EXPECTED = [("friends", OBJECT)] + [("friends." + key, TEXT) for key in (
    "baseUrl", "appId", "authorizeUrl", "graphUrl", "dialogUrl", "queryUrl", "webFriendsUrl", "graphProxyUrl",
    "friendScoresUrl", "moreUrl")] + [
    ("friends.standIn", OBJECT), ("friends.standIn.dialogResult", TEXT), ("friends.standIn.expiresIn", NUMBER),
    ("friends.standIn.user", OBJECT), ("friends.standIn.friends", ARRAY), ("friends.standIn.scores", OBJECT),
    ("friends.standIn.holdAnswers", OBJECT),
    ("highscores", OBJECT)] + [("highscores." + key, TEXT) for key in (
        "baseUrl", "serviceKey", "scoreUploadUrl", "recordPostUrl", "registerUrl")] + [
    ("highscores.standIn", OBJECT), ("highscores.standIn.holdAnswers", OBJECT),
    ("chatter", OBJECT)] + [("chatter." + key, TEXT) for key in (
        "baseUrl", "consumerKey", "consumerSecret", "requestTokenUrl", "authorizeUrl", "accessTokenUrl", "statusUpdateUrl",
        "homeTimelineUrl", "webLoginUrl", "webPostUrl", "helpUrl")] + [
    ("chatter.standIn", OBJECT), ("chatter.standIn.user", TEXT), ("chatter.standIn.userId", TEXT),
    ("chatter.standIn.password", TEXT), ("chatter.standIn.timeline", ARRAY), ("chatter.standIn.holdAnswers", OBJECT)]


def describe(value):
    if isinstance(value, dict):
        return "an object"
    if isinstance(value, list):
        return "an array"
    if isinstance(value, str):
        return "a text"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return "a whole number"
    if isinstance(value, float):
        return "a number with a fraction"
    return "null"


def is_kind(value, kind):
    if kind == NUMBER:
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    return {TEXT: str, OBJECT: dict, ARRAY: list}[kind] is type(value)


def find_wrong_value(services):
    """The first value the stand-in reads as another type than the settings
    have it ("friends is a whole number, where an object belongs"), or None."""
    if not isinstance(services, dict):
        return "the whole is %s, where an object of sections belongs" % describe(services)
    for path, kind in EXPECTED:
        node, present = services, True
        for name in path.split("."):
            present = isinstance(node, dict) and name in node
            if not present:
                break
            node = node[name]
        if present and not is_kind(node, kind):
            return "%s is %s, where %s belongs" % (path, describe(node), kind)
    for section in ("friends", "highscores", "chatter"):
        held = ((services.get(section) or {}).get("standIn") or {}).get("holdAnswers") or {}
        for path, seconds in held.items():
            if not is_kind(seconds, NUMBER):
                return "%s.standIn.holdAnswers.%s is %s, where a number of seconds belongs" % (section, path, describe(seconds))
    return None


class Parser(argparse.ArgumentParser):
    """Our tools' convention: a mistake is one line naming it, then the usage,
    on the standard error, and exit code 2."""

    def error(self, message):
        sys.stderr.write("%s: %s\n" % (self.prog, message))
        self.print_usage(sys.stderr)
        sys.exit(2)


def encode(text):
    return urllib.parse.quote(text, safe="-._~")


def base_string_uri(scheme, host, path):
    return scheme + "://" + host.lower() + path


def signature_base_string(method, uri, params):
    pairs = sorted((encode(k), encode(v)) for k, v in params)
    normalized = "&".join(k + "=" + v for k, v in pairs)
    return method.upper() + "&" + encode(uri) + "&" + encode(normalized)


def hmac_sha1(base, consumer_secret, token_secret):
    key = (encode(consumer_secret) + "&" + encode(token_secret)).encode()
    return base64.b64encode(hmac.new(key, base.encode(), hashlib.sha1).digest()).decode()


def parse_authorization(header):
    if not header or not header.startswith("OAuth "):
        return None
    params = {}
    for item in header[6:].split(","):
        item = item.strip()
        if "=" not in item:
            continue
        name, value = item.split("=", 1)
        params[urllib.parse.unquote(name)] = urllib.parse.unquote(value.strip('"'))
    params.pop("realm", None)
    return params


class State:
    def __init__(self, services):
        self.services = services
        self.lock = threading.Lock()
        self.friends = services.get("friends") or {}
        self.chatter = services.get("chatter") or {}
        fr = self.friends.get("standIn") or {}
        ch = self.chatter.get("standIn") or {}
        self.fr = fr
        self.ch = ch
        self.fr_token = secrets.token_hex(16)
        self.posts = []
        self.temporary = {}   # token -> secret
        self.verifiers = {}   # token -> verifier
        self.access = {}      # token -> secret
        self.statuses = list(ch.get("timeline") or [])
        self.highscores = services.get("highscores") or {}
        self.registered = 0
        self.hold = {}
        for section in (fr, ch, self.highscores.get("standIn") or {}):
            self.hold.update(section.get("holdAnswers") or {})
        self.overrides = {}   # path -> [(status, location or None)], taken in order
        self.held = {}        # path -> [ticket], the requests held there, oldest first
        self.released = set() # tickets to answer before their time
        self.tickets = 0
        self.changed = threading.Condition(self.lock)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None
    scheme = "http"
    log_file = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    # --- plumbing -------------------------------------------------------
    def reply(self, status, body, content_type="application/json"):
        if not isinstance(body, (bytes, bytearray)):
            body = (body if isinstance(body, str) else json.dumps(body)).encode()
        # Logged before the answer goes out, so a client that has its answer
        # finds its request in the log.
        self.record(status)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, status):
        masked = [[k, "***" if k in MASKED else v] for k, v in self.params]
        auth = parse_authorization(self.headers.get("Authorization"))
        line = {"time": round(time.time(), 3), "method": self.command, "path": self.route, "status": status,
                "params": masked}
        if auth is not None:
            line["oauth"] = sorted(k for k in auth)
        text = json.dumps(line) + "\n"
        with Handler.log_lock:
            Handler.log_file.write(text)
            Handler.log_file.flush()

    def read_request(self):
        parsed = urllib.parse.urlsplit(self.path)
        self.route = parsed.path
        self.query = urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)
        self.body = b""
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.body = self.rfile.read(length)
        self.form = []
        ctype = self.headers.get("Content-Type") or ""
        if ctype.startswith("application/x-www-form-urlencoded"):
            self.form = urllib.parse.parse_qsl(self.body.decode("utf-8", "replace"), keep_blank_values=True)
        elif ctype.startswith("multipart/form-data"):
            self.form = self.multipart(ctype)
        self.params = self.query + self.form

    def multipart(self, ctype):
        boundary = ctype.split("boundary=", 1)[-1].strip('"').encode()
        fields = []
        for part in self.body.split(b"--" + boundary):
            if b"\r\n\r\n" not in part:
                continue
            head, value = part.split(b"\r\n\r\n", 1)
            head = head.decode("utf-8", "replace")
            if 'name="' not in head:
                continue
            name = head.split('name="', 1)[1].split('"', 1)[0]
            value = value[:-2] if value.endswith(b"\r\n") else value
            if "filename=" in head:
                fields.append([name, "<%d bytes>" % len(value)])
            else:
                fields.append([name, value.decode("utf-8", "replace")])
        return fields

    def param(self, name, default=""):
        for k, v in self.params:
            if k == name:
                return v
        return default

    def under(self, section, key):
        """The path of one of a section's addresses, as the player resolves it."""
        address = section.get(key) or ""
        if "://" in address:
            return urllib.parse.urlsplit(address).path
        return "/" + address.lstrip("/")

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def handle_any(self):
        try:
            self.read_request()
            self.dispatch()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    # --- routes -----------------------------------------------------------
    def dispatch(self):
        s = self.state
        fr, ch = s.friends, s.chatter
        route = self.route
        with s.lock:
            held = s.hold.get(route)
        if held:
            self.record("held")
            with s.lock:
                s.tickets += 1
                ticket = s.tickets
                s.held.setdefault(route, []).append(ticket)
                deadline = time.monotonic() + float(held)
                while ticket not in s.released and time.monotonic() < deadline:
                    s.changed.wait(deadline - time.monotonic())
                s.released.discard(ticket)
                if ticket in s.held[route]:
                    s.held[route].remove(ticket)
        with s.lock:
            queued = s.overrides.get(route)
            override = queued.pop(0) if queued else None
        if override is not None:
            status, location = override
            if location is None:
                return self.reply(status, "error: %d" % status, "text/plain")
            self.record(status)
            self.send_response(status)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if fr:
            graph = self.under(fr, "graphUrl").rstrip("/") + "/"
            if route == self.under(fr, "authorizeUrl"):
                return self.friends_authorize()
            if route == self.under(fr, "dialogUrl"):
                return self.friends_dialog()
            if route == urllib.parse.urlsplit(self.under(fr, "queryUrl")).path:
                return self.friends_query()
            if route == urllib.parse.urlsplit(self.under(fr, "webFriendsUrl")).path:
                return self.reply(200, self.user_rows())
            if route == urllib.parse.urlsplit(self.under(fr, "friendScoresUrl")).path:
                return self.friend_scores()
            if route == urllib.parse.urlsplit(self.under(fr, "graphProxyUrl")).path:
                return self.reply(200, {"path": self.param("path"), "method": self.param("method"),
                                        "params": json.loads(self.param("params") or "null")})
            if route.startswith(graph):
                return self.friends_graph(route[len(graph):])
            if route == self.under(fr, "moreUrl"):
                return self.page("More about sharing", "A share posts your score to your friends' feed. "
                                 "Submit adds your score to your friends' ranks.")
        if ch:
            if route == self.under(ch, "requestTokenUrl"):
                return self.chatter_request_token()
            if route == self.under(ch, "authorizeUrl"):
                return self.chatter_authorize()
            if route == self.under(ch, "accessTokenUrl"):
                return self.chatter_access_token()
            if route == self.under(ch, "statusUpdateUrl"):
                return self.chatter_update()
            if route == self.under(ch, "homeTimelineUrl"):
                return self.chatter_timeline()
            if route == urllib.parse.urlsplit(self.under(ch, "webLoginUrl")).path:
                return self.chatter_web_login()
            if route == urllib.parse.urlsplit(self.under(ch, "webPostUrl")).path:
                return self.chatter_web_post()
            if route == self.under(ch, "helpUrl"):
                return self.page("Help with chatter", "Post sends your score as a status of your chatter account; "
                                 "the first post asks you to log in.")
        hs = s.highscores
        if hs:
            if route == urllib.parse.urlsplit(self.under(hs, "scoreUploadUrl")).path:
                return self.score_upload()
            if route == urllib.parse.urlsplit(self.under(hs, "recordPostUrl")).path:
                return self.record_post()
            if route == urllib.parse.urlsplit(self.under(hs, "registerUrl")).path:
                return self.register()
        self.reply(404, {"error": "no such address"})

    # The share panels' pages (More, Help), which the game opens in a browser.
    def page(self, title, text):
        body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body><h1>%s</h1><p>%s</p></body></html>" % (
            html.escape(title), html.escape(title), html.escape(text))
        return self.reply(200, body, "text/html; charset=utf-8")

    # The game's own web service: every request is signed with the MD5 of the
    # shared key followed by its values, without separators.
    INFO = ("fr", "ch", "r1", "dev", "r2", "id", "plat", "model")

    def signed(self, values):
        key = self.state.highscores.get("serviceKey", "")
        digest = hashlib.md5((key + "".join(values)).encode("utf-8")).hexdigest()
        if not hmac.compare_digest(digest, self.param("sig")):
            self.reply(403, "error: bad signature", "text/plain")
            return False
        return True

    def score_upload(self):
        info = [self.param(n) for n in self.INFO]
        score, shared = self.param("score"), self.param("shared")
        if not self.signed([score] + info + [shared]):
            return
        try:
            value = int(score)
        except ValueError:
            return self.reply(400, "error: score is not a number", "text/plain")
        friendsid = info[0]
        if friendsid:
            with self.state.lock:
                scores = self.state.fr.setdefault("scores", {})
                scores[friendsid] = max(value, scores.get(friendsid, value))
        self.reply(200, "ok", "text/plain")

    def record_post(self):
        values = [self.param(n) for n in ("kind", "v1", "v2", "v3")] + [self.param(n) for n in self.INFO]
        if not self.signed(values):
            return
        self.reply(200, "ok", "text/plain")

    def register(self):
        """"OK_<identifier>_<check>": the check is five characters, from the
        seventh on, of the MD5 of the key, the status, "_" and the identifier."""
        s = self.state
        with s.lock:
            s.registered += 1
            identifier = "P%06d%s" % (s.registered, secrets.token_hex(4))
        status = "OK"
        key = s.highscores.get("serviceKey", "")
        check = hashlib.md5((key + status + "_" + identifier).encode("utf-8")).hexdigest()[7:12]
        self.reply(200, status + "_" + identifier + "_" + check, "text/plain")

    # Friends
    def friends_authorize(self):
        s = self.state
        if self.param("client_id") != s.friends.get("appId"):
            return self.reply(400, {"error": "unknown application"})
        if s.fr.get("refuseLogin"):
            return self.reply(403, {"error": "access_denied"})
        self.reply(200, {"access_token": s.fr_token, "expires_in": int(s.fr.get("expiresIn", 5184000))})

    def fr_authorized(self):
        if self.param("access_token") != self.state.fr_token:
            self.reply(401, {"error": {"message": "Invalid OAuth access token"}})
            return False
        return True

    def user_rows(self):
        s = self.state
        me = s.fr.get("user") or {}
        rows = []
        for person in [me] + list(s.fr.get("friends") or []):
            rows.append({"uid": person.get("id", ""), "name": person.get("name", ""),
                         "pic_square": person.get("picture", ""), "me": me.get("id", "")})
        return rows

    def friends_query(self):
        if not self.fr_authorized():
            return
        self.reply(200, self.user_rows())

    def friend_scores(self):
        scores = self.state.fr.get("scores") or {}
        ids = [i for i in self.param("ids").split(",") if i]
        self.reply(200, ",".join("%s:%d" % (i, scores[i]) for i in ids if i in scores), "text/plain")

    def friends_graph(self, path):
        s = self.state
        if not self.fr_authorized():
            return
        me = s.fr.get("user") or {}
        if path == "me" and self.command == "GET":
            return self.reply(200, {"id": me.get("id", ""), "name": me.get("name", "")})
        if path == "me/friends" and self.command == "GET":
            return self.reply(200, {"data": [{"id": f.get("id", ""), "name": f.get("name", "")}
                                             for f in s.fr.get("friends") or []]})
        if path.endswith("/feed") and self.command == "POST":
            if s.fr.get("failPosts"):
                return self.reply(500, {"error": {"message": "Posting is switched off"}})
            with s.lock:
                s.posts.append(dict((k, v) for k, v in self.params if k != "access_token"))
                number = len(s.posts)
            return self.reply(200, {"id": "%s_%d" % (me.get("id", ""), number)})
        if path == "me/photos" and self.command == "POST":
            return self.reply(200, {"id": "photo_1", "caption": self.param("caption")})
        if self.command == "GET":
            return self.reply(200, {"path": path, "params": dict((k, v) for k, v in self.params if k != "access_token")})
        self.reply(404, {"error": {"message": "Unknown graph path " + path}})

    def friends_dialog(self):
        s = self.state
        if self.param("app_id") != s.friends.get("appId"):
            return self.reply(400, {"error": "unknown application"})
        self.reply(200, {"result": s.fr.get("dialogResult", "completed")})

    # Chatter
    def oauth_check(self, token_secrets, need_token=True, extra=()):
        """The protocol parameters when the request's signature holds, else None (refused)."""
        s = self.state
        auth = parse_authorization(self.headers.get("Authorization"))
        why = None
        if auth is None:
            why = "No OAuth authorization"
        elif auth.get("oauth_signature_method") != "HMAC-SHA1":
            why = "Unsupported signature method"
        elif auth.get("oauth_consumer_key") != s.chatter.get("consumerKey"):
            why = "Unknown consumer"
        elif need_token and auth.get("oauth_token") not in token_secrets:
            why = "Invalid or expired token"
        else:
            for name in extra:
                if name not in auth:
                    why = "Missing " + name
            if why is None:
                host = self.headers.get("Host", "")
                uri = base_string_uri(self.scheme, host, self.route)
                params = [(k, v) for k, v in auth.items() if k != "oauth_signature"] + self.params
                secret = token_secrets.get(auth.get("oauth_token"), "") if need_token else ""
                expected = hmac_sha1(signature_base_string(self.command, uri, params),
                                     s.chatter.get("consumerSecret", ""), secret)
                if not hmac.compare_digest(expected, auth.get("oauth_signature", "")):
                    why = "Invalid signature"
        if why is not None:
            self.reply(401, {"error": why})
            return None
        return auth

    def chatter_request_token(self):
        auth = self.oauth_check({}, need_token=False, extra=("oauth_callback",))
        if auth is None:
            return
        token, secret = secrets.token_hex(8), secrets.token_hex(16)
        with self.state.lock:
            self.state.temporary[token] = secret
        self.reply(200, urllib.parse.urlencode({"oauth_token": token, "oauth_token_secret": secret,
                                                "oauth_callback_confirmed": "true"}), "application/x-www-form-urlencoded")

    def chatter_authorize(self):
        s = self.state
        token = self.param("oauth_token")
        if token not in s.temporary:
            return self.reply(400, {"error": "Unknown request token"})
        if s.ch.get("refuseLogin"):
            return self.reply(403, {"error": "The user denied access"})
        verifier = secrets.token_hex(6)
        with s.lock:
            s.verifiers[token] = verifier
        self.reply(200, urllib.parse.urlencode({"oauth_token": token, "oauth_verifier": verifier}),
                   "application/x-www-form-urlencoded")

    def grant(self):
        s = self.state
        token, secret = s.ch.get("userId", "1") + "-" + secrets.token_hex(10), secrets.token_hex(20)
        with s.lock:
            s.access[token] = secret
        self.reply(200, urllib.parse.urlencode({"oauth_token": token, "oauth_token_secret": secret,
                                                "user_id": s.ch.get("userId", ""), "screen_name": s.ch.get("user", "")}),
                   "application/x-www-form-urlencoded")

    def chatter_access_token(self):
        s = self.state
        if self.param("x_auth_mode"):
            if self.scheme != "https":
                return self.reply(403, {"error": "Passwords are taken over https only"})
            if self.oauth_check({}, need_token=False) is None:
                return
            if (self.param("x_auth_username") != s.ch.get("user") or
                    self.param("x_auth_password") != s.ch.get("password")):
                return self.reply(401, {"error": "Invalid user name or password"})
            return self.grant()
        auth = self.oauth_check(dict(s.temporary), extra=("oauth_verifier",))
        if auth is None:
            return
        token = auth["oauth_token"]
        if s.verifiers.get(token) != auth["oauth_verifier"]:
            return self.reply(401, {"error": "Invalid verifier"})
        with s.lock:
            s.temporary.pop(token, None)
            s.verifiers.pop(token, None)
        self.grant()

    def chatter_update(self):
        s = self.state
        if self.oauth_check(dict(s.access)) is None:
            return
        status = {"id": len(s.statuses) + 1, "text": self.param("status"), "user": {"screen_name": s.ch.get("user", "")}}
        with s.lock:
            s.statuses.insert(0, status)
        self.reply(200, status)

    def chatter_timeline(self):
        s = self.state
        if self.oauth_check(dict(s.access)) is None:
            return
        self.reply(200, s.statuses)

    def chatter_web_login(self):
        s = self.state
        me = (s.fr.get("user") or {}).get("id")
        if self.param("friendsid") != me:
            return self.reply(200, "error: no account is linked to this player", "text/plain")
        self.reply(200, "user=" + s.ch.get("user", ""), "text/plain")

    def chatter_web_post(self):
        s = self.state
        status = {"id": len(s.statuses) + 1, "text": self.param("status"), "user": {"screen_name": s.ch.get("user", "")}}
        with s.lock:
            s.statuses.insert(0, status)
        self.reply(200, "ok", "text/plain")


def make_test_authority(folder):
    os.makedirs(folder, exist_ok=True)
    f = lambda name: os.path.join(folder, name)
    if os.path.exists(f("server.pem")) and os.path.exists(f("server.key")) and os.path.exists(f("authority.pem")):
        return f("server.pem"), f("server.key")
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    with open(f("server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    steps = [
        ["openssl", "req", "-x509"] + key + ["-keyout", f("authority.key"), "-out", f("authority.pem"), "-days", "30",
                                            "-subj", "/CN=Quarn Stand-in Authority",
                                            "-addext", "basicConstraints=critical,CA:TRUE",
                                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req"] + key + ["-keyout", f("server.key"), "-out", f("server.csr"), "-subj", "/CN=127.0.0.1"],
        ["openssl", "x509", "-req", "-in", f("server.csr"), "-CA", f("authority.pem"), "-CAkey", f("authority.key"),
         "-CAcreateserial", "-out", f("server.pem"), "-days", "30", "-extfile", f("server.ext")],
    ]
    for step in steps:
        subprocess.run(step, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(f("authority.key"), 0o600)
    os.chmod(f("server.key"), 0o600)
    return f("server.pem"), f("server.key")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    # The help is this file's own description, its options told by each option.
    about = "\n\n".join(part for part in __doc__.strip().split("\n\n") if not part.startswith("Options:"))
    parser = Parser(prog="service_stand_in.py", description=about, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--services", metavar="FILE", default=os.path.join(here, "..", "..", "Content", "Services.json"),
                        help="the service settings to serve (default: Content/Services.json)")
    parser.add_argument("--cert", metavar="FILE", help="serve HTTPS with this certificate (with --key)")
    parser.add_argument("--key", metavar="FILE", help="the certificate's private key")
    parser.add_argument("--tls-dir", metavar="DIR",
                        help="serve HTTPS with a certificate of a test authority made in DIR (DIR/authority.pem is the one to trust)")
    parser.add_argument("--write-services", metavar="FILE",
                        help="write the settings with the sections' \"baseUrl\" pointing here (what the player reads)")
    parser.add_argument("--log", metavar="FILE",
                        help="one JSON line per request (default: standard error); tokens, secrets and passwords masked")
    args = parser.parse_args()
    if (args.cert is None) != (args.key is None):
        parser.error("--cert and --key go together")

    # What it is given and cannot use ends it with one line naming the file.
    # The settings are read as the player and the data tool read them:
    # comments (// and /* */) allowed wherever blanks are.
    services = tool_files.read_json(args.services, TOOL, limit=SETTINGS_LIMIT, comments=True)
    try:
        wrong = find_wrong_value(services)
        if wrong is not None:
            sys.exit("service_stand_in.py: %s has a wrong value: %s" % (args.services, wrong))
        Handler.state = State(services)
        if args.write_services:
            tool_files.check_output(args.write_services)
        if args.log:
            tool_files.check_output(args.log, devices=True)
        Handler.log_file = open(args.log, "a", encoding="utf-8") if args.log else sys.stderr

        cert, key = args.cert, args.key
        if args.tls_dir:
            cert, key = make_test_authority(args.tls_dir)
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        if cert:
            # The TLS library opens them itself, and would wait on a FIFO.
            for path in (cert, key):
                tool_files.read_bytes(path, SETTINGS_LIMIT)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            server.socket = context.wrap_socket(server.socket, server_side=True)
            Handler.scheme = "https"
    except tool_files.FileProblem as problem:
        tool_files.refuse(TOOL, problem)
    except subprocess.CalledProcessError as error:
        sys.exit("service_stand_in.py: openssl could not make the test authority in %s (%s)" % (args.tls_dir, " ".join(error.cmd[:2])))
    except ssl.SSLError as error:
        sys.exit("service_stand_in.py: %s and %s are no certificate and key (%s)" % (cert, key, error.reason or error))
    except OSError as error:
        sys.exit("service_stand_in.py: %s: %s" % (error.filename or "", error.strerror or error))
    port = server.server_address[1]
    if args.write_services:
        base = "%s://127.0.0.1:%d" % (Handler.scheme, port)
        for section in ("friends", "chatter", "highscores"):
            if isinstance(services.get(section), dict):
                services[section]["baseUrl"] = base
        tool_files.write_text(args.write_services, json.dumps(services, indent=2), TOOL)
    print(port, flush=True)

    def watch_parent():
        state = Handler.state
        for line in sys.stdin:
            words = line.split()
            if len(words) >= 3 and words[0] == "fail":
                count = int(words[3]) if len(words) > 3 else 1
                with state.lock:
                    state.overrides.setdefault(words[1], []).extend([(int(words[2]), None)] * count)
            elif len(words) == 3 and words[0] == "hold":
                with state.lock:
                    state.hold[words[1]] = float(words[2])
            elif len(words) == 2 and words[0] == "release":
                with state.lock:
                    waiting = state.held.get(words[1]) or []
                    if waiting:
                        state.released.add(waiting.pop(0))
                        state.changed.notify_all()
            elif len(words) == 3 and words[0] == "redirect":
                with state.lock:
                    state.overrides.setdefault(words[1], []).append((302, words[2]))
            else:
                continue
            # Whoever sent it may wait for this before its next request.
            try:
                print("ok", flush=True)
            except (BrokenPipeError, ValueError):
                pass
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
