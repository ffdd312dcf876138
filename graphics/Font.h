#pragma once
// The abstract font: metrics, widths with kerning, and drawing a string at a baseline
// through a drawing context. ImageFont and SysFont are the two kinds.

#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Rect.h"

namespace Lumo {

class Graphics;

class Font {
public:
  Font() = default;
  Font(const Font& other) = default;
  Font& operator=(const Font&) = delete;
  virtual ~Font() = default;

  virtual int GetAscent() { return mAscent; }
  virtual int GetAscentPadding() { return mAscentPadding; }
  virtual int GetDescent() { return mHeight - mAscent; }
  virtual int GetHeight() { return mHeight; }
  virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
  virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }
  virtual int StringWidth(const std::u16string& text);
  virtual int CharWidth(char16_t ch);
  virtual int CharWidthKerned(char16_t ch, char16_t prev);
  // The width of every prefix of text in one pass: widths[i] is StringWidth of its
  // first i characters (text.size() + 1 entries). Here the sum of the kerned character
  // widths; a font whose string width is not that sum measures its own way.
  virtual void PrefixWidths(const std::u16string& text, std::vector<int>& widths);
  // Draws text with its baseline at y.
  virtual void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                          const Rect& clip);
  // A new heap copy of the concrete font; the caller owns it.
  virtual Font* Duplicate() = 0;

  int mAscent = 0;
  int mAscentPadding = 0;
  int mHeight = 0;
  int mLineSpacingOffset = 0;
};

} // namespace Lumo
