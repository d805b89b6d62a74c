#!/usr/bin/env python3
"""Draws Tavix's artwork as 16-colour pixel art and writes it as PNG files beside this script.

    python3 res/art/draw_art.py

Every picture uses the 16-colour palette below and is written as a 4-bit palette PNG. The
icons and the toolbar strip have a transparent background: their background pixels use the
magenta key (palette index 13), which the PNG's tRNS chunk makes fully transparent, so Qt
loads them with alpha. The splash picture and the About banner are opaque. The application's
icon goes into icons/ in the sizes a desktop asks for (16 to 256) and as an SVG, for the
install rules.
Standard library only (zlib and struct).
"""

import os
import struct
import zlib

# The 16 colours; the letters name them in the pictures below.
PALETTE = [
    ('k', (0, 0, 0)),        # black
    ('r', (128, 0, 0)),      # maroon
    ('g', (0, 128, 0)),      # green
    ('o', (128, 128, 0)),    # olive
    ('n', (0, 0, 128)),      # navy
    ('p', (128, 0, 128)),    # purple
    ('t', (0, 128, 128)),    # teal
    ('s', (192, 192, 192)),  # silver
    ('d', (128, 128, 128)),  # grey
    ('R', (255, 0, 0)),      # red
    ('G', (0, 255, 0)),      # lime
    ('Y', (255, 255, 0)),    # yellow
    ('B', (0, 0, 255)),      # blue
    ('.', (255, 0, 255)),    # magenta: the transparent key
    ('C', (0, 255, 255)),    # aqua
    ('w', (255, 255, 255)),  # white
]
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}
KEY = INDEX['.']


class Canvas:
    def __init__(self, width, height, fill='.'):
        self.width, self.height = width, height
        self.pixels = [[INDEX[fill]] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = INDEX[colour]

    def get(self, x, y):
        return self.pixels[y][x]

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from (x0, y0) to (x1, y1), both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0, colour)
        self.fill(x0, y1, x1, y1, colour)
        self.fill(x0, y0, x0, y1, colour)
        self.fill(x1, y0, x1, y1, colour)

    def bevel(self, x0, y0, x1, y1, light, dark):
        self.fill(x0, y0, x1, y0, light)
        self.fill(x0, y0, x0, y1, light)
        self.fill(x0, y1, x1, y1, dark)
        self.fill(x1, y0, x1, y1, dark)

    def draw(self, x0, y0, rows):
        """Copies a picture given as rows of colour letters; '.' leaves the pixel as it is."""
        for dy, row in enumerate(rows):
            for dx, letter in enumerate(row):
                if letter != '.':
                    self.put(x0 + dx, y0 + dy, letter)

    def write_png(self, path, transparent):
        raw = b''.join(
            b'\0' + bytes((row[x] << 4) | (row[x + 1] if x + 1 < self.width else 0)
                          for x in range(0, self.width, 2))
            for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        png = b'\x89PNG\r\n\x1a\n'
        png += chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 4, 3, 0, 0, 0))
        png += chunk(b'PLTE', b''.join(bytes(rgb) for _, rgb in PALETTE))
        if transparent:
            png += chunk(b'tRNS', bytes(0 if i == KEY else 255 for i in range(KEY + 1)))
        png += chunk(b'IDAT', zlib.compress(raw, 9))
        png += chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)


def picture(rows, width, height):
    assert len(rows) == height, (len(rows), height)
    for row in rows:
        assert len(row) == width, row
    canvas = Canvas(width, height)
    canvas.draw(0, 0, rows)
    return canvas


def blit(target, x0, y0, source, scale=1):
    """Copies the source's opaque pixels, each as a scale x scale block; a scale that is not
    whole gives some pixels one row or column more than others, as nearest-neighbour does."""
    for y in range(source.height):
        for x in range(source.width):
            index = source.get(x, y)
            if index != KEY:
                letter = PALETTE[index][0]
                target.fill(x0 + int(x * scale), y0 + int(y * scale),
                            x0 + int((x + 1) * scale) - 1, y0 + int((y + 1) * scale) - 1, letter)


# ---------------------------------------------------------------- a small pixel font

FONT = {
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'I': ['###', '.#.', '.#.', '.#.', '.#.', '.#.', '###'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'a': ['.....', '.....', '.###.', '....#', '.####', '#...#', '.####'],
    'v': ['.....', '.....', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'i': ['.#.', '...', '##.', '.#.', '.#.', '.#.', '###'],
    'x': ['.....', '.....', '#...#', '.#.#.', '..#..', '.#.#.', '#...#'],
    'd': ['....#', '....#', '.####', '#...#', '#...#', '#...#', '.####'],
    't': ['.#..', '.#..', '####', '.#..', '.#..', '.#.#', '..#.'],
    'o': ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
    'r': ['.....', '.....', '#.##.', '##..#', '#....', '#....', '#....'],
    'e': ['.....', '.....', '.###.', '#...#', '#####', '#....', '.###.'],
    's': ['.....', '.....', '.####', '#....', '.###.', '....#', '####.'],
    'n': ['.....', '.....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '.': ['.', '.', '.', '.', '.', '.', '#'],
    ' ': ['...', '...', '...', '...', '...', '...', '...'],
}
FONT_HEIGHT = 7


def text_width(text, scale):
    return (sum(len(FONT[c][0]) for c in text) + len(text) - 1) * scale


def draw_text(canvas, x, y, text, scale, colour, shadow=None, shadow_offset=1):
    """Draws text with its top left at (x, y); each font pixel becomes a scale x scale block."""
    layers = ([(shadow, shadow_offset)] if shadow else []) + [(colour, 0)]
    for layer_colour, offset in layers:
        pen = x
        for c in text:
            glyph = FONT[c]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == '#':
                        canvas.fill(pen + gx * scale + offset, y + gy * scale + offset,
                                    pen + (gx + 1) * scale - 1 + offset,
                                    y + (gy + 1) * scale - 1 + offset, layer_colour)
            pen += (len(glyph[0]) + 1) * scale


def draw_text_centred(canvas, y, text, scale, colour, shadow=None, shadow_offset=1):
    x = (canvas.width - text_width(text, scale)) // 2
    draw_text(canvas, x, y, text, scale, colour, shadow, shadow_offset)


# ---------------------------------------------------------------- toolbar images, 16 x 15

NEW_PAGE = [
    '................',
    '...kkkkkkkk.....',
    '...kwwwwwwkk....',
    '...kwwwwwwksk...',
    '...kwwwwwwkssk..',
    '...kwwwwwwkkkkk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kwwwwwwwwwwk.',
    '...kkkkkkkkkkkk.',
    '................',
]

OPEN_FOLDER = [
    '................',
    '.........kkk....',
    '........k...k.k.',
    '.............kk.',
    '.kkkk.......kkk.',
    'kYYYYkkkkkk.....',
    'kYwwwwwwwYk.....',
    'kYwYYYYYYYk.....',
    'kYwYYkkkkkkkkkk.',
    'kYwYkoooooooook.',
    'kYYkoooooooook..',
    'kYkoooooooook...',
    'kkoooooooook....',
    'kkkkkkkkkkk.....',
    '................',
]

FLOPPY_DISK = [
    '................',
    '.kkkkkkkkkkkkkk.',
    '.kndssssssssdnk.',
    '.kndsskkssssdnk.',
    '.kndsskkssssdnk.',
    '.kndsskkssssdnk.',
    '.knddddddddddnk.',
    '.knnnnnnnnnnnnk.',
    '.knwwwwwwwwwwnk.',
    '.knwkkkkkkkkwnk.',
    '.knwwwwwwwwwwnk.',
    '.knwkkkkkkkkwnk.',
    '.knwwwwwwwwwwnk.',
    '.kkkkkkkkkkkkkk.',
    '................',
]

SCISSORS = [
    '................',
    '....k......k....',
    '....kk.....k....',
    '.....k....kk....',
    '.....kk...k.....',
    '......k..kk.....',
    '......kkkk......',
    '.......dk.......',
    '......nkkn......',
    '....nnn..nnn....',
    '...n..n..n..n...',
    '...n..n..n..n...',
    '...n..n..n..n...',
    '....nn....nn....',
    '................',
]

TWO_PAGES = [
    '................',
    'kkkkkkkk........',
    'kwwwwwwk........',
    'kwkkkkwk........',
    'kwwwwwwk........',
    'kwkkkkkkkkkkkk..',
    'kwwwwkwwwwwwwk..',
    'kwkkkkwkkkkkwk..',
    'kwwwwkwwwwwwwk..',
    'kwkkkkwkkkkkwk..',
    'kkkkkkwwwwwwwk..',
    '.....kwkkkkkwk..',
    '.....kwwwwwwwk..',
    '.....kkkkkkkkk..',
    '................',
]

CLIPBOARD = [
    '....kkkk........',
    'kkkkkssskkkk....',
    'koookdddkook....',
    'kookkkkkkook....',
    'kooooooooook....',
    'kooookkkkkkkkkk.',
    'kooookwwwwwwwwk.',
    'kooookwkkkkkkwk.',
    'kooookwwwwwwwwk.',
    'kooookwkkkkkkwk.',
    'kooookwwwwwwwwk.',
    'kooookwkkkkwwwk.',
    'kkkkkkwwwwwwwwk.',
    '.....kkkkkkkkkk.',
    '................',
]

PRINTER = [
    '................',
    '....kkkkkkkk....',
    '....kwwwwwwk....',
    '....kwkkkkwk....',
    '....kwwwwwwk....',
    '..kkkkkkkkkkkk..',
    '.kssssssssssssk.',
    '.kssssssssssGsk.',
    '.kddddddddddddk.',
    '.kssssssssssssk.',
    '.kskkkkkkkkkksk.',
    '.ksskwwwwwwkssk.',
    '.kkkkwkkkkwkkkk.',
    '.....kwwwwk.....',
    '.....kkkkkk.....',
]

QUESTION_MARK = [
    '................',
    '.....kkkkkk.....',
    '....kYYYYYYk....',
    '...kYYkkkkYYk...',
    '...kYYk..kYYk...',
    '....kk...kYYk...',
    '........kYYk....',
    '.......kYYk.....',
    '......kYYk......',
    '......kYYk......',
    '.......kk.......',
    '.......kk.......',
    '......kYYk......',
    '......kYYk......',
    '.......kk.......',
]

# Narrow letters for the two save-form buttons, which must fit 16 pixels.
NARROW_FONT = {
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '##.##', '#...#'],
    'U': ['#..#', '#..#', '#..#', '#..#', '#..#', '#..#', '.##.'],
    'i': ['#', '.', '#', '#', '#', '#', '#'],
    'n': ['....', '....', '#.#.', '##.#', '#..#', '#..#', '#..#'],
    'x': ['...', '...', '#.#', '#.#', '.#.', '#.#', '#.#'],
}


def letters_image(text, colour):
    canvas = Canvas(16, 15)
    width = sum(len(NARROW_FONT[c][0]) for c in text) + len(text) - 1
    pen = (16 - width + 1) // 2
    for c in text:
        glyph = NARROW_FONT[c]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == '#':
                    canvas.put(pen + gx, 4 + gy, colour)
        pen += len(glyph[0]) + 1
    return canvas


def toolbar_strip():
    images = [picture(rows, 16, 15) for rows in
              (NEW_PAGE, OPEN_FOLDER, FLOPPY_DISK, SCISSORS, TWO_PAGES, CLIPBOARD)]
    images += [letters_image('Win', 'n'), letters_image('Unix', 'g')]
    images += [picture(rows, 16, 15) for rows in (PRINTER, QUESTION_MARK)]
    strip = Canvas(16 * len(images), 15)
    for i, image in enumerate(images):
        blit(strip, 16 * i, 0, image)
    return strip


# ---------------------------------------------------------------- icons

# The stone of the ring, cut with a flat table on top and a pointed pavilion.
STONE = [
    '...kkkkkk...',
    '..ksswwssk..',
    '.ksdsddsdsk.',
    'kddddddddddk',
    'kkkkkkkkkkkk',
    '.kdkdkkdkdk.',
    '..kdkkkkdk..',
    '...kdkkdk...',
    '....kddk....',
    '.....kk.....',
]

CLAWS = ['kk..........kk', 'ksk........ksk', '.ksk......ksk.']


def ring_icon(size=32):
    """The ring drawn for a size x size icon; 32 is the pixel art the others are measured by."""
    k = size / 32
    canvas = Canvas(size, size)
    cx, cy = (size - 1) / 2, 21 * k - 0.5
    outer_a, outer_b, inner_a, inner_b = 13.0 * k, 10.0 * k, 8.0 * k, 5.5 * k
    outline = max(1, round(k))

    def in_band(x, y):
        dx, dy = x - cx, y - cy
        inside_outer = (dx / outer_a) ** 2 + (dy / outer_b) ** 2 <= 1.0
        inside_inner = (dx / inner_a) ** 2 + (dy / inner_b) ** 2 <= 1.0
        return inside_outer and not inside_inner

    for y in range(size):
        for x in range(size):
            if not in_band(x, y):
                continue
            edge = any(not in_band(x + ex * outline, y + ey * outline)
                       for ex, ey in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            # Light falls from the top left.
            light = -((x - cx) / outer_a + (y - cy) / outer_b)
            if edge:
                colour = 'k'
            elif light > 0.8:
                colour = 'w'
            elif light > 0.0:
                colour = 's'
            else:
                colour = 'd'
            canvas.put(x, y, colour)
    # The stone sits on the top of the band, held by two claws.
    blit(canvas, round(9 * k), round(7 * k), picture(CLAWS, 14, 3), scale=k)
    blit(canvas, round(10 * k), round(2 * k), picture(STONE, 12, 10), scale=k)
    return canvas


def ring_icon_32():
    return ring_icon(32)


def ring_svg():
    """The ring as a scalable picture: the band as two ellipses shaded from the top left as
    the pixel art is, the claws and the stone as the pixel art's own squares."""
    colours = dict(PALETTE)
    hex_of = lambda letter: '#%02x%02x%02x' % colours[letter]
    squares = []
    for rows, x0, y0 in ((CLAWS, 9, 7), (STONE, 10, 2)):
        for y, row in enumerate(rows):
            x = 0
            while x < len(row):
                letter = row[x]
                run = x
                while run < len(row) and row[run] == letter:
                    run += 1
                if letter != '.':
                    squares.append('<rect x="%d" y="%d" width="%d" height="1" fill="%s"/>'
                                   % (x0 + x, y0 + y, run - x, hex_of(letter)))
                x = run
    cx, cy = 16, 21
    band = ('M %g %g a 13 10 0 1 0 0 20 a 13 10 0 1 0 0 -20 Z '
            'M %g %g a 8 5.5 0 1 1 0 11 a 8 5.5 0 1 1 0 -11 Z') % (cx, cy - 10, cx, cy - 5.5)
    return '\n'.join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">',
        '  <title>Tavix</title>',
        '  <defs>',
        '    <linearGradient id="light" x1="0.15" y1="0.1" x2="0.85" y2="0.9">',
        '      <stop offset="0" stop-color="%s"/>' % hex_of('w'),
        '      <stop offset="0.3" stop-color="%s"/>' % hex_of('s'),
        '      <stop offset="0.5" stop-color="%s"/>' % hex_of('s'),
        '      <stop offset="0.55" stop-color="%s"/>' % hex_of('d'),
        '      <stop offset="1" stop-color="%s"/>' % hex_of('d'),
        '    </linearGradient>',
        '  </defs>',
        '  <path d="%s" fill="url(#light)" fill-rule="evenodd" stroke="%s" stroke-width="1"/>'
        % (band, hex_of('k')),
        '  <g shape-rendering="crispEdges">',
    ] + ['    ' + square for square in squares] + ['  </g>', '</svg>', ''])


RING_16 = [
    '................',
    '.....kkkkkk.....',
    '....kswwssdk....',
    '....kkkkkkkk....',
    '.....kdkkdk.....',
    '...kkskddkskk...',
    '..kwsk.kk.kdsk..',
    '.kwsk......kdsk.',
    '.ksk........kdk.',
    '.ksk........kdk.',
    '.ksk........kdk.',
    '.kdsk......kddk.',
    '..kddkk..kkddk..',
    '...kkddddddkk...',
    '.....kkkkkk.....',
    '................',
]


def document_icon():
    canvas = Canvas(32, 32)
    left, top, right, bottom, fold = 5, 1, 26, 30, 6
    canvas.fill(left, top, right, bottom, 'w')
    canvas.frame(left, top, right, bottom, 'k')
    # The folded corner at the top right.
    for i in range(fold):
        canvas.fill(right - fold + 1 + i, top, right, top + i, '.')
        canvas.put(right - fold + 1 + i, top + i, 'k')
    canvas.fill(right - fold + 1, top + 1, right - fold + 1, top + fold, 'k')
    canvas.fill(right - fold + 1, top + fold, right, top + fold, 'k')
    for i in range(1, fold):
        canvas.fill(right - fold + 2, top + i, right - fold + i, top + i, 's')
    # The red heading, doubled in maroon below-right so that it reads bold.
    draw_text(canvas, 8, 8, 'CGI', 1, 'R', shadow='r')
    draw_text(canvas, 9, 8, 'CGI', 1, 'R')
    for y, length in ((18, 15), (21, 12), (24, 15), (27, 9)):
        canvas.fill(8, y, 8 + length, y, 'd')
    return canvas


# ---------------------------------------------------------------- splash and About banner

def splash():
    canvas = Canvas(385, 297, fill='n')
    # A raised frame around the card and a thin gold rule inside it.
    canvas.frame(0, 0, 384, 296, 'k')
    for inset in (1, 2, 3):
        canvas.bevel(inset, inset, 384 - inset, 296 - inset, 'w' if inset < 3 else 's', 'd')
    canvas.frame(4, 4, 380, 292, 'k')
    canvas.frame(12, 12, 372, 284, 'Y')
    canvas.frame(15, 15, 369, 281, 'o')

    draw_text_centred(canvas, 40, 'Tavix', 10, 'Y', shadow='k', shadow_offset=5)
    canvas.fill(60, 134, 324, 135, 's')
    canvas.fill(60, 136, 324, 136, 'd')
    draw_text_centred(canvas, 156, 'CGI Editor', 4, 'w', shadow='k', shadow_offset=2)
    draw_text_centred(canvas, 206, 'Version 1.2', 2, 's')

    blit(canvas, 36, 206, ring_icon_32(), scale=2)
    blit(canvas, 285, 206, document_icon(), scale=2)
    return canvas


def about_banner():
    canvas = Canvas(241, 23, fill='n')
    text_left = (241 - text_width('Tavix', 3)) // 2
    # Stripes lead the eye to the name from both sides.
    for y, colour in ((6, 't'), (9, 'C'), (12, 't'), (15, 'C')):
        canvas.fill(8, y, text_left - 10, y, colour)
        canvas.fill(text_left + text_width('Tavix', 3) + 9, y, 232, y, colour)
    draw_text(canvas, text_left, 1, 'Tavix', 3, 'Y', shadow='k')
    return canvas


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = [
        ('toolbar.png', toolbar_strip(), True),
        ('mainframe.png', ring_icon_32(), True),
        ('mainframe16.png', picture(RING_16, 16, 16), True),
        ('document.png', document_icon(), True),
        ('splash.png', splash(), False),
        ('about_banner.png', about_banner(), False),
    ]
    for name, canvas, transparent in pictures:
        canvas.write_png(os.path.join(here, name), transparent)
    # The application's icon in the sizes a desktop asks for, and scalable.
    icons = os.path.join(here, 'icons')
    os.makedirs(icons, exist_ok=True)
    picture(RING_16, 16, 16).write_png(os.path.join(icons, 'Tavix-16.png'), True)
    for size in (32, 48, 64, 128, 256):
        ring_icon(size).write_png(os.path.join(icons, 'Tavix-%d.png' % size), True)
    with open(os.path.join(icons, 'Tavix.svg'), 'w', encoding='utf-8') as f:
        f.write(ring_svg())


if __name__ == '__main__':
    main()
