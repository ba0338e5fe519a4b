#!/usr/bin/env python3
"""Draws the launcher's icon, QVB_LOGO: 32 x 32 pixels in the 16 colours of the standard
Windows palette, written as a one-image .ico file (4 bits per pixel plus the transparency mask).

    make-logo-icon.py OUTPUT.ico

The picture: a parcel above a progress bar on a rounded navy tile, which is what the program
does: it unpacks, and shows how far it got. Drawn here in code so that the build makes it and
no binary picture has to be kept in the repository.
"""
import struct
import sys

SIZE = 32
# The 16 colours of the standard palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, OLIVE, NAVY, SILVER, GRAY, LIME, YELLOW, BLUE, WHITE = 0, 1, 3, 4, 7, 8, 10, 11, 12, 15
TRANSPARENT = None


def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                pixels[y][x] = colour

    # The tile, with its corners cut round (radius 4).
    for y in range(SIZE):
        for x in range(SIZE):
            dx = max(4 - x, x - (SIZE - 5), 0)
            dy = max(4 - y, y - (SIZE - 5), 0)
            if dx * dx + dy * dy <= 16:
                pixels[y][x] = NAVY
    fill(2, 2, SIZE - 3, 2, BLUE)  # a lighter rim along the top

    # The parcel: the lid as a slanted band, the front face, the tape across both.
    for row in range(4):
        y = 6 + row
        fill(11 - row, y, 24 - row, y, OLIVE)
    fill(7, 10, 21, 19, YELLOW)
    for row in range(4):  # the side face, darker, following the lid's slant
        fill(22, 10 - row + 0, 24 - row, 19 - row, OLIVE)
    fill(13, 6, 15, 19, MAROON)
    fill(7, 19, 21, 19, OLIVE)

    # The progress bar: a white frame, two thirds done.
    fill(5, 23, 26, 28, WHITE)
    fill(6, 24, 25, 27, GRAY)
    fill(6, 24, 19, 27, LIME)
    return pixels


def ico(pixels):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom row first
        row = bytearray()
        for x in range(0, SIZE, 2):
            hi = pixels[y][x] if pixels[y][x] is not None else BLACK
            lo = pixels[y][x + 1] if pixels[y][x + 1] is not None else BLACK
            row.append((hi << 4) | lo)
        xor += row
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if pixels[y][x] is None else 0)
        mask += struct.pack(">I", bits)  # rows of 32 bits, most significant pixel first
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make-logo-icon.py OUTPUT.ico\n")
        return 2
    with open(sys.argv[1], "wb") as out:
        out.write(ico(draw()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
