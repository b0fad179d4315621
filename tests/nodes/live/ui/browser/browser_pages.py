#!/usr/bin/python3
"""Pages for Browser sessions, on Python's standard library, on 127.0.0.1 only.

Prints "PORT <n>" once it listens. Paths:
  /start    an HTML page whose whole area is one link to /done
  /done     an HTML page whose text holds "finished"
  /silent   reads the request and never answers (the connection stays open)
"""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

START = (b'<html><head><title>Start</title></head><body style="margin:0">'
         b'<a id="next" href="/done" style="display:block;width:100vw;height:100vh;'
         b'background:#1c7c3c;color:white;font:32px sans-serif">start: follow me</a>'
         b'</body></html>')
DONE = (b'<html><head><title>Done</title></head><body style="background:#f4d35e;'
        b'font:32px sans-serif">finished</body></html>')


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/silent":
            # Held until the server goes: the client has to give up on its own.
            threading.Event().wait()
            return
        page = {"/start": START, "/done": DONE}.get(path)
        if page is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
