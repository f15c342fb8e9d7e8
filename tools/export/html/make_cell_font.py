# SPDX-License-Identifier: GPL-2.0-or-later
"""Builds a web font (WOFF) from a 256-glyph, 8 x 16 code page 437 bitmap font.

Every lit pixel of a glyph becomes a square of the outline (the lit pixels of a row are
joined into one rectangle), so that the font draws the bitmap exactly at 16 px and stays
sharp at any zoom. With --dots 9 each cell is nine pixels wide, and the line-drawing codes
C0h-DFh repeat their eighth column in the ninth, as the adapter draws them.

The font is read from a PSF1 file (gzip-compressed or not) or from the 4096 bytes of the
glyphs alone (--raw).
"""
import argparse
import gzip
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_PIXEL = 64
ROWS = 16
BASELINE_ROW = 12  # rows above the baseline
EM = ROWS * UNITS_PER_PIXEL

# What the codes 00h-1Fh and 7Fh show as; 80h-FFh as Python's cp437 codec maps them.
LOW_CODES = [
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def unicode_of(code):
    if code < 0x20:
        return LOW_CODES[code]
    if code == 0x7F:
        return 0x2302
    if code < 0x80:
        return code
    return ord(bytes([code]).decode("cp437"))


def read_glyphs(path, raw):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if raw:
        if len(data) != 256 * ROWS:
            sys.exit(f"{path}: {len(data)} bytes, not 4096")
        return data
    if len(data) < 4 + 256 * ROWS or data[0] != 0x36 or data[1] != 0x04 or data[3] != ROWS:
        sys.exit(f"{path}: not a PSF1 font with 16-line glyphs")
    return data[4 : 4 + 256 * ROWS]


def glyph_outline(bitmap, code, dots):
    pen = TTGlyphPen(None)
    for row in range(ROWS):
        bits = bitmap[code * ROWS + row]
        lit = [(bits >> (7 - x)) & 1 for x in range(8)]
        lit.append(lit[7] if dots == 9 and 0xC0 <= code <= 0xDF else 0)
        x = 0
        while x < dots:
            if not lit[x]:
                x += 1
                continue
            end = x
            while end < dots and lit[end]:
                end += 1
            left, right = x * UNITS_PER_PIXEL, end * UNITS_PER_PIXEL
            top = (BASELINE_ROW - row) * UNITS_PER_PIXEL
            bottom = top - UNITS_PER_PIXEL
            # Clockwise, as TrueType fills.
            pen.moveTo((left, bottom))
            pen.lineTo((left, top))
            pen.lineTo((right, top))
            pen.lineTo((right, bottom))
            pen.closePath()
            x = end
    return pen.glyph()


def build(bitmap, dots, family, out):
    names = [".notdef"] + [f"c{code:02X}" for code in range(256)]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {}
    for code in range(256):
        cmap.setdefault(unicode_of(code), f"c{code:02X}")  # 00h and 20h: the space's glyph is 20h's
    cmap[0x0020] = "c20"
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for code in range(256):
        glyphs[f"c{code:02X}"] = glyph_outline(bitmap, code, dots)
    fb.setupGlyf(glyphs)
    advance = dots * UNITS_PER_PIXEL
    # The left side bearing is the outline's left edge, as TrueType renderers place the
    # outline by it.
    glyf = fb.font["glyf"]
    metrics = {}
    for name in names:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (advance, getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    ascent = BASELINE_ROW * UNITS_PER_PIXEL
    descent = EM - ascent
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, fsSelection=0x40,
                achVendID="KLV5", xAvgCharWidth=advance)
    fb.setupPost(isFixedPitch=1)
    # The same glyphs give the same file: no time of making in it.
    fb.updateHead(created=0, modified=0)
    fb.font.recalcTimestamp = False
    fb.font.flavor = "woff"
    fb.save(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("font", help="PSF1 font (.psf or .psf.gz), or 4096 glyph bytes with --raw")
    parser.add_argument("out", help="the WOFF file to write")
    parser.add_argument("--raw", action="store_true", help="the font file holds the glyphs alone")
    parser.add_argument("--dots", type=int, choices=(8, 9), default=9, help="cell width in pixels")
    parser.add_argument("--family", default="klv5 cells", help="the font's family name")
    args = parser.parse_args()
    build(read_glyphs(args.font, args.raw), args.dots, args.family, args.out)


if __name__ == "__main__":
    main()
