#!/usr/bin/env python3
"""Draws Tarnwick's icons: a 16 x 16 wheat-and-barn picture, scaled up without smoothing.

Writes config/icons/ (the bundle icons) and config/windows/icon.ico (the executable's icon
group: 16, 32 and 128 as bitmaps, 256 as PNG). Run it by hand after changing the picture;
its output is committed.
"""

import pathlib
import struct
import zlib

PICTURE = [
    "................",
    "................",
    "...........r....",
    "..........rrr...",
    ".Y.......rrrrr..",
    "YyY.....rrrrrrr.",
    ".Y.Y...rrRRRRRrr",
    "..YyY...RRWWWRR.",
    "...Y.Y..RRWRWRR.",
    ".Y..YyY.RRWWWRR.",
    "YyY..Y..RRRRRRR.",
    ".Y...Y..RRDDDRR.",
    "..Y..Y..RRDWDRR.",
    "GGGGGGGGGGGGGGGG",
    "GgGGgGGGgGGGgGGG",
    "GGGGGGGGGGGGGGGG",
]

COLOURS = {
    ".": (0x8F, 0xC6, 0xE8, 0xFF),  # sky
    "r": (0x7A, 0x2A, 0x22, 0xFF),  # roof
    "R": (0xB8, 0x38, 0x2E, 0xFF),  # barn
    "W": (0xF3, 0xE2, 0xB3, 0xFF),  # trim
    "D": (0x5A, 0x1E, 0x18, 0xFF),  # door
    "Y": (0xE0, 0xB0, 0x40, 0xFF),  # wheat
    "y": (0xB8, 0x86, 0x2A, 0xFF),  # wheat, shaded
    "G": (0x6A, 0x9C, 0x3A, 0xFF),  # grass
    "g": (0x4E, 0x7A, 0x2A, 0xFF),  # grass, shaded
}


def pixels(size):
    """Rows of RGBA tuples, top to bottom, the picture scaled to size x size."""
    scale = size // len(PICTURE)
    return [[COLOURS[PICTURE[y // scale][x // scale]] for x in range(size)] for y in range(size)]


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp(size):
    """An icon image: BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask."""
    rows = pixels(size)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def ico(images):
    """images: (size, data) pairs; 256 is written as 0 in the directory."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    config = pathlib.Path(__file__).resolve().parents[2] / "config"
    windows_icon = ico([(16, bmp(16)), (32, bmp(32)), (128, bmp(128)), (256, png(256))])
    files = {
        "icons/32x32.png": png(32),
        "icons/128x128.png": png(128),
        "icons/128x128@2x.png": png(256),
        "icons/icon.icns": icns([(b"icp4", png(16)), (b"icp5", png(32)),
                                 (b"ic07", png(128)), (b"ic08", png(256))]),
        "icons/icon.ico": windows_icon,
        "windows/icon.ico": windows_icon,
    }
    for name, data in files.items():
        path = config / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
