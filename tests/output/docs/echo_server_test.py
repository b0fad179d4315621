#!/usr/bin/env python3
"""The example echo server's limits, against the server itself on 127.0.0.1.

    python3 echo_server_test.py <path of echo_server.py>
"""

import importlib.util
import socket
import sys
import threading
import time
import unittest

SERVER_PATH = sys.argv.pop(1) if len(sys.argv) > 1 else "echo_server.py"
spec = importlib.util.spec_from_file_location("echo_server", SERVER_PATH)
echo_server = importlib.util.module_from_spec(spec)
spec.loader.exec_module(echo_server)

# Generous for a loaded machine; the short time-out below is the one under test.
WAIT = 30


class Handler(echo_server.EchoHandler):
    timeout = 1

    def log_message(self, fmt, *args):
        pass


class Server(echo_server.EchoServer):
    max_connections = 2

    def handle_error(self, request, client_address):
        # The tests hang up on purpose.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def read_reply(connection):
    connection.settimeout(WAIT)
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = connection.recv(4096)
        if not chunk:
            break
        reply += chunk
    return reply


class EchoServerTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.connections = []

    def tearDown(self):
        for connection in self.connections:
            connection.close()
        self.server.shutdown()
        self.server.server_close()

    def connect(self):
        connection = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        self.connections.append(connection)
        return connection

    def test_echoes_a_request(self):
        connection = self.connect()
        connection.sendall(b"POST /echo?a=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi")
        reply = read_reply(connection)
        self.assertTrue(reply.startswith(b"HTTP/1.1 200"), reply)

    def test_a_body_over_the_limit_is_refused_unread(self):
        connection = self.connect()
        connection.sendall(b"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n"
                           % (echo_server.MAX_BODY + 1))
        self.assertTrue(read_reply(connection).startswith(b"HTTP/1.1 413"))

    def test_a_silent_connection_is_closed_after_the_time_out(self):
        for request in (b"", b"POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf"):
            with self.subTest(request=request):
                connection = self.connect()
                connection.sendall(request)
                connection.settimeout(WAIT)
                started = time.monotonic()
                self.assertEqual(connection.recv(4096), b"", "closed without an answer")
                self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_connections_over_the_limit_get_no_thread(self):
        held = [self.connect() for _ in range(Server.max_connections)]
        # Each held connection has been taken up by a thread of its own once it answers.
        for connection in held:
            connection.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(read_reply(connection).startswith(b"HTTP/1.1 200"))
        threads = threading.active_count()
        extra = self.connect()
        self.assertTrue(read_reply(extra).startswith(b"HTTP/1.1 503"))
        self.assertEqual(extra.recv(4096), b"")
        self.assertEqual(threading.active_count(), threads)
        # A slot comes free when a held connection goes.
        held[0].close()
        deadline = time.monotonic() + WAIT
        while True:
            again = self.connect()
            again.sendall(b"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n")
            reply = read_reply(again)
            if reply.startswith(b"HTTP/1.1 200") or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertTrue(reply.startswith(b"HTTP/1.1 200"), reply)


if __name__ == "__main__":
    unittest.main()
