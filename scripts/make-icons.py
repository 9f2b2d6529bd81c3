#!/usr/bin/env python3
"""Draws Vestary's icons as SVG files.

    python3 scripts/make-icons.py [output folder]   (default: resources/icons)

One family: a 48 x 48 canvas, flat shapes in mid-tone colours with a darker outline of
the same hue, so each icon reads on a light and on a dark style alike. The program
prefers the desktop's icon theme and falls back to these (see src/ui/Icons.cpp). The
output is the same on every run.
"""

import pathlib
import sys

OUTLINE = 2

# Colour pairs: fill, outline.
BLUE = ("#4a90d9", "#1f5fa6")
GREEN = ("#5cb85c", "#2f7a2f")
ORANGE = ("#f0a030", "#b06a00")
RED = ("#e05252", "#a02020")
GREY = ("#b8bcc0", "#6a7075")
PAPER = ("#fafafa", "#6a7075")
BOX = ("#d9a25e", "#8a5a20")
WHITE = "#ffffff"


def shape(tag, colours, **attributes):
    fill, stroke = colours
    attrs = " ".join(f'{k.replace("_", "-")}="{v}"' for k, v in attributes.items())
    return (f'<{tag} {attrs} fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{OUTLINE}" stroke-linejoin="round"/>')


def line(d, colour, width=4):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def path(d, colours):
    return shape("path", colours, d=d)


def circle(cx, cy, r, colours):
    return shape("circle", colours, cx=cx, cy=cy, r=r)


def rect(x, y, w, h, colours, r=3):
    return shape("rect", colours, x=x, y=y, width=w, height=h, rx=r)


def document(x=9, y=4, w=26, h=36):
    fold = 9
    d = (f"M{x},{y + 2} a2,2 0 0 1 2,-2 h{w - fold - 2} l{fold},{fold} "
         f"v{h - fold - 2} a2,2 0 0 1 -2,2 h{-(w - 4)} a2,2 0 0 1 -2,-2 z")
    lines = "".join(line(f"M{x + 6},{y + 16 + 6 * i} h{w - 12}", GREY[1], 2) for i in range(3))
    return path(d, PAPER) + lines


def archive_box(y=14):
    """A closed cardboard box: the archive."""
    return (rect(6, y, 36, 44 - y, BOX, 2) + rect(4, y - 6, 40, 8, BOX, 2)
            + line(f"M20,{y + 6} h8", BOX[1], 3))


def badge(cx, cy, colours, glyph):
    return circle(cx, cy, 10, colours) + glyph


def plus(cx, cy):
    return line(f"M{cx - 5},{cy} h10 M{cx},{cy - 5} v10", WHITE, 3)


def check(cx, cy, width=3):
    return line(f"M{cx - 5},{cy} l3.5,4 l6.5,-8", WHITE, width)


def cross(cx, cy):
    return line(f"M{cx - 4},{cy - 4} l8,8 M{cx + 4},{cy - 4} l-8,8", WHITE, 3)


def arrow_down(cx, top, bottom, colours):
    return path(f"M{cx - 5},{top} h10 v{bottom - top - 10} h6 l-11,11 l-11,-11 h6 z", colours)


def arrow_up(cx, top, bottom, colours):
    return path(f"M{cx - 5},{bottom} h10 v{-(bottom - top - 10)} h6 l-11,-11 l-11,11 h6 z",
                colours)


def trash():
    return (rect(11, 14, 26, 30, GREY, 3) + rect(7, 8, 34, 6, GREY, 2)
            + rect(19, 4, 10, 4, GREY, 1)
            + "".join(line(f"M{x},20 v18", GREY[1], 2) for x in (18, 24, 30)))


def folder(colours=ORANGE):
    return (path("M4,12 a2,2 0 0 1 2,-2 h12 l4,4 h20 a2,2 0 0 1 2,2 v24 a2,2 0 0 1 -2,2 "
                 "h-36 a2,2 0 0 1 -2,-2 z", colours))


def clock(cx, cy, r):
    return (circle(cx, cy, r, (WHITE, BLUE[1]))
            + line(f"M{cx},{cy - r + 4} V{cy} l{r / 2},{r / 3}", BLUE[1], 2.5))


ICONS = {
    # The program: an archive box with a clock, the schedule that fills it.
    "vestary": archive_box(18) + clock(33, 15, 11),
    "new-task": document() + badge(35, 35, GREEN, plus(35, 35)),
    "backup": archive_box(20) + arrow_down(24, 2, 30, BLUE),
    "open-archives": archive_box(20) + arrow_up(24, 2, 30, ORANGE),
    "properties": document() + circle(34, 34, 10, BLUE) + circle(34, 34, 4, (WHITE, BLUE[1])),
    "duplicate": document(4, 2, 24, 32) + document(18, 12, 24, 32),
    "delete-task": document() + badge(35, 35, RED, cross(35, 35)),
    "about": badge(24, 24, BLUE, "").replace('r="10"', 'r="19"')
    + circle(24, 14, 2.5, (WHITE, WHITE)) + line("M24,21 v14", WHITE, 5),
    # The Help buttons of the dialogs: a question mark.
    "help": badge(24, 24, BLUE, "").replace('r="10"', 'r="19"')
    + line("M18,18 a6,6 0 1 1 9,5.2 c-2,1.2 -3,2.6 -3,5.3", WHITE, 5)
    + circle(24, 36, 2.5, (WHITE, WHITE)),
    "restore": archive_box(22) + path("M10,18 a14,14 0 0 1 26,-8 l4,-4 v14 h-14 l5,-5 "
                                      "a8,8 0 0 0 -15,3 z", GREEN),
    "restore-to": folder() + arrow_up(24, 18, 40, GREEN),
    # The entries of path lists and the browse buttons of folder fields.
    "folder": folder(),
    "test": archive_box(18) + badge(34, 34, GREEN, check(34, 34)),
    "repair": archive_box(18) + '<g transform="translate(-5,1)">' + path("M22,40 l12,-12 a7,7 0 0 1 9,-9 l-5,5 l1,3 l3,1 l5,-5 "
                                     "a7,7 0 0 1 -9,9 l-12,12 a2.5,2.5 0 0 1 -4,-4 z", GREY) + "</g>",
    "delete-archive": trash(),
    # Stops what a task is doing: a red disc with a white square.
    "stop": badge(24, 24, RED, "").replace('r="10"', 'r="20"') + rect(16, 16, 16, 16, (WHITE, WHITE), 2),
    "messages": rect(4, 8, 40, 28, BLUE, 4) + path("M12,36 v8 l10,-8 z", BLUE)
    + "".join(line(f"M11,{16 + 7 * i} h{26 - 8 * i}", WHITE, 3) for i in range(3)),
    "settings": circle(24, 24, 14, GREY) + circle(24, 24, 6, (WHITE, GREY[1]))
    + "".join(f'<rect x="21" y="3" width="6" height="8" rx="1" fill="{GREY[0]}" '
              f'stroke="{GREY[1]}" stroke-width="2" transform="rotate({a} 24 24)"/>'
              for a in range(0, 360, 45)),
    # A plug-in: a puzzle piece.
    "plugin": path("M8,14 h10 a5,5 0 1 1 10,0 h10 v10 a5,5 0 1 1 0,10 v10 h-28 v-10 "
                   "a5,5 0 1 0 0,-10 z", GREEN),
    # Task states shown in the list.
    "state-running": badge(24, 24, BLUE, "").replace('r="10"', 'r="20"')
    + path("M19,13 l14,11 l-14,11 z", (WHITE, WHITE)),
    "state-success": badge(24, 24, GREEN, "").replace('r="10"', 'r="20"') + check(24, 25, 5)
    .replace("l3.5,4 l6.5,-8", "l6,7 l12,-14").replace("M19,", "M15,"),
    "state-failed": badge(24, 24, RED, "").replace('r="10"', 'r="20"')
    + line("M16,16 l16,16 M32,16 l-16,16", WHITE, 5),
    "state-never": circle(24, 24, 19, ("none", GREY[1])).replace('stroke-width="2"',
                                                                   'stroke-width="4" stroke-dasharray="6 5"'),
}


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" '
            f'viewBox="0 0 48 48">\n{body}\n</svg>\n')


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "resources/icons")
    out.mkdir(parents=True, exist_ok=True)
    for name, body in ICONS.items():
        (out / f"{name}.svg").write_text(svg(body))


if __name__ == "__main__":
    main()
