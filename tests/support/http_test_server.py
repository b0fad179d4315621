#!/usr/bin/env python3
"""HTTP/1.1 test server on 127.0.0.1 for transfer tests (standard library only).

Binds a free port, prints "PORT <n>" on its first line of output and serves until it is
terminated. With --cert/--key it speaks TLS; with --client-ca it also requires a client
certificate signed by that CA.

Routes (any method unless noted; query parameters in brackets):
  /echo                 200, JSON of what arrived: method, path, query, headers (pairs in
                        order), body_base64
  /redirect[to,code,cookie]
                        a redirect (default 302) to `to`, with Set-Cookie `cookie` when given
  /chain[n,code]        n redirects in a row to /chain?n=n-1, each hop and the last answer
                        setting the cookie hop<n>=<n>; the last answers "done"
  /bytes[n,type,chunk]  n bytes of "x" with Content-Type `type` (none when type=none), in
                        pieces of `chunk` bytes
  /slow[pieces,size,interval]
                        `pieces` pieces of `size` bytes, `interval` seconds apart (for Stop)
  /status[code,type]    an empty answer with that status (and Content-Type `type` when given)
  /download[name]       a small body whose Content-Disposition is exactly `name`
  /set-cookie[c...]     one Set-Cookie header per `c`, in order
  /reply[code,body,length]
                        `body` as application/json with status `code` (default 200); with
                        length=none no Content-Length: the body ends when the connection closes
"""

import argparse
import base64
import json
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that leaves during the handshake (a refused certificate, a closed spare
        # connection) is no fault of the server's.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            return
        super().handle_error(request, client_address)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        # The TLS handshake runs here, in the connection's own thread. In the accepting loop,
        # one client that never finishes it (a spare connection a browser opens ahead, one
        # waiting for the user's certificate) would hold up every later connection.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def __getattr__(self, name):
        # Every method, standard or not (PURGE, VIEW, PROPPATCH ...), is handled alike.
        if name.startswith("do_"):
            return self.handle_any
        raise AttributeError(name)

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, code, body=b"", headers=(), content_type="text/plain"):
        self.send_response(code)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        one = lambda key, default=None: query.get(key, [default])[0]
        body = self.read_body()
        route = url.path

        if route == "/echo":
            seen = {
                "method": self.command,
                "path": url.path,
                "query": url.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_base64": base64.b64encode(body).decode(),
            }
            self.answer(200, json.dumps(seen).encode(), content_type="application/json")
        elif route == "/redirect":
            headers = [("Location", one("to", "/echo"))]
            if one("cookie"):
                headers.append(("Set-Cookie", one("cookie")))
            self.answer(int(one("code", "302")), b"", headers)
        elif route == "/chain":
            n = int(one("n", "0"))
            headers = [("Set-Cookie", "hop%d=%d; Path=/" % (n, n))]
            if n > 0:
                headers.append(("Location", "/chain?n=%d&code=%s" % (n - 1, one("code", "302"))))
                self.answer(int(one("code", "302")), b"", headers)
            else:
                self.answer(200, b"done", headers)
        elif route == "/bytes":
            n = int(one("n", "0"))
            chunk = int(one("chunk", str(1 << 20)))
            kind = one("type", "application/octet-stream")
            self.send_response(200)
            if kind != "none":
                self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            if self.command != "HEAD":
                piece = b"x" * min(chunk, max(n, 1))
                sent = 0
                while sent < n:
                    part = piece[: n - sent]
                    self.wfile.write(part)
                    sent += len(part)
        elif route == "/slow":
            pieces, size = int(one("pieces", "100")), int(one("size", "1024"))
            interval = float(one("interval", "0.05"))
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(pieces * size))
            self.end_headers()
            try:
                for _ in range(pieces):
                    self.wfile.write(b"s" * size)
                    self.wfile.flush()
                    time.sleep(interval)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        elif route == "/status":
            self.answer(int(one("code", "200")), b"", content_type=one("type"))
        elif route == "/download":
            self.answer(200, b"attachment body", [("Content-Disposition", one("name", ""))])
        elif route == "/set-cookie":
            self.answer(200, b"cookies", [("Set-Cookie", c) for c in query.get("c", [])])
        elif route == "/reply":
            code, data = int(one("code", "200")), one("body", "").encode()
            if one("length") == "none":
                self.send_response(code)
                self.send_header("Content-Type", "application/json")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True
            else:
                self.answer(code, data, content_type="application/json")
        else:
            self.answer(404, b"no such route")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(args.client_ca)
        server.socket = context.wrap_socket(
            server.socket, server_side=True, do_handshake_on_connect=False
        )
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
