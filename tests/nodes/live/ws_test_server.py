#!/usr/bin/python3
"""WebSocket peers for the live node tests, on 127.0.0.1 only.

Prints "PORT <n>" once it listens. Paths:
  /echo        echoes every text and binary message
  /close       closes with 1001 "bye" right after the handshake
  /notfound    refuses the upgrade with 404
  /binary      sends 5 bytes, then waits
  /burst       sends "m1" .. "m5" at once, then waits
  /count/N     sends "1" .. "N" at once, then waits
  /headers     sends the values of the X-Token request header, joined by "|"
  /auth        sends the Authorization request header, or "none"
  /huge/line   sends one text of 15 MiB without a line break, then waits
  /huge/breaks sends one text of 15 MiB line breaks, then waits
  /endless     sends "n1", "n2", ... until the connection goes
  /endless/S   the same, each text followed by S times "x"
With --cert and --key it serves TLS.
"""
import argparse
import asyncio
import http
import ssl
import sys

import websockets

HUGE = 15 * 1024 * 1024


async def handler(ws, path):
    if path == "/echo":
        async for message in ws:
            await ws.send(message)
    elif path == "/close":
        await ws.close(1001, "bye")
    elif path == "/binary":
        await ws.send(b"\x00\x01\x02\x03\x04")
        await ws.wait_closed()
    elif path == "/burst":
        for i in range(1, 6):
            await ws.send("m%d" % i)
        await ws.wait_closed()
    elif path == "/headers":
        await ws.send("|".join(ws.request_headers.get_all("X-Token")))
        await ws.wait_closed()
    elif path == "/auth":
        await ws.send(ws.request_headers.get("Authorization", "none"))
        await ws.wait_closed()
    elif path in ("/huge/line", "/huge/breaks"):
        await ws.send(("x" if path == "/huge/line" else "\n") * HUGE)
        await ws.wait_closed()
    elif path == "/endless" or path.startswith("/endless/"):
        padding = "x" * int(path[len("/endless/"):]) if path.startswith("/endless/") else ""
        i = 0
        try:
            while True:
                i += 1
                await ws.send("n%d%s" % (i, padding))
        except websockets.ConnectionClosed:
            pass
    elif path.startswith("/count/"):
        for i in range(1, int(path[len("/count/"):]) + 1):
            await ws.send(str(i))
        await ws.wait_closed()
    else:
        await ws.close(1008, "unknown path")


async def refuse(path, headers):
    if path == "/notfound":
        return http.HTTPStatus.NOT_FOUND, [], b"not here\n"
    return None


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, process_request=refuse,
                                max_size=None) as server:
        port = server.sockets[0].getsockname()[1]
        print("PORT %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
