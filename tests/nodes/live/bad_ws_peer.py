#!/usr/bin/python3
"""Misbehaving WebSocket peers on Python's standard library, on 127.0.0.1 only.

Prints "PORT <n>" once it listens. Paths:
  /wrong-accept   answers 101 with a Sec-WebSocket-Accept that does not match the key
  /oversized      completes the handshake, then announces a 32 MiB text frame
  /abrupt         completes the handshake, then drops the TCP connection without a close frame
  /bad-opcode     completes the handshake, then sends a frame with the reserved opcode 3
  /bad-utf8       completes the handshake, then sends a text frame that is not UTF-8
"""
import base64
import hashlib
import socket
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, {}
        data += chunk
    lines = data.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    path = lines[0].split(b" ")[1].decode()
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower()] = value.strip()
    return path, headers


def accept_for(key):
    return base64.b64encode(hashlib.sha1(key + GUID).digest())


FRAMES = {
    "/bad-opcode": bytes([0x83, 3]) + b"abc",
    "/bad-utf8": bytes([0x81, 4]) + b"\xc3\x28\xff\xfe",
}


def drain(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def serve(conn):
    with conn:
        path, headers = read_request(conn)
        if path is None:
            return
        key = headers.get(b"sec-websocket-key", b"")
        accept = accept_for(key) if path != "/wrong-accept" else base64.b64encode(b"x" * 20)
        conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        if path == "/oversized":
            length = 32 * 1024 * 1024
            conn.sendall(bytes([0x81, 127]) + length.to_bytes(8, "big") + b"a" * 65536)
            drain(conn)
        elif path == "/abrupt":
            conn.shutdown(socket.SHUT_RDWR)
        elif path in FRAMES:
            conn.sendall(FRAMES[path])
            drain(conn)
        else:
            drain(conn)


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
