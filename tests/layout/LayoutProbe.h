#pragma once
// Looks at the screen the game shows as a player would: every visible widget in the
// order it is drawn, what each draws by itself, the texts drawn and where, and finds
// what lies outside the game area, texts that do not fit their box, and controls,
// clue numbers, cells and pictures hidden under something drawn later. It also looks
// at the pixels: every text's ink drawn whole, texts and controls on the opaque
// pixels of what they sit on with a margin, texts against their ground, the screen's
// ground opaque, clue numbers clear of each other and tall enough, thumbnails of one
// size. It writes the screen as a PNG, and a second one with its findings in red.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Point.h"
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
  // The pixels: the text drawn alone and unclipped with its font, placed where it was
  // drawn (ink, alpha over inkRect), and what of it landed through the drawing's clip.
  bool measured = false; // false when drawn scaled or faded
  Lumo::Rect inkRect;
  std::vector<uint8_t> alone, landed;
  Lumo::Color fill;      // the colour inside its glyphs
  int fontHeight = 0;
  int lostRows = 0, lostColumns = 0, lostPixels = 0; // lost within what the probe drew
  Lumo::Rect lostRect;
};

// A clue number drawn from a cell of the numbers image, as the caller names it.
struct DrawnClue {
  std::string what;
  Lumo::Point at;        // where the cell is drawn on the screen
  const Lumo::Image* image = nullptr;
  int column = 0, row = 0;
  int minHeight = 0;     // the smallest digit height readable at this grid size
  const Lumo::Widget* by = nullptr; // the grid drawing it
};

// A finding and where on the screen it lies.
struct Finding {
  std::string text;
  Lumo::Rect where;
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
  std::vector<uint8_t> backing; // the same without its texts: what they are drawn on
  std::vector<uint32_t> colours; // and its colours
  std::string name;
  bool Opaque(int x, int y) const;
  bool Backs(int x, int y) const;
  uint32_t Colour(int x, int y) const;
};

// Something on the screen that nothing drawn later may hide.
struct Protected {
  std::string what;
  Lumo::Rect rect;
  int order;                        // it is drawn as part of this item
  const Lumo::Widget* owner = nullptr; // drawn by this widget: its children may not hide it
  bool textOfOwner = false;         // a text drawn by owner itself
};

// The rules on the pixels, to pick which a walk applies.
enum PixelRule : unsigned {
  kTextWhole = 1,        // every text's ink drawn whole
  kOnSurface = 2,        // texts and controls on what they lie on, 3 px inside it
  kContrast = 4,         // texts against the pixels around them
  kOpaqueGround = 8,     // the screen's ground opaque in every pixel
  kResultBackdrop = 16,  // a result screen on its own set's backdrop (the caller's)
  kClueHeight = 32,      // clue digits tall enough for their grid
  kClueGap = 64,         // clue numbers apart
  kThumbnailSize = 128,  // a list's thumbnails of one size
  kAllPixelRules = 255,
};

class LayoutProbe {
public:
  unsigned mPixelRules = kAllPixelRules;
  // Puts the probe fonts in front of the game's fonts (after loading).
  void InstallFonts();
  void RemoveFonts();

  // Looks at the screen now: the widgets, their masks and the texts.
  void Look(Lumo::WidgetManager* manager);
  // The screen as drawn, with its overlays, into a PNG. It also keeps the screen as
  // drawn and its ground (the same without its texts) for Check.
  bool Save(Lumo::WidgetManager* manager, const std::string& path);
  // The screen last saved with the findings of the last Check outlined in red; false
  // when there were none.
  bool SaveFindings(const std::string& path);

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

  // The picture of the screen looked at last that lies first over the whole of it.
  Lumo::Image* Ground() const;

  std::vector<ScreenItem> mItems;
  std::vector<DrawnText> mScreenTexts;
  std::vector<Protected> mProtected;
  // Clue numbers on the screen, and the puzzle thumbnails of a list, named by the caller.
  std::vector<DrawnClue> mClues;
  std::vector<const Lumo::Widget*> mThumbnails;
  std::vector<Finding> mFindings; // of the last Check
  // Findings the caller made on this screen, reported with the probe's by Check.
  std::vector<Finding> mNoted;

  static LayoutProbe* sCurrent;
  // Texts drawn outside the probe's looking: into sprite images, by image.
  std::map<const Lumo::Image*, std::vector<DrawnText>> mImageTexts;
  std::map<const Lumo::Image*, std::vector<uint32_t>> mImageBlanks; // each before its first text
  void Record(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Color& color,
              const Lumo::Rect& clip, Lumo::Font* font);
  // While set, texts are not drawn onto the screen (into sprite images they are).
  static bool sHideTexts;

private:
  int ItemOf(const Lumo::Widget* w) const;
  bool IsIntended(const ScreenItem& item) const;
  const std::vector<DrawnText>* TextsOf(const ScreenItem& item) const;
  int GroundItem() const;
  static bool WritePng(const std::vector<uint32_t>& pixels, const std::string& path);
  void CheckPixels(const std::function<void(const std::string&, const Lumo::Rect&)>& fault);
  void Measure(DrawnText& t, Lumo::Graphics* g, int x, int y, const Lumo::Color& color, const Lumo::Rect& clip,
               Lumo::Font* font);
  Lumo::Image* mScratch = nullptr;
  Lumo::Image* mInk = nullptr; // a screen-sized image texts are drawn into alone
  Lumo::Rect mRegion;          // what the probe draws of the widget it looks at
  std::vector<uint32_t> mFrame, mGround, mScreenGround;
  std::set<const Lumo::Widget*> mTextSprites; // sprites showing texts drawn into them
  const Lumo::Widget* mDrawing = nullptr;
  int mDrawingOrder = -1;
  std::vector<std::unique_ptr<ProbeFont>> mFonts;
  std::vector<Lumo::Font**> mSlots;
  std::vector<Lumo::Font*> mOriginal;
};

std::string Narrow(const std::u16string& text);

} // namespace LumoTest
