#pragma once
// A system font: GDI text by face name and point size. Drawn with GDI straight onto a
// display image's surface, or rendered into a temporary image that is then drawn.

#include <string>

#include "graphics/Font.h"
#include "platform/win32/WinTypes.h"

namespace Lumo {

class LumoAppBase;

class SysFont : public Font {
public:
  // At 96 dots per inch, character set 0, for the application object.
  SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italics = false,
          bool underline = false);
  // At the screen's vertical resolution, neither bold, italic nor underlined.
  SysFont(LumoAppBase* app, const std::string& faceName, int pointSize, int charSet = 0);
  // A new GDI font from the same description; shadow and simulated bold are not copied.
  SysFont(const SysFont& other);
  ~SysFont() override;

  int StringWidth(const std::u16string& text) override;
  void PrefixWidths(const std::u16string& text, std::vector<int>& widths) override;
  void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                  const Rect& clip) override;
  Font* Duplicate() override;

  HFONT mHFont = nullptr; // owned
  LumoAppBase* mApp = nullptr;
  bool mDrawShadow = false;   // a black copy one pixel right and down, underneath
  bool mSimulateBold = false; // every pass drawn twice, the second one pixel right

private:
  void Init(const std::string& faceName, int pointSize, int dpi, int charSet, bool bold,
            bool italics, bool underline);
  bool DrawOnSurface(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                     const Rect& clip);
  void DrawInMemory(Graphics* g, int x, int y, const std::u16string& text, const Color& color);
};

} // namespace Lumo
