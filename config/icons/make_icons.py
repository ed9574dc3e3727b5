#!/usr/bin/env python3
"""Draws the program's icon (a four-pointed star on a rounded violet tile) and writes
32x32.png, 128x128.png, 128x128@2x.png, icon.ico and 32x32.rgba (raw RGBA for the shell).
Standard library only; run it from anywhere, it writes next to itself."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def inside_tile(x, y, r):
    # rounded square over [0,1]^2 with corner radius r
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_star(x, y):
    # four-pointed star: |dx|^p + |dy|^p <= s^p with p < 1 gives concave arms
    dx, dy = abs(x - 0.5), abs(y - 0.5)
    p = 0.55
    return (dx ** p + dy ** p) <= 0.34 ** p


def inside_spark(x, y):
    return (x - 0.74) ** 2 + (y - 0.27) ** 2 <= 0.045 ** 2


def render(size, ss=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) / size
                    y = (py + (sy + 0.5) / ss) / size
                    if not inside_tile(x, y, 0.22):
                        continue
                    t = (x + y) / 2
                    col = (0.33 + 0.25 * t, 0.20 + 0.05 * t, 0.78 - 0.20 * t)
                    if inside_star(x, y) or inside_spark(x, y):
                        col = (0.98, 0.96, 1.0)
                    acc[0] += col[0]
                    acc[1] += col[1]
                    acc[2] += col[2]
                    acc[3] += 1.0
            n = ss * ss
            a = acc[3] / n
            if acc[3]:
                rgb = [c / acc[3] for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes([round(rgb[0] * 255), round(rgb[1] * 255), round(rgb[2] * 255), round(a * 255)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(pngs):
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return header + entries + blobs


def main():
    images = {}
    for size in (32, 128, 256):
        rows = render(size)
        images[size] = (rows, png(rows, size))
    out = {
        "32x32.png": images[32][1],
        "128x128.png": images[128][1],
        "128x128@2x.png": images[256][1],
        "icon.ico": ico([(32, images[32][1]), (128, images[128][1]), (256, images[256][1])]),
        "32x32.rgba": b"".join(images[32][0]),
    }
    for name, data in out.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
