#!/usr/bin/env python3
"""A WebSocket client for the game-link tests: connects to URL, sends the
frames given as t:HEX (text, UTF-8 bytes in hex) or b:HEX (binary), keeps the
connection for --hold-ms and closes it with the close handshake.

With --big N it sends one binary message of N bytes instead and expects the
server to refuse it with close code 1009 (message too big).

Exit codes: 0 done, 3 the connection was refused or failed, 4 a big message
was not refused as expected. With --result
FILE the code is also written to FILE (Wine does not wait for a Unix
program, so a Windows test waits for that file instead)."""

import argparse
import asyncio
import os
import sys

import websockets


async def run(url, frames, hold_ms):
    try:
        async with websockets.connect(url, open_timeout=10, close_timeout=10) as ws:
            for frame in frames:
                kind, _, value = frame.partition(":")
                data = bytes.fromhex(value)
                await ws.send(data.decode("utf-8") if kind == "t" else data)
            await asyncio.sleep(hold_ms / 1000)
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException) as error:
        print(f"connection failed: {error!r}")
        return 3
    print("done")
    return 0


async def send_big(url, size):
    try:
        async with websockets.connect(url, open_timeout=10, close_timeout=10) as ws:
            try:
                await asyncio.wait_for(ws.send(bytes(size)), 30)
                await asyncio.wait_for(ws.recv(), 30)
            except websockets.exceptions.ConnectionClosed as closed:
                code = closed.rcvd.code if closed.rcvd else None
                print(f"closed by the server: {code}")
                return 0 if code == 1009 else 4
            except asyncio.TimeoutError:
                print("the server neither took nor refused the message")
                return 4
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException) as error:
        print(f"connection failed: {error!r}")
        return 3
    print("the message was taken")
    return 4


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("frames", nargs="*")
    parser.add_argument("--hold-ms", type=int, default=100)
    parser.add_argument("--big", type=int)
    parser.add_argument("--result")
    args = parser.parse_args()
    if args.big:
        code = asyncio.run(send_big(args.url, args.big))
    else:
        code = asyncio.run(run(args.url, args.frames, args.hold_ms))
    if args.result:
        with open(args.result + ".tmp", "w") as out:
            out.write(str(code))
        os.replace(args.result + ".tmp", args.result)
    sys.exit(code)


if __name__ == "__main__":
    main()
