#!/usr/bin/env python3
"""Draws the program's picture assets into resources/ (run from the project root).

bar_icon.png is drawn by hand elsewhere; this draws the two notice banners and the
application picture of the settings popup's about block: plain pictograms, as they carry no
text of their own."""
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def inside(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


def permission(x, y):
    # A dark panel with a screen outline crossed out in red.
    if inside(x, y, 137, 70, 300, 190) and not inside(x, y, 145, 78, 292, 182):
        return (230, 230, 235, 255)
    if inside(x, y, 205, 190, 232, 215) or inside(x, y, 180, 215, 257, 222):
        return (230, 230, 235, 255)
    d = abs((x - 137) * 120 / 163 - (y - 70))
    if d < 5 and inside(x, y, 130, 62, 307, 198):
        return (230, 50, 45, 255)
    return (40, 40, 48, 255)


def welcome(x, y):
    # A blue field with three cards sliding in from the left edge.
    for i, (cx, cy) in enumerate([(20, 60), (110, 50), (200, 60)]):
        if inside(x, y, cx, cy, cx + 80, cy + 120):
            return (250, 250, 252, 255) if i != 1 else (255, 210, 90, 255)
    g = 90 + y // 4
    return (30, min(g, 255), 200, 255)


def app_picture(x, y):
    # A rounded dark tile with a display whose right edge breaks open into two cards.
    n = 256
    r = 48
    cx = min(max(x, r), n - 1 - r)
    cy = min(max(y, r), n - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    if inside(x, y, 40, 70, 170, 170) and not inside(x, y, 48, 78, 162, 162):
        return (235, 235, 240, 255)
    if inside(x, y, 92, 170, 118, 190) or inside(x, y, 72, 190, 138, 198):
        return (235, 235, 240, 255)
    if inside(x, y, 178, 84, 206, 124):
        return (255, 210, 90, 255)
    if inside(x, y, 212, 96, 232, 156):
        return (90, 200, 250, 255)
    return (36, 40, 64, 255)


write_png("resources/vtr_1024.png", 256, 256, app_picture)
write_png("resources/No screen recording permission.png", 437, 310, permission)
write_png("resources/welcome_banner.png", 410, 231, welcome)
