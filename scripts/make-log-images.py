#!/usr/bin/env python3
"""Draws the three 16 x 16 level images of the HTML log and writes them as GIF files.

    python3 scripts/make-log-images.py [output folder]   (default: resources/images)

info.gif is a green disc with a white "i", warning.gif an amber triangle with a dark
"!", error.gif a red disc with a white "x". Edges are smoothed against white (the log's
background); pixels mostly outside a shape are transparent. Standard library only, and
the output is the same on every run.
"""

import math
import pathlib
import struct
import sys

SIZE = 16
SAMPLES = 8  # per pixel side
WHITE = (255, 255, 255)


# Shapes: functions of a point (x, y) in pixel units, true when the point is inside.

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def segment(x0, y0, x1, y1, half_width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def shrink_triangle(a, b, c, inset):
    """The triangle moved inwards by inset on every side (towards its incentre)."""
    la, lb, lc = math.dist(b, c), math.dist(c, a), math.dist(a, b)
    perimeter = la + lb + lc
    ix = (la * a[0] + lb * b[0] + lc * c[0]) / perimeter
    iy = (la * a[1] + lb * b[1] + lc * c[1]) / perimeter
    area = abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
    factor = 1 - inset / (2 * area / perimeter)
    return [(ix + (p[0] - ix) * factor, iy + (p[1] - iy) * factor) for p in (a, b, c)]


def either(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def vertical(top, bottom):
    """A fill whose colour runs from top (y = 0) to bottom (y = SIZE)."""
    return lambda x, y: tuple(t + (b - t) * y / SIZE for t, b in zip(top, bottom))


def solid(colour):
    return lambda x, y: colour


# An image is a list of layers, painted in order: (shape, fill).

def badge(light, dark, rim, glyph, glyph_colour):
    centre, radius = 7.5, 7.6
    return [
        (disc(centre, centre, radius), solid(rim)),
        (disc(centre, centre, radius - 1.0), vertical(light, dark)),
        (glyph, solid(glyph_colour)),
    ]


INFO = badge(light=(92, 196, 98), dark=(22, 122, 40), rim=(14, 92, 28),
             glyph=either(disc(7.5, 4.2, 1.25), rect(6.55, 6.4, 8.45, 12.0)),
             glyph_colour=WHITE)

ERROR = badge(light=(244, 96, 84), dark=(190, 24, 20), rim=(142, 12, 10),
              glyph=either(segment(5.0, 5.0, 10.0, 10.0, 0.75),
                           segment(10.0, 5.0, 5.0, 10.0, 0.75)),
              glyph_colour=WHITE)

_CORNERS = [(7.5, -0.3), (16.0, 15.4), (-1.0, 15.4)]
WARNING = [
    (triangle(*_CORNERS), solid((168, 104, 0))),
    (triangle(*shrink_triangle(*_CORNERS, 1.0)), vertical((255, 214, 92), (236, 150, 0))),
    (either(segment(7.5, 5.4, 7.5, 9.4, 1.0), disc(7.5, 12.2, 1.1)), solid((60, 36, 0))),
]


def render(layers):
    """Colours per pixel: None for transparent, else (r, g, b) blended against white."""
    pixels = []
    for py in range(SIZE):
        for px in range(SIZE):
            total, covered = [0.0, 0.0, 0.0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, fill in layers:
                        if shape(x - 0.5, y - 0.5):
                            colour = fill(x, y)
                    if colour is not None:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            coverage = covered / SAMPLES ** 2
            if coverage < 0.3:
                pixels.append(None)
                continue
            mean = [t / covered for t in total]
            pixels.append(tuple(round(m * coverage + w * (1 - coverage))
                                for m, w in zip(mean, WHITE)))
    return pixels


def palette_of(pixels):
    """Index 0 is transparent; the table size is a power of two, as GIF requires."""
    colours = sorted({p for p in pixels if p is not None})
    if len(colours) > 255:
        raise ValueError("too many colours for one GIF palette")
    table = [(0, 0, 0)] + colours
    bits = max(1, math.ceil(math.log2(len(table))))
    table += [(0, 0, 0)] * ((1 << bits) - len(table))
    index = {c: i + 1 for i, c in enumerate(colours)}
    return table, bits, [0 if p is None else index[p] for p in pixels]


def lzw(indices, min_code_size):
    """GIF's variable-length LZW, codes packed least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {(i,): i for i in range(clear)}
    next_code, code_size = end + 1, min_code_size + 1
    bits, bit_count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += code_size
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    emit(clear)
    word = ()
    for k in indices:
        if word + (k,) in table:
            word += (k,)
            continue
        emit(table[word])
        if next_code >= 4096:
            raise ValueError("image too large for this encoder")
        table[word + (k,)] = next_code
        next_code += 1
        # The decoder learns each code one step later, so widen after code 2^size.
        if next_code > (1 << code_size) and code_size < 12:
            code_size += 1
        word = (k,)
    emit(table[word])
    emit(end)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(pixels):
    table, bits, indices = palette_of(pixels)
    min_code_size = max(2, bits)
    data = lzw(indices, min_code_size)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return b"".join([
        b"GIF89a",
        struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x70 | (bits - 1), 0, 0),
        bytes(c for colour in table for c in colour),
        b"\x21\xF9\x04\x01\x00\x00\x00\x00",  # graphic control: index 0 is transparent
        struct.pack("<BHHHHB", 0x2C, 0, 0, SIZE, SIZE, 0),
        bytes([min_code_size]), blocks, b"\x00",
        b"\x3B",
    ])


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                          pathlib.Path(__file__).resolve().parent.parent / "resources" / "images")
    folder.mkdir(parents=True, exist_ok=True)
    for name, layers in (("info", INFO), ("warning", WARNING), ("error", ERROR)):
        (folder / f"{name}.gif").write_bytes(gif(render(layers)))


if __name__ == "__main__":
    main()
