#include "graphics/Font.h"

namespace Lumo {

int Font::StringWidth(const std::u16string&) { return 0; }

int Font::CharWidth(char16_t ch) { return StringWidth(std::u16string(1, ch)); }

int Font::CharWidthKerned(char16_t ch, char16_t) { return CharWidth(ch); }

void Font::DrawString(Graphics*, int, int, const std::u16string&, const Color&, const Rect&) {}

} // namespace Lumo
