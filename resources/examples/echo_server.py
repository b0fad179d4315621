#!/usr/bin/env python3
"""The server the bundled examples and snippets send their requests to.

    python3 echo_server.py [--port 8080]

It listens on 127.0.0.1 only (port 8080 unless told otherwise; the examples' variable `baseUrl`
is http://127.0.0.1:8080) and answers every method on /echo with a JSON record of what arrived:
the method, path, query, headers (pairs in order) and the body in Base64. Any other path is a
404. Stop it with Ctrl+C. Python's standard library is all it needs.

It is small on purpose: at most MAX_CONNECTIONS connections at a time (one thread each; a
connection over the limit gets a 503 and is closed), a connection that sends nothing for
TIMEOUT seconds is closed, and a body over MAX_BODY bytes gets a 413.
"""

import argparse
import base64
import json
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Bodies larger than this are refused rather than read into memory.
MAX_BODY = 16 * 1024 * 1024
# Connections served at once, each on a thread of its own.
MAX_CONNECTIONS = 32
# Seconds a connection may stay silent, between requests or within one.
TIMEOUT = 30


class EchoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "UlvoExampleEcho/1"
    # The socket's time-out, set when the connection is taken up.
    timeout = TIMEOUT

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
        try:
            body = self.rfile.read(length) if length else b""
        except TimeoutError:
            self.close_connection = True
            return
        if len(body) < length:
            self.close_connection = True
            return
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


class EchoServer(ThreadingHTTPServer):
    """Serves at most `max_connections` connections at a time."""

    max_connections = MAX_CONNECTIONS

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self.slots = threading.BoundedSemaphore(self.max_connections)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            # No thread for it: a short answer fits the new socket's empty send buffer.
            try:
                request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                b"Connection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    parser = argparse.ArgumentParser(description="Echo server for the Ulvo examples")
    parser.add_argument("--port", type=int, default=8080)
    port = parser.parse_args().port
    try:
        server = EchoServer(("127.0.0.1", port), EchoHandler)
    except OSError as error:
        sys.exit("Cannot listen on 127.0.0.1:%d (%s). Stop what uses that port, or start this "
                 "server with --port and set baseUrl to match." % (port, error.strerror))
    print("Answering on http://127.0.0.1:%d/echo (Ctrl+C stops it)" % server.server_address[1],
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
