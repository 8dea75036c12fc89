"""Draws the program's Windows icon from an SVG picture: one PNG image per size, packed in an ICO file."""
import struct
import subprocess
import sys

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]


def main(svg, ico):
    images = [subprocess.run(["rsvg-convert", "--width", str(n), "--height", str(n), "--format", "png", svg],
                             check=True, capture_output=True).stdout for n in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, png in zip(SIZES, images):
        # Width and height 0 stand for 256; 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(ico, "wb") as out:
        out.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
