#pragma once
// Looks at the screen the game shows as a player would: every visible widget in the
// order it is drawn, what each draws by itself, the texts drawn and where, and finds
// what lies outside the game area, texts that do not fit their box, and controls,
// clue numbers, cells and pictures hidden under something drawn later. It also
// writes the screen as a PNG.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Rect.h"
#include "graphics/Font.h"

namespace Lumo {
class Image;
class Widget;
class WidgetManager;
} // namespace Lumo

namespace LumoTest {

struct DrawnText {
  std::u16string text;
  Lumo::Rect rect; // in the coordinates of the image it was drawn into
  Lumo::Rect clip;
  const Lumo::Widget* by = nullptr; // the widget drawing it, when drawn by the probe
  int order = -1;                   // the item drawing it
  int imageWidth = 0, imageHeight = 0; // the size of the image it went into
};

// Stands in front of one of the game's fonts: measures and draws with it and tells
// the probe each text it draws.
class ProbeFont : public Lumo::Font {
public:
  ProbeFont(Lumo::Font* real, bool owned);
  ~ProbeFont() override;
  int GetAscent() override { return mReal->GetAscent(); }
  int GetAscentPadding() override { return mReal->GetAscentPadding(); }
  int GetDescent() override { return mReal->GetDescent(); }
  int GetHeight() override { return mReal->GetHeight(); }
  int GetLineSpacingOffset() override { return mReal->GetLineSpacingOffset(); }
  int GetLineSpacing() override { return mReal->GetLineSpacing(); }
  int StringWidth(const std::u16string& text) override { return mReal->StringWidth(text); }
  int CharWidth(char16_t ch) override { return mReal->CharWidth(ch); }
  int CharWidthKerned(char16_t ch, char16_t prev) override { return mReal->CharWidthKerned(ch, prev); }
  void DrawString(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Color& color,
                  const Lumo::Rect& clip) override;
  Lumo::Font* Duplicate() override { return new ProbeFont(mReal->Duplicate(), true); }

  Lumo::Font* mReal;
  bool mOwned;
};

// One widget of the screen as the probe saw it.
struct ScreenItem {
  Lumo::Widget* widget = nullptr;
  Lumo::Rect rect;             // on the screen
  std::vector<Lumo::Widget*> path; // the widget's ancestors, the top-level one first
  bool overlay = false;        // what the widget draws after the whole tree
  int priority = 0;            // of the overlay
  // What the widget draws by itself (not its children): opaque pixels within bounds.
  Lumo::Rect bounds;
  std::vector<uint8_t> mask;
  std::string name;
  bool Opaque(int x, int y) const;
};

// Something on the screen that nothing drawn later may hide.
struct Protected {
  std::string what;
  Lumo::Rect rect;
  int order;                        // it is drawn as part of this item
  const Lumo::Widget* owner = nullptr; // drawn by this widget: its children may not hide it
  bool textOfOwner = false;         // a text drawn by owner itself
};

class LayoutProbe {
public:
  // Puts the probe fonts in front of the game's fonts (after loading).
  void InstallFonts();
  void RemoveFonts();

  // Looks at the screen now: the widgets, their masks and the texts.
  void Look(Lumo::WidgetManager* manager);
  // The screen as drawn, with its overlays, into a PNG.
  bool Save(Lumo::WidgetManager* manager, const std::string& path);

  // Checks of the screen last looked at; each fault found is one line. "screen" names
  // the screen in them.
  std::vector<std::string> Check(const std::string& screen);

  // What the screen holds that must stay in view: extra items named by the caller
  // (clue numbers, cells, panels); added before Check.
  // childrenCount: drawn by a menu under its own children, which may not hide it either.
  void Protect(const std::string& what, const Lumo::Rect& rect, const Lumo::Widget* drawnBy,
               bool childrenCount = false);
  // Widgets that may lie over anything below them (dialogs meant to cover the screen,
  // effects, the chosen tool's outline).
  std::set<const Lumo::Widget*> mIntendedOverlays;
  // Overlay passes meant to lie over everything (a widget and its overlay priority):
  // the cursor of the chosen tool.
  std::set<std::pair<const Lumo::Widget*, int>> mIntendedOverlayPasses;

  std::vector<ScreenItem> mItems;
  std::vector<DrawnText> mScreenTexts;
  std::vector<Protected> mProtected;

  static LayoutProbe* sCurrent;
  // Texts drawn outside the probe's looking: into sprite images, by image.
  std::map<const Lumo::Image*, std::vector<DrawnText>> mImageTexts;
  void Record(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Rect& clip,
              Lumo::Font* font);

private:
  int ItemOf(const Lumo::Widget* w) const;
  bool IsIntended(const ScreenItem& item) const;
  Lumo::Image* mScratch = nullptr;
  const Lumo::Widget* mDrawing = nullptr;
  int mDrawingOrder = -1;
  std::vector<std::unique_ptr<ProbeFont>> mFonts;
  std::vector<Lumo::Font**> mSlots;
  std::vector<Lumo::Font*> mOriginal;
};

std::string Narrow(const std::u16string& text);

} // namespace LumoTest
