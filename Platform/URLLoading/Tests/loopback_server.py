#!/usr/bin/env python3
"""A loopback HTTP (or, with --cert and --key, HTTPS) server for the web-request
tests and benchmarks. It binds 127.0.0.1 on a free port, prints that port on
its first line of output and serves until its standard input closes (the test
that started it has ended, however it ended).

Paths:
  /bytes/N          N bytes of the test pattern, with their Content-Length
  /stream/N         the same without a Content-Length (ended by closing)
  /truncated/N      announces N bytes, sends half of them and closes
  /hang/N           announces N bytes, sends 1024 and then waits (until closed);
                    /hang/N/unknown announces no length
  /drip/N           announces N bytes and sends 2 of them every half second
  /lies/N/M         announces N bytes, sends M of them (or M bytes past the
                    N it announced) and closes
  /echo             the request as text: its method line, then one line per
                    header field ("Name: value"), an empty line and the body
  /auth/USER/PASS   401 with a basic challenge unless the request carries
                    those credentials; then "welcome USER"
  /redirect?to=URL  302 to URL
  /status/N         answers HTTP status N with the text "status N"
  /file/NAME        the file NAME of the folder given with --files;
                    /file/NAME?cut announces it whole and sends half of it
Asked as a proxy (an absolute URL as the path) it answers 407 with a basic
challenge and the request as text, as /echo does.
The test pattern: byte i is (i * 7 + i // 251) & 255.
"""

import argparse
import base64
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN_BLOCK = 251 * 4096


def pattern(offset, count):
    return bytes(((i * 7 + i // 251) & 255) for i in range(offset, offset + count))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    files = None
    block = None

    def log_message(self, format, *args):
        pass

    def send_body_head(self, status, length, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def write_pattern(self, count):
        sent = 0
        while sent < count:
            # The pattern's position within a block repeats every PATTERN_BLOCK bytes.
            start = sent % PATTERN_BLOCK
            n = min(count - sent, PATTERN_BLOCK - start)
            self.wfile.write(memoryview(Handler.block)[start:start + n])
            sent += n

    def number(self, text):
        try:
            return max(0, int(text))
        except ValueError:
            return 0

    def read_body(self):
        length = self.number(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def do_POST(self):
        self.do_GET()

    def echo_text(self):
        body = self.read_body()
        lines = [self.command + " " + self.path]
        lines += [name + ": " + value for name, value in self.headers.items()]
        return ("\n".join(lines) + "\n\n").encode("utf-8") + body

    def do_GET(self):
        if self.path.startswith("http://"):
            text = self.echo_text()
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="proxy"')
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
            return
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        kind = parts[0]
        try:
            if kind == "bytes" and len(parts) == 2:
                n = self.number(parts[1])
                self.send_body_head(200, n)
                self.write_pattern(n)
            elif kind == "stream" and len(parts) == 2:
                n = self.number(parts[1])
                self.send_body_head(200, None)
                self.write_pattern(n)
            elif kind == "truncated" and len(parts) == 2:
                n = self.number(parts[1])
                self.send_body_head(200, n)
                self.write_pattern(n // 2)
            elif kind == "hang" and len(parts) in (2, 3):
                n = self.number(parts[1])
                self.send_body_head(200, None if len(parts) == 3 else n)
                self.write_pattern(min(n, 1024))
                self.wfile.flush()
                # Waits for the client to go away, for at most a minute.
                self.connection.settimeout(60)
                try:
                    self.connection.recv(1)
                except OSError:
                    pass
            elif kind == "drip" and len(parts) == 2:
                n = self.number(parts[1])
                self.send_body_head(200, n)
                sent = 0
                while sent < n:
                    self.wfile.write(pattern(sent, min(2, n - sent)))
                    self.wfile.flush()
                    sent += 2
                    time.sleep(0.5)
            elif kind == "lies" and len(parts) == 3:
                self.send_body_head(200, self.number(parts[1]))
                self.write_pattern(self.number(parts[2]))
            elif kind == "echo":
                text = self.echo_text()
                self.send_body_head(200, len(text), "text/plain")
                self.wfile.write(text)
            elif kind == "auth" and len(parts) == 3:
                expected = "Basic " + base64.b64encode((parts[1] + ":" + parts[2]).encode()).decode()
                if self.headers.get("Authorization") == expected:
                    text = ("welcome " + parts[1]).encode()
                    self.send_body_head(200, len(text), "text/plain")
                else:
                    text = b"denied"
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="quarn"')
                    self.send_header("Content-Length", str(len(text)))
                    self.end_headers()
                self.wfile.write(text)
            elif kind == "status" and len(parts) == 2:
                text = ("status " + parts[1]).encode()
                self.send_body_head(int(parts[1]), len(text), "text/plain")
                self.wfile.write(text)
            elif kind == "redirect":
                target = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "5")
                self.end_headers()
                self.wfile.write(b"moved")
            elif kind == "file" and len(parts) == 2 and Handler.files:
                name = os.path.basename(parts[1])
                with open(os.path.join(Handler.files, name), "rb") as f:
                    data = f.read()
                self.send_body_head(200, len(data))
                self.wfile.write(data[: len(data) // 2] if url.query == "cut" else data)
            else:
                self.send_body_head(404, 9, "text/plain")
                self.wfile.write(b"not found")
        except (BrokenPipeError, ConnectionResetError, FileNotFoundError, ssl.SSLError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--files")
    args = parser.parse_args()
    Handler.files = args.files
    Handler.block = pattern(0, PATTERN_BLOCK)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
