#!/usr/bin/python3
"""Draws the program's picture assets into resources/ (run from the project root).

bar_icon.png is drawn by hand elsewhere. This draws the application picture of the settings
popup's about block (a plain pictogram) and the pictures of the two notice panels, which
carry their words in the picture: the panels show nothing else.

The notice pictures are drawn at twice the size in points of the frame their panel gives
them, so that they are sharp on a screen of scale 2 and, scaled down, legible on one of
scale 1 (their smallest text is 14 points). Their text is set with Pango over cairo in
DejaVu Sans (Debian: python3-gi-cairo, gir1.2-pango-1.0, fonts-dejavu-core)."""
import math
import struct
import zlib

import cairo
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

SCALE = 2  # pixels per point of the notice pictures
FONT = "DejaVu Sans"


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


# --- drawing helpers for the notice pictures (all in points) ---------------------------------


def rgb(hex_colour, alpha=1.0):
    v = int(hex_colour.lstrip("#"), 16)
    return ((v >> 16) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255, alpha)


def rounded(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def fill_rounded(cr, x, y, w, h, r, colour):
    rounded(cr, x, y, w, h, r)
    cr.set_source_rgba(*colour)
    cr.fill()


def text(cr, x, y, markup, size, colour, width=None, weight="normal", align="left", spacing=1.0):
    """Sets Pango markup at x, y (its top left) and returns its width and height in points."""
    layout = PangoCairo.create_layout(cr)
    font = Pango.FontDescription.from_string(f"{FONT} {size}")
    font.set_absolute_size(size * Pango.SCALE)
    font.set_weight(Pango.Weight.BOLD if weight == "bold" else Pango.Weight.NORMAL)
    layout.set_font_description(font)
    if width is not None:
        layout.set_width(int(width * Pango.SCALE))
        layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_alignment({"left": Pango.Alignment.LEFT, "center": Pango.Alignment.CENTER}[align])
    layout.set_line_spacing(spacing)
    layout.set_markup(markup, -1)
    cr.move_to(x, y)
    cr.set_source_rgba(*colour)
    PangoCairo.show_layout(cr, layout)
    extents = layout.get_pixel_extents()[1]
    return extents.width, extents.height


def pointer_arrow(cr, x, y, size):
    # The usual arrow cursor, its hot spot at x, y, white with a dark outline.
    s = size / 16
    points = [(0, 0), (0, 16), (4, 12.5), (6.8, 18.5), (9.2, 17.4), (6.5, 11.6), (11.5, 11.6)]
    cr.new_path()
    for i, (px, py) in enumerate(points):
        (cr.move_to if i == 0 else cr.line_to)(x + px * s, y + py * s)
    cr.close_path()
    cr.set_source_rgba(*rgb("#ffffff"))
    cr.fill_preserve()
    cr.set_line_width(1.2)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_source_rgba(*rgb("#111111"))
    cr.stroke()


def tray_symbol(cr, x, y, size, colour, background):
    # The tray icon's own symbol: three card outlines, the middle one raised and in front,
    # over a bar.
    u = size / 36
    for cx, cy, w, h in [(3, 10, 11, 14), (22, 10, 11, 14), (13, 8, 10, 20)]:
        cr.rectangle(x + cx * u, y + cy * u, w * u, h * u)
        cr.set_source_rgba(*colour)
        cr.fill()
        cr.rectangle(x + (cx + 2) * u, y + (cy + 2) * u, (w - 4) * u, (h - 4) * u)
        cr.set_source_rgba(*background)
        cr.fill()
    cr.rectangle(x + 3 * u, y + 30 * u, 30 * u, 3 * u)
    cr.set_source_rgba(*colour)
    cr.fill()


def tray_chip(cr, x, y, height):
    # A piece of a dark panel holding the tray icon, as a tray shows it.
    dark = rgb("#1b2233")
    fill_rounded(cr, x, y, height * 1.6, height, 5, dark)
    tray_symbol(cr, x + height * 0.3, y + height * 0.1, height * 0.8, rgb("#ffffff"), dark)


def draw_png(path, width_pt, height_pt, paint):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width_pt * SCALE, height_pt * SCALE)
    cr = cairo.Context(surface)
    cr.scale(SCALE, SCALE)
    paint(cr, width_pt, height_pt)
    surface.write_to_png(path)


# --- the welcome panel: 820 x 462 points ------------------------------------------------------

NAVY = rgb("#0e1a3a")
PANEL = rgb("#1b2233")
YELLOW = rgb("#ffd25a")
WHITE = rgb("#ffffff")
PALE = rgb("#dce8ff")


def arrow(cr, x0, y0, x1, y1, colour):
    # A line from x0, y0 with a head at x1, y1.
    angle = math.atan2(y1 - y0, x1 - x0)
    back = (x1 - 11 * math.cos(angle), y1 - 11 * math.sin(angle))
    cr.set_source_rgba(*colour)
    cr.set_line_width(4)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.move_to(x0, y0)
    cr.line_to(*back)
    cr.stroke()
    cr.move_to(x1, y1)
    for side in (1, -1):
        a = angle + side * 2.6
        cr.line_to(x1 + 13 * math.cos(a), y1 + 13 * math.sin(a))
    cr.close_path()
    cr.fill()


def welcome_scene(cr, x, y, w, h):
    """A screen whose left edge the pointer pushes against, with the strip of cards out."""
    fill_rounded(cr, x - 6, y - 6, w + 12, h + 12, 12, NAVY)
    fill_rounded(cr, x, y, w, h, 7, rgb("#4f86c9"))
    # The desktop's windows, dimmed behind the strip.
    for wx, wy, ww, wh, c in [(0.45, 0.16, 0.46, 0.38, "#e8eef6"), (0.34, 0.48, 0.50, 0.36, "#f5d9a8")]:
        fill_rounded(cr, x + wx * w, y + wy * h, ww * w, wh * h, 4, rgb(c, 0.5))
    # The panel along the top with the tray icon at its right.
    cr.rectangle(x, y, w, 22)
    cr.set_source_rgba(*PANEL)
    cr.fill()
    tray_symbol(cr, x + w - 28, y + 2, 18, WHITE, PANEL)
    # The strip: cards slid in from the left edge, the middle one under the pointer.
    for i, c in enumerate(["#ffffff", "#ffd25a", "#ffffff"]):
        cx, cy = x + 12, y + 36 + i * 54
        fill_rounded(cr, cx + 2, cy + 2, 84, 46, 5, rgb("#000000", 0.25))
        fill_rounded(cr, cx, cy, 84, 46, 5, rgb(c))
        cr.rectangle(cx + 6, cy + 6, 40, 5)
        cr.rectangle(cx + 6, cy + 16, 68, 4)
        cr.rectangle(cx + 6, cy + 24, 56, 4)
        cr.set_source_rgba(*rgb("#1b2233", 0.35))
        cr.fill()
    pointer_arrow(cr, x + 70, y + 108, 22)
    # The push: the pointer driven against the left edge.
    ay = y + h - 26
    arrow(cr, x + 70, ay, x + 6, ay, YELLOW)
    pointer_arrow(cr, x + 1, ay + 2, 22)
    label(cr, x + 80, ay - 12, "push")
    label(cr, x + 104, y + 106, "click")
    # The settings: a call-out to the tray icon.
    arrow(cr, x + w - 64, y + 58, x + w - 24, y + 30, YELLOW)
    label(cr, x + w - 150, y + 56, "settings")


def label(cr, x, y, words):
    # A short caption on a dark pill, readable over anything.
    layout_w, layout_h = text(cr, -1000, -1000, words, 15, WHITE, weight="bold")
    fill_rounded(cr, x - 8, y - 3, layout_w + 16, layout_h + 6, (layout_h + 6) / 2, rgb("#0e1a3a", 0.85))
    text(cr, x, y, words, 15, WHITE, weight="bold")


def step(cr, x, y, width, number, headline, detail):
    fill_rounded(cr, x, y, 30, 30, 15, YELLOW)
    text(cr, x, y + 4, f"{number}", 18, NAVY, width=30, weight="bold", align="center")
    _, head_h = text(cr, x + 44, y + 2, headline, 19, WHITE, width=width - 44, weight="bold")
    _, detail_h = text(cr, x + 44, y + 2 + head_h + 6, detail, 15, PALE, width=width - 44, spacing=1.05)
    return max(head_h + 6 + detail_h, 30)


def welcome(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *rgb("#1e5bc6")[:3])
    gradient.add_color_stop_rgb(1, *rgb("#1f8fc8")[:3])
    cr.rectangle(0, 0, w, h)
    cr.set_source(gradient)
    cr.fill()

    text(cr, 40, 28, "Welcome to Vantorel", 34, WHITE, weight="bold")
    text(cr, 40, 76, "Your recent windows, one push of the pointer away.", 17, PALE)

    welcome_scene(cr, 46, 146, 290, 250)

    x, y, width = 380, 136, 410
    y += step(cr, x, y, width, 1, "Push the pointer against a free screen edge",
              "Keep pushing for a moment: the strip of your recent windows slides out.") + 22
    y += step(cr, x, y, width, 2, "Click a card to go there",
              "Its window comes to the front, on its own desktop.") + 22
    y += step(cr, x, y, width, 3, "The settings sit in the tray icon",
              "Click its icon in the system tray for the screen sides, the sensitivity, "
              "start at login and Quit:") + 10
    tray_chip(cr, x + 44, y, 30)


# --- the missing-capture notice: 874 x 620 points ---------------------------------------------


def crossed_display(cr, x, y, w):
    h = w * 0.62
    cr.set_line_width(8)
    cr.set_source_rgba(*rgb("#e6e6eb"))
    rounded(cr, x, y, w, h, 8)
    cr.stroke()
    cr.rectangle(x + w / 2 - 10, y + h + 4, 20, 18)
    cr.rectangle(x + w / 2 - 36, y + h + 22, 72, 7)
    cr.fill()
    cr.set_source_rgba(*rgb("#e6322d"))
    cr.set_line_width(9)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.move_to(x - 8, y - 8)
    cr.line_to(x + w + 8, y + h + 8)
    cr.stroke()


def permission(cr, w, h):
    cr.rectangle(0, 0, w, h)
    cr.set_source_rgba(*rgb("#282830"))
    cr.fill()

    light = rgb("#e6e6eb")
    crossed_display(cr, 64, 96, 160)
    x, width = 280, w - 280 - 56
    y = 84
    y += text(cr, x, y, "This display cannot be captured", 34, WHITE, width=width, weight="bold")[1] + 16
    y += text(cr, x, y,
              "Vantorel draws the strip of your windows from pictures of the screen, and this X server "
              "does not let it take them.", 19, light, width=width, spacing=1.1)[1] + 40

    x, width = 64, w - 128
    y = max(y, 320)
    y += text(cr, x, y, "What Vantorel needs of the X server", 22, YELLOW, weight="bold")[1] + 16
    for line in [
        "It composes and reads the screen with the <b>Render</b> and <b>Damage</b> extensions "
        "(and <b>Composite</b> where the server has it), which every usual X server offers.",
        "This notice comes up when the check that the screen can be captured fails: a server "
        "started without those extensions (for example <tt>Xvfb -extension DAMAGE</tt>). The "
        "program's error output names what is missing.",
        "Until the capture works the screen edges stay off. Vantorel checks again every few "
        "seconds: on a display that offers these extensions the strip works by itself.",
    ]:
        cr.arc(x + 6, y + 13, 5, 0, 2 * math.pi)
        cr.set_source_rgba(*YELLOW)
        cr.fill()
        y += text(cr, x + 26, y, line, 18, light, width=width - 26, spacing=1.1)[1] + 18


write_png("resources/vtr_1024.png", 256, 256, app_picture)
draw_png("resources/No screen recording permission.png", 874, 620, permission)
draw_png("resources/welcome_banner.png", 820, 462, welcome)
