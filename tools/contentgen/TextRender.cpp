/*
 * Turns text into pixels with FreeType, either blended straight onto a Canvas or written to disk
 * as an image font: glyph sheets plus a descriptor that says where each character sits. Both ways
 * start from FontFace::Render, which gives a glyph's coverage, its bearings and its advance. The
 * drawing functions walk a pen along a baseline by advance and kerning, while WriteImageFont packs
 * the glyphs into a sheet and writes the same metrics as lists. The faces share one FreeType
 * library, opened on first use.
 */
#include "tools/contentgen/TextRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ContentGen {

namespace {

// The static is initialised once, on the first call. A failed start is remembered as null, and
// FontFace's constructor then gives up before opening a file.
FT_Library SharedLibrary() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
      lib = nullptr;
    return lib;
  }();
  return library;
}

// Each byte becomes one code point, so callers must pass Latin-1: a UTF-8 accented letter would
// come out as two characters. The loop variable is unsigned because a signed char would turn 0xE9
// into a huge code point.
std::u32string Latin1(const std::string& text) {
  std::u32string out;
  for (unsigned char c : text)
    out.push_back(c);
  return out;
}

// The characters every image font covers.
std::u32string FontCharacters() {
  // 95 characters from 32 to 126 and 96 from 160 to 255, so 191 in all; the control codes between
  // the ranges are left out.
  std::u32string chars;
  for (char32_t c = 32; c < 127; ++c)
    chars.push_back(c);
  for (char32_t c = 160; c < 256; ++c)
    chars.push_back(c);
  return chars;
}

// Coverage grown by r pixels in every direction (a round brush).
std::vector<uint8_t> Dilate(const Glyph& g, int r, int pad, int& w, int& h) {
  // The glyph sits at (pad, pad) in the result, so pad must be at least r or the grown rim is cut
  // off.
  w = g.width + 2 * pad;
  h = g.rows + 2 * pad;
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The strongest coverage under the brush wins, rather than a sum, so soft edges stay soft
      // and nothing exceeds 255.
      int best = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          // The extra r rounds the brush out by about half a pixel. With r = 2 the limit is 6: the
          // offset (2,1) gives 5 and is in, (2,2) gives 8 and is out.
          if (dx * dx + dy * dy > r * r + r)
            continue;
          int sx = x - pad + dx, sy = y - pad + dy;
          if (sx >= 0 && sy >= 0 && sx < g.width && sy < g.rows)
            best = std::max(best, int(g.coverage[size_t(sy) * size_t(g.width) + size_t(sx)]));
        }
      out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(best);
    }
  return out;
}

void PutCoverage(Canvas& canvas, int x, int y, const uint8_t* cov, int w, int h, Argb colour) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (uint8_t a = cov[size_t(j) * size_t(w) + size_t(i)])
        canvas.Blend(x + i, y + j, colour, a / 255.0);
}

// A descriptor string literal holding one character.
std::string Quoted(char32_t ch) {
  // An apostrophe would end a single-quoted literal, so it goes in double quotes; a backslash is
  // doubled. Other characters are written as one Latin-1 byte.
  if (ch == '\'')
    return "\"'\"";
  if (ch == '\\')
    return "'\\\\'";
  return std::string("'") + char(ch) + "'";
}

} // namespace

FontFace::FontFace(const std::string& ttfPath, int pixelSize, double widthScale) {
  FT_Library lib = SharedLibrary();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, ttfPath.c_str(), 0, &face) != 0)
    return;
  // Only the width is scaled. It is kept at 1 or more because FreeType takes a zero width to mean
  // "same as the height".
  FT_Set_Pixel_Sizes(face, FT_UInt(std::max(1L, std::lround(pixelSize * widthScale))), FT_UInt(pixelSize));
  mFace = face;
  mAscent = int(face->size->metrics.ascender >> 6);
}

FontFace::~FontFace() {
  if (mFace)
    FT_Done_Face(static_cast<FT_Face>(mFace));
}

Glyph FontFace::Render(char32_t ch) const {
  Glyph g;
  FT_Face face = static_cast<FT_Face>(mFace);
  // The glyph slot belongs to the face and the next load overwrites it, so everything needed is
  // copied out below. A failed load returns the default glyph.
  if (!face || FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
    return g;
  const FT_GlyphSlot slot = face->glyph;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(slot->bitmap.width);
  g.rows = int(slot->bitmap.rows);
  // Advances are in 64ths of a pixel; adding 32 rounds to the nearest, so 610 (9.53 pixels)
  // becomes 10.
  g.advance = int((slot->advance.x + 32) >> 6);
  g.coverage.resize(size_t(g.width) * size_t(g.rows));
  // FreeType's rows are pitch bytes apart, which can be more than the width; the copy is packed
  // with no gaps.
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      g.coverage[size_t(y) * size_t(g.width) + size_t(x)] =
          slot->bitmap.buffer[y * slot->bitmap.pitch + x];
  return g;
}

int FontFace::Kerning(char32_t left, char32_t right) const {
  FT_Face face = static_cast<FT_Face>(mFace);
  if (!face || !FT_HAS_KERNING(face))
    return 0;
  FT_Vector delta{};
  FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                 FT_KERNING_DEFAULT, &delta);
  return int(std::lround(delta.x / 64.0));
}

// Adds up the same advances and kerning as the pen in DrawOutlinedText, so measured and drawn text
// agree. An outline's extra pixels are not counted.
int FontFace::TextWidth(const std::u32string& text) const {
  int w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    w += Render(text[i]).advance;
    if (i + 1 < text.size())
      w += Kerning(text[i], text[i + 1]);
  }
  return w;
}

int TextWidth(const FontFace& face, const std::string& text) { return face.TextWidth(Latin1(text)); }

void DrawOutlinedText(Canvas& canvas, const FontFace& face, int x, int y, const std::string& text,
                      Argb colour, Argb edge, int edgeWidth) {
  const std::u32string chars = Latin1(text);
  // The whole string's edge is drawn before any fill, otherwise a letter's outline would cover
  // part of the letter before it. Without an edge the first pass is skipped.
  for (int pass = edgeWidth > 0 ? 0 : 1; pass < 2; ++pass) {
    int pen = x;
    for (size_t i = 0; i < chars.size(); ++i) {
      Glyph g = face.Render(chars[i]);
      if (pass == 0) {
        int w = 0, h = 0;
        std::vector<uint8_t> grown = Dilate(g, edgeWidth, edgeWidth, w, h);
        // y is the baseline and g.top the glyph's height above it. The grown bitmap has a border
        // of edgeWidth, so it starts that much further up and left.
        PutCoverage(canvas, pen + g.left - edgeWidth, y - g.top - edgeWidth, grown.data(), w, h,
                    edge);
      } else {
        PutCoverage(canvas, pen + g.left, y - g.top, g.coverage.data(), g.width, g.rows, colour);
      }
      pen += g.advance + (i + 1 < chars.size() ? face.Kerning(chars[i], chars[i + 1]) : 0);
    }
  }
}

void DrawText(Canvas& canvas, const FontFace& face, int x, int y, const std::string& text,
              Argb colour) {
  DrawOutlinedText(canvas, face, x, y, text, colour, 0, 0);
}

void DrawTextCentred(Canvas& canvas, const FontFace& face, int cx, int y, const std::string& text,
                     Argb colour, Argb edge, int edgeWidth) {
  DrawOutlinedText(canvas, face, cx - TextWidth(face, text) / 2, y, text, colour, edge, edgeWidth);
}

bool WriteImageFont(const ImageFontStyle& style, const std::string& dir, std::string& error) {
  FontFace face(style.ttf, style.pixelSize);
  if (!face.IsOpen()) {
    error = "cannot open the font face " + style.ttf;
    return false;
  }
  const std::u32string chars = FontCharacters();
  const int pad = style.outline;
  struct Cell {
    char32_t ch;
    Glyph glyph;
    int x = 0, y = 0, w = 0, h = 0;
  };
  std::vector<Cell> cells;
  // Shelf packing into a sheet 512 pixels wide.
  const int sheetWidth = 512;
  // shelf is the height of the tallest cell in the current row. A cell that would pass the right
  // edge starts a new row below it, with one pixel left between neighbours.
  int penX = 0, penY = 0, shelf = 0;
  for (char32_t ch : chars) {
    Cell cell{ch, face.Render(ch)};
    // Blank glyphs such as the space take no room in the sheet but are still stored, since their
    // advance is needed.
    if (cell.glyph.width > 0 && cell.glyph.rows > 0) {
      cell.w = cell.glyph.width + 2 * pad;
      cell.h = cell.glyph.rows + 2 * pad;
      if (penX + cell.w > sheetWidth) {
        penX = 0;
        penY += shelf + 1;
        shelf = 0;
      }
      cell.x = penX;
      cell.y = penY;
      penX += cell.w + 1;
      shelf = std::max(shelf, cell.h);
    }
    cells.push_back(std::move(cell));
  }
  const int sheetHeight = std::max(1, penY + shelf);
  const std::string sheetName = style.sheet.empty() ? style.name : style.sheet;

  // A style that names a sheet draws none and only refers to it. The rectangles still come from
  // the packing above, so that sheet must have been packed the same way.
  if (style.sheet.empty()) {
    // White glyphs: the drawing colour and the layer's multiplier colour them.
    Canvas fill(sheetWidth, sheetHeight, WithAlpha(0xFFFFFF, 0));
    Canvas edge(sheetWidth, sheetHeight, WithAlpha(0xFFFFFF, 0));
    for (const Cell& c : cells) {
      if (!c.w)
        continue;
      for (int y = 0; y < c.glyph.rows; ++y)
        for (int x = 0; x < c.glyph.width; ++x)
          fill.Set(c.x + pad + x, c.y + pad + y,
                   WithAlpha(0xFFFFFF, c.glyph.coverage[size_t(y) * size_t(c.glyph.width) + size_t(x)]));
      // The outline sheet uses the same cells as the fill sheet, so one list of rectangles serves
      // both.
      if (pad) {
        int w = 0, h = 0;
        std::vector<uint8_t> grown = Dilate(c.glyph, pad, pad, w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            edge.Set(c.x + x, c.y + y, WithAlpha(0xFFFFFF, grown[size_t(y) * size_t(w) + size_t(x)]));
      }
    }
    if (!fill.Save(dir + "/" + sheetName + ".png") ||
        (pad && !edge.Save(dir + "/" + sheetName + "_outline.png"))) {
      error = "cannot write the glyph sheets of " + style.name;
      return false;
    }
  }

  // These lists run parallel: entry i of each describes the same character, so none may be
  // skipped.
  std::string chList, rects, offsets, widths;
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    const char* sep = i ? ", " : "";
    chList += sep + Quoted(c.ch);
    rects += sep + ("(" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                    std::to_string(c.w) + "," + std::to_string(c.h) + ")");
    // Offsets run from the ascent line down to the cell, border included: with ascent 20, top 15
    // and pad 2, oy is 3.
    int ox = c.w ? c.glyph.left - pad : 0, oy = c.w ? face.Ascent() - c.glyph.top - pad : 0;
    offsets += sep + ("(" + std::to_string(ox) + "," + std::to_string(oy) + ")");
    widths += sep + std::to_string(c.glyph.advance);
  }
  // Kerning of the letter pairs that have any.
  std::string pairs, amounts;
  for (char32_t a = 'A'; a <= 'z'; ++a)
    for (char32_t b = 'A'; b <= 'z'; ++b) {
      // The range from 'A' to 'z' also holds a few punctuation marks, which are passed over here.
      if (!std::isalpha(int(a)) || !std::isalpha(int(b)))
        continue;
      if (int k = face.Kerning(a, b)) {
        pairs += std::string(pairs.empty() ? "" : ", ") + "'" + char(a) + char(b) + "'";
        amounts += std::string(amounts.empty() ? "" : ", ") + std::to_string(k);
      }
    }

  auto reals = [](const double* v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f, %.3f)", v[0], v[1], v[2], v[3]);
    return std::string(buf);
  };
  const std::string size = std::to_string(style.pixelSize);
  std::string text;
  text += "# " + style.name + ": glyphs rendered by the content generator\n";
  text += "SetDefaultPointSize " + size + ";\n";
  text += "Define Chars (" + chList + ");\n";
  text += "CreateLayer Main;\n";
  text += "LayerSetImage Main '" + sheetName + ".png';\n";
  text += "LayerSetPointSize Main " + size + ";\n";
  text += "LayerSetAscent Main " + std::to_string(face.Ascent()) + ";\n";
  // The offsets come first: the image map takes the font's height from the glyphs'
  // rectangles as they stand, so the descenders count only once they are placed.
  text += "LayerSetCharOffsets Main Chars (" + offsets + ");\n";
  text += "LayerSetImageMap Main Chars (" + rects + ");\n";
  text += "LayerSetCharWidths Main Chars (" + widths + ");\n";
  if (!pairs.empty())
    text += "LayerSetKerningPairs Main (" + pairs + ") (" + amounts + ");\n";
  text += "LayerSetColorMult Main " + reals(style.fill) + ";\n";
  if (style.offsetX || style.offsetY)
    text += "LayerSetOffset Main (" + std::to_string(style.offsetX) + ", " +
            std::to_string(style.offsetY) + ");\n";
  // The outline layer is made from Main once Main is set up, so only its image, colour and order
  // are written.
  if (pad) {
    text += "CreateLayerFrom Outline Main;\n";
    text += "LayerSetImage Outline '" + sheetName + "_outline.png';\n";
    text += "LayerSetColorMult Outline " + reals(style.edge) + ";\n";
    text += "LayerSetBaseOrder Outline -1;\n";
  }
  const std::string path = dir + "/" + style.name + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // The result of fclose counts too, because buffered text may only fail to reach the disk at that
  // point.
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace ContentGen
