/*
 * Each width here leads back to StringWidth, which gives 0, so a font that overrides StringWidth
 * gets the other widths from it.
 */
#include "graphics/Font.h"

#include <algorithm>
#include <climits>

namespace Lumo {

int Font::StringWidth(const std::u16string&) { return 0; }

int Font::CharWidth(char16_t ch) { return StringWidth(std::u16string(1, ch)); }

int Font::CharWidthKerned(char16_t ch, char16_t) { return CharWidth(ch); }

void Font::PrefixWidths(const std::u16string& text, std::vector<int>& widths) {
  widths.assign(text.size() + 1, 0);
  // Summed in 64 bits and clamped only when stored, so long texts cannot overflow.
  long long w = 0;
  char16_t prev = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    w += CharWidthKerned(text[i], prev);
    prev = text[i];
    widths[i + 1] = static_cast<int>(std::clamp<long long>(w, INT_MIN, INT_MAX));
  }
}

void Font::DrawString(Graphics*, int, int, const std::u16string&, const Color&, const Rect&) {}

} // namespace Lumo
