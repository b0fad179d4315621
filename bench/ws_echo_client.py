#!/usr/bin/python3
"""Sends N text messages to a WebSocket echo and waits for the last echo; prints the seconds."""
import asyncio
import sys
import time

import websockets


async def main(url, count):
    async with websockets.connect(url, max_size=None) as ws:
        start = time.perf_counter()
        for i in range(1, count + 1):
            await ws.send(str(i))
        last = str(count)
        while await ws.recv() != last:
            pass
        print("%.6f" % (time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2])))
