#!/usr/bin/env python3
"""The server the bundled examples and snippets send their requests to.

    python3 echo_server.py [--port 8080]

It listens on 127.0.0.1 only (port 8080 unless told otherwise; the examples' variable `baseUrl`
is http://127.0.0.1:8080) and answers every method on /echo with a JSON record of what arrived:
the method, path, query, headers (pairs in order) and the body in Base64. Any other path is a
404. Stop it with Ctrl+C. Python's standard library is all it needs.
"""

import argparse
import base64
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Bodies larger than this are refused rather than read into memory.
MAX_BODY = 16 * 1024 * 1024


class EchoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "UlvoExampleEcho/1"

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            self.answer(400, b'{"error": "bad Content-Length"}')
            return
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            self.answer(413, b'{"error": "body too large"}')
            return
        body = self.rfile.read(length) if length else b""
        if url.path != "/echo":
            self.answer(404, b'{"error": "only /echo is served here"}')
            return
        seen = {
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_base64": base64.b64encode(body).decode(),
        }
        self.answer(200, json.dumps(seen, indent=2).encode())

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = handle_any

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.log_date_time_string(), fmt % args))


def main():
    parser = argparse.ArgumentParser(description="Echo server for the Ulvo examples")
    parser.add_argument("--port", type=int, default=8080)
    port = parser.parse_args().port
    try:
        server = ThreadingHTTPServer(("127.0.0.1", port), EchoHandler)
    except OSError as error:
        sys.exit("Cannot listen on 127.0.0.1:%d (%s). Stop what uses that port, or start this "
                 "server with --port and set baseUrl to match." % (port, error.strerror))
    print("Answering on http://127.0.0.1:%d/echo (Ctrl+C stops it)" % port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
