#!/usr/bin/python3
"""Draws captured terminal cells (from screen_capture) as a PC text screen, to a PNG.

    render_screen.py CELLS.json OUTPUT.png

Each cell is drawn in its PC colours, from the standard VGA palette, in DejaVu Sans Mono.
The block and shade characters are drawn as filled cells, as the PC's character generator
drew them, so that neighbouring cells join without seams. Blinking cells are drawn in their
visible phase.
"""

import json
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 18

VGA = [
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
]

# Block elements as the parts of the cell they fill: (left, top, right, bottom) in halves.
BLOCKS = {
    0x2588: (0, 0, 2, 2),  # full block
    0x2580: (0, 0, 2, 1),  # upper half
    0x2584: (0, 1, 2, 2),  # lower half
    0x258C: (0, 0, 1, 2),  # left half
    0x2590: (1, 0, 2, 2),  # right half
}

# Shades as dot patterns: whether the foreground shows at pixel (x, y) of the cell.
def light(x, y):
    return x % 4 == (0 if y % 2 == 0 else 2)


SHADES = {
    0x2591: light,  # one dot in four
    0x2592: lambda x, y: (x + y) % 2 == 0,  # one in two
    0x2593: lambda x, y: not light(x, y),  # three in four
}


def load(path):
    with open(path, encoding="utf-8") as f:
        screen = json.load(f)
    rows, cols = screen["rows"], screen["cols"]
    cells = screen["cells"]
    if len(cells) != rows or any(len(row) != cols for row in cells):
        raise SystemExit(f"{path}: the cells do not make {rows} rows of {cols}")
    for row in cells:
        for cell in row:
            for key in ("fg", "bg"):
                if not 0 <= cell[key] <= 15:
                    raise SystemExit(f"{path}: colour {cell[key]} is not a PC colour")
    return screen


def render(screen):
    font = ImageFont.truetype(FONT, FONT_SIZE)
    ascent, descent = font.getmetrics()
    width = round(font.getlength("M"))
    height = ascent + descent
    rows, cols = screen["rows"], screen["cols"]
    image = Image.new("RGB", (cols * width, rows * height), VGA[0])
    draw = ImageDraw.Draw(image)
    pixels = image.load()
    for r, row in enumerate(screen["cells"]):
        for c, cell in enumerate(row):
            x, y = c * width, r * height
            fg, bg = VGA[cell["fg"]], VGA[cell["bg"]]
            draw.rectangle([x, y, x + width - 1, y + height - 1], fill=bg)
            glyph = cell["glyph"]
            if glyph in BLOCKS:
                left, top, right, bottom = BLOCKS[glyph]
                draw.rectangle(
                    [x + left * width // 2, y + top * height // 2,
                     x + right * width // 2 - 1, y + bottom * height // 2 - 1],
                    fill=fg)
            elif glyph in SHADES:
                shows = SHADES[glyph]
                colour = rgb(fg)
                for py in range(height):
                    for px in range(width):
                        if shows(px, py):
                            pixels[x + px, y + py] = colour
            elif glyph != 32:
                draw.text((x, y), chr(glyph), font=font, fill=fg)
    cursor = screen.get("cursor", {})
    if cursor.get("visible"):
        r, c = cursor["row"] - 1, cursor["col"] - 1
        cell = screen["cells"][r][c]
        x, y = c * width, r * height
        draw.rectangle([x, y + height - 3, x + width - 1, y + height - 2], fill=VGA[cell["fg"]])
    return image


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: render_screen.py CELLS.json OUTPUT.png")
    render(load(argv[1])).save(argv[2], optimize=True)


if __name__ == "__main__":
    main(sys.argv)
