#!/usr/bin/env python3
# Draws the program's icons (plain tiles, letters and fill gauges) with the standard
# library only. Run from this folder; the outputs are committed beside it.
import struct
import zlib

FONT = {  # 5x7 capitals
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    '?': ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    '+': ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
}


def png(path, w, h, pixels):
    raw = b''.join(b'\x00' + bytes(c for px in pixels[y * w:(y + 1) * w] for c in px) for y in range(h))

    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def bmp(path, w, h, rgb):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * w
    pad = (4 - len(row) % 4) % 4
    data = (row + b'\x00' * pad) * h
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def tile(path, colour, letter, size=32):
    px = [(0, 0, 0, 0)] * (size * size)
    dark = tuple(max(0, c - 70) for c in colour)
    for y in range(1, size - 1):
        for x in range(1, size - 1):
            corner = (x in (1, size - 2)) and (y in (1, size - 2))
            if corner:
                continue
            edge = x in (1, size - 2) or y in (1, size - 2)
            px[y * size + x] = (dark if edge else colour) + (255,)
    glyph = FONT[letter]
    scale = 3
    ox = (size - 5 * scale) // 2
    oy = (size - 7 * scale) // 2
    for gy, line in enumerate(glyph):
        for gx, bit in enumerate(line):
            if bit == '1':
                for dy in range(scale):
                    for dx in range(scale):
                        px[(oy + gy * scale + dy) * size + ox + gx * scale + dx] = (255, 255, 255, 255)
    png(path, size, size, px)


def gauge(path, percent, w=64, h=64):
    # A drum seen from the front: outline, then filled from the bottom.
    px = [(0, 0, 0, 0)] * (w * h)
    left, right, top, bottom = 14, w - 14, 6, h - 6
    level = bottom - (bottom - top) * percent // 100
    fill = (60, 170, 80) if percent < 80 else ((230, 160, 40) if percent < 95 else (210, 50, 40))
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            if edge:
                px[y * w + x] = (70, 60, 50, 255)
            elif y >= level:
                px[y * w + x] = fill + (255,)
            else:
                px[y * w + x] = (245, 240, 230, 255)
    png(path, w, h, px)


TYPES = {
    'audio': ((150, 80, 170), 'A'), 'document': ((60, 110, 180), 'D'), 'folder': ((200, 160, 60), 'F'),
    'image': ((40, 150, 130), 'I'), 'link': ((90, 90, 200), 'L'), 'marker': ((200, 90, 60), 'M'),
    'message': ((70, 140, 200), 'M'), 'script': ((120, 120, 60), 'S'), 'set': ((110, 80, 60), 'S'),
    'software': ((80, 80, 80), 'X'), 'structured_data': ((60, 130, 90), 'D'), 'tag': ((180, 120, 40), 'T'),
    'text': ((100, 100, 140), 'T'), 'unknown': ((140, 140, 140), '?'), 'video': ((170, 60, 90), 'V'),
    'create': ((80, 150, 70), '+'), 'query': ((60, 100, 170), 'Q'), 'status': ((150, 110, 60), 'U'),
    'database': ((90, 70, 140), 'D'), 'calendar': ((190, 70, 60), 'C'), 'close_button': ((170, 50, 50), 'X'),
    'target': ((60, 60, 160), '+'),
}

if __name__ == '__main__':
    for name, (colour, letter) in TYPES.items():
        tile(name + '.png', colour, letter)
    steps = ['00', '02', '05'] + ['%d' % p for p in range(10, 100, 5)] + ['98', '100']
    for step in steps:
        gauge('percentX' + step + '.png', int(step))
    colours = {'white': (255, 255, 255), 'red': (220, 40, 40), 'gray': (128, 128, 128),
               'orange': (240, 150, 30), 'purple': (130, 50, 160), 'blue': (40, 80, 220),
               'green': (40, 170, 60), 'yellow': (240, 220, 40)}
    for name, rgb in colours.items():
        bmp('icon_' + name + '.bmp', 16, 16, rgb)
    files = sorted([n + '.png' for n in TYPES] + ['percentX' + s + '.png' for s in steps] +
                   ['icon_' + n + '.bmp' for n in colours])
    with open('Resources.qrc', 'w') as f:
        f.write('<RCC>\n    <qresource prefix="/VorletBrowser/Resources">\n')
        for name in files:
            f.write('        <file>%s</file>\n' % name)
        f.write('    </qresource>\n</RCC>\n')
