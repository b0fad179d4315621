#!/usr/bin/python3
"""A small page that refreshes itself to ever new addresses of half a megabyte, on 127.0.0.1
only. Python's HTTP server refuses request lines past 64 KiB, so this one reads them itself.

Prints "PORT <n>" once it listens. GET /page/<n>?<anything> answers a page whose script replaces
it with /page/<n + 1>?<512 KiB of "p">; any other request gets 404. Connections are kept alive.
"""
import socketserver
import sys

MAX_REQUEST_LINE = 2 * 1024 * 1024
PADDING = 512 * 1024
PAGE = ('<html><head><title>load {n}</title></head><body>load {n}<script>'
        'location.replace("/page/{next}?" + "p".repeat({padding}));'
        '</script></body></html>')


class Handler(socketserver.StreamRequestHandler):
    def answer(self, status, body):
        self.wfile.write(("HTTP/1.1 %s\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: %d\r\nCache-Control: no-store\r\n\r\n"
                          % (status, len(body))).encode("ascii") + body)
        self.wfile.flush()

    def handle(self):
        while True:
            line = self.rfile.readline(MAX_REQUEST_LINE + 1)
            if not line.endswith(b"\n"):
                return
            while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                pass
            parts = line.split(b" ")
            target = parts[1].split(b"?", 1)[0] if len(parts) == 3 else b""
            if parts[0] == b"GET" and target.startswith(b"/page/") and target[6:].isdigit():
                n = int(target[6:])
                self.answer("200 OK", PAGE.format(n=n, next=n + 1,
                                                  padding=PADDING).encode("ascii"))
            else:
                self.answer("404 Not Found", b"")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
