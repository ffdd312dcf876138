#pragma once
// Text from a TrueType face through FreeType: drawn into pictures (logo, labels),
// and packed into the image fonts the game reads (a glyph sheet, an outline sheet
// with the same layout, and the descriptor that maps characters to them).

#include <memory>
#include <string>
#include <vector>

#include "tools/contentgen/Canvas.h"

namespace ContentGen {

struct Glyph {
  int left = 0;    // from the pen to the bitmap's left edge
  int top = 0;     // from the baseline up to the bitmap's top edge
  int width = 0;   // bitmap size
  int rows = 0;
  int advance = 0; // whole pixels
  std::vector<uint8_t> coverage; // width x rows
};

class FontFace {
public:
  // widthScale < 1 narrows the glyphs and keeps their height.
  FontFace(const std::string& ttfPath, int pixelSize, double widthScale = 1.0);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  bool IsOpen() const { return mFace != nullptr; }
  int Ascent() const { return mAscent; }
  Glyph Render(char32_t ch) const;
  int Kerning(char32_t left, char32_t right) const;
  int TextWidth(const std::u32string& text) const;

private:
  void* mFace = nullptr;
  int mAscent = 0;
};

// Latin-1 text drawn with its baseline at y, starting at x.
void DrawText(Canvas& canvas, const FontFace& face, int x, int y, const std::string& text,
              Argb colour);
// The same with a dark edge of the given width around every glyph.
void DrawOutlinedText(Canvas& canvas, const FontFace& face, int x, int y,
                      const std::string& text, Argb colour, Argb edge, int edgeWidth);
// Horizontally centred on cx.
void DrawTextCentred(Canvas& canvas, const FontFace& face, int cx, int y, const std::string& text,
                     Argb colour, Argb edge = 0, int edgeWidth = 0);
int TextWidth(const FontFace& face, const std::string& text);

struct ImageFontStyle {
  std::string name;      // file names in the fonts folder: name.txt, name.png
  std::string ttf;
  int pixelSize = 16;
  int outline = 0;       // pixels of dark edge as a second layer; 0 for none
  double fill[4] = {1, 1, 1, 1};    // colour multiplier of the glyphs
  double edge[4] = {0, 0, 0, 1};    // of the edge
  int offsetX = 0, offsetY = 0;     // whole font moved (pressed buttons)
  std::string sheet;     // shares another font's sheets when set
};

// Writes dir/name.txt and, unless the style borrows another font's sheets,
// dir/name.png (and dir/name_outline.png). Characters 32-126 and 160-255.
bool WriteImageFont(const ImageFontStyle& style, const std::string& dir, std::string& error);

} // namespace ContentGen
