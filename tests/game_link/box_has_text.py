#!/usr/bin/python3
"""Whether a message box in a screenshot shows a text: counts the dark pixels
(text strokes) in the box's text area, right of its icon, below its title bar
and above its button row. A box whose text is empty has none there.

  box_has_text.py SHOT.png X Y WIDTH HEIGHT [MIN_STROKES]
Exit code 0 when the area holds at least MIN_STROKES (default 200) dark
pixels; prints the count either way."""

import sys

from PIL import Image


def main():
    shot, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
    wanted = int(sys.argv[6]) if len(sys.argv) > 6 else 200
    image = Image.open(shot).convert("RGB")
    # Title bar ~30 px, icon column ~60 px, button row ~50 px.
    area = image.crop((x + 60, y + 30, x + width - 10, y + height - 50))
    strokes = sum(1 for r, g, b in area.getdata() if 0.299 * r + 0.587 * g + 0.114 * b < 100)
    print(f"dark pixels in the text area: {strokes}")
    sys.exit(0 if strokes >= wanted else 1)


if __name__ == "__main__":
    main()
