#!/usr/bin/env python3
"""Draws the program's icon (a four-pointed star on a rounded violet tile) and writes
32x32.png, 128x128.png, 128x128@2x.png, icon.ico, 32x32.rgba (raw RGBA for the shell), the
icon theme's sizes hicolor/<n>x<n>.png and the same drawing as a vector image, app.svg.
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


TILE_RADIUS = 0.22
STAR_POWER, STAR_SIZE = 0.55, 0.34
SPARK = (0.74, 0.27, 0.045)
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def colour(t):
    return (0.33 + 0.25 * t, 0.20 + 0.05 * t, 0.78 - 0.20 * t)


def inside_star(x, y):
    # four-pointed star: |dx|^p + |dy|^p <= s^p with p < 1 gives concave arms
    dx, dy = abs(x - 0.5), abs(y - 0.5)
    return (dx ** STAR_POWER + dy ** STAR_POWER) <= STAR_SIZE ** STAR_POWER


def inside_spark(x, y):
    return (x - SPARK[0]) ** 2 + (y - SPARK[1]) ** 2 <= SPARK[2] ** 2


def svg():
    """The same drawing on a 256 unit canvas: the star's outline sampled along the curve."""
    n, k = 256, 2 / STAR_POWER
    points = []
    for i in range(360):
        a = 2 * math.pi * i / 360
        c, s = math.cos(a), math.sin(a)
        x = 0.5 + STAR_SIZE * math.copysign(abs(c) ** k, c)
        y = 0.5 + STAR_SIZE * math.copysign(abs(s) ** k, s)
        points.append(f"{x * n:.2f},{y * n:.2f}")
    hexed = lambda rgb: "#" + "".join(f"{round(v * 255):02x}" for v in rgb)
    r = TILE_RADIUS * n
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" viewBox="0 0 {n} {n}">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{hexed(colour(0))}"/>
      <stop offset="1" stop-color="{hexed(colour(1))}"/>
    </linearGradient>
  </defs>
  <rect width="{n}" height="{n}" rx="{r:.2f}" fill="url(#tile)"/>
  <polygon fill="#faf5ff" points="{' '.join(points)}"/>
  <circle cx="{SPARK[0] * n:.2f}" cy="{SPARK[1] * n:.2f}" r="{SPARK[2] * n:.2f}" fill="#faf5ff"/>
</svg>
"""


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
                    if not inside_tile(x, y, TILE_RADIUS):
                        continue
                    col = colour((x + y) / 2)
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
    for size in THEME_SIZES:
        rows = render(size)
        images[size] = (rows, png(rows, size))
    out = {
        "32x32.png": images[32][1],
        "128x128.png": images[128][1],
        "128x128@2x.png": images[256][1],
        "icon.ico": ico([(32, images[32][1]), (128, images[128][1]), (256, images[256][1])]),
        "32x32.rgba": b"".join(images[32][0]),
        "app.svg": svg().encode(),
    }
    os.makedirs(os.path.join(HERE, "hicolor"), exist_ok=True)
    for size in THEME_SIZES:
        out[f"hicolor/{size}x{size}.png"] = images[size][1]
    for name, data in out.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
