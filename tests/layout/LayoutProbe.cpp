#include "LayoutProbe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cxxabi.h>
#include <typeinfo>

#include "game/content/DynamicWidget.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Sparkle.h"
#include "game/content/TrailWidget.h"
#include "game/play/SmallGrid.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/DialogMenu.h"
#include "game/screens/IrisTransition.h"
#include "game/screens/Menu.h"
#include "game/screens/PuzzleSelectButton.h"
#include "graphics/Graphics.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/EditWidget.h"
#include "widgets/Slider.h"
#include "widgets/WidgetManager.h"

namespace LumoTest {

namespace {

constexpr int kWidth = 800, kHeight = 600;
// A pixel counts as drawn from this alpha on; a few such pixels over a control are
// an edge touching it, more hide it.
constexpr uint32_t kOpaque = 96;
constexpr int kHiddenPixels = 12;

std::string TypeName(const Lumo::Widget* w) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(*w).name();
  std::free(name);
  if (out.rfind("Lumo::", 0) == 0)
    out = out.substr(6);
  return out;
}

std::string RectText(const Lumo::Rect& r) {
  return "(" + std::to_string(r.mX) + "," + std::to_string(r.mY) + " " + std::to_string(r.mWidth) + "x" +
         std::to_string(r.mHeight) + ")";
}

bool Inside(const Lumo::Rect& inner, const Lumo::Rect& outer) {
  return inner.mX >= outer.mX && inner.mY >= outer.mY && inner.mX + inner.mWidth <= outer.mX + outer.mWidth &&
         inner.mY + inner.mHeight <= outer.mY + outer.mHeight;
}

bool Meets(const Lumo::Rect& a, const Lumo::Rect& b) {
  return a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight && b.mY < a.mY + a.mHeight;
}

Lumo::Rect Cut(const Lumo::Rect& a, const Lumo::Rect& b) {
  const int x1 = std::max(a.mX, b.mX), y1 = std::max(a.mY, b.mY);
  const int x2 = std::min(a.mX + a.mWidth, b.mX + b.mWidth), y2 = std::min(a.mY + a.mHeight, b.mY + b.mHeight);
  return x2 > x1 && y2 > y1 ? Lumo::Rect(x1, y1, x2 - x1, y2 - y1) : Lumo::Rect(0, 0, 0, 0);
}

// Controls a player uses: buttons, check boxes, sliders, edit fields, links, coins.
bool IsControl(Lumo::Widget* w) {
  if (dynamic_cast<Lumo::SmallGrid*>(w))
    return false; // a thumbnail picture
  return dynamic_cast<Lumo::ButtonWidget*>(w) || dynamic_cast<Lumo::Checkbox*>(w) ||
         dynamic_cast<Lumo::Slider*>(w) || dynamic_cast<Lumo::EditWidget*>(w);
}

std::u16string LabelOf(Lumo::Widget* w) {
  if (auto* b = dynamic_cast<Lumo::ButtonWidget*>(w))
    return b->mLabel;
  return u"";
}

// The image a widget shows, if it shows one of its own (sprites, popups).
const Lumo::Image* ImageOf(Lumo::Widget* w) {
  if (auto* p = dynamic_cast<Lumo::PassiveWidget*>(w))
    return p->mImage;
  if (auto* m = dynamic_cast<Lumo::Menu*>(w))
    return m->mComponentImage;
  return nullptr;
}

const Lumo::Widget* TopOf(const ScreenItem& item) { return item.path.empty() ? item.widget : item.path[0]; }

bool IsScreen(const Lumo::Image* image) { return image->mWidth == kWidth && image->mHeight == kHeight; }

// Relative luminance of an sRGB colour, and the contrast ratio of two, as the web's
// accessibility guidelines define them.
double Luminance(int r, int g, int b) {
  auto channel = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double Luminance(uint32_t argb) { return Luminance(int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)); }
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// A boolean picture over a rectangle of the screen (or of an image).
struct Mask {
  Lumo::Rect rect;
  std::vector<uint8_t> on;
  bool At(int x, int y) const {
    return x >= rect.mX && y >= rect.mY && x < rect.mX + rect.mWidth && y < rect.mY + rect.mHeight &&
           on[size_t((y - rect.mY) * rect.mWidth + (x - rect.mX))] != 0;
  }
  // Every pixel within reach (a square of side 2 * reach + 1) of one that is on.
  Mask Grown(int reach) const {
    Mask out;
    out.rect = Lumo::Rect(rect.mX - reach, rect.mY - reach, rect.mWidth + 2 * reach, rect.mHeight + 2 * reach);
    const int w = out.rect.mWidth, h = out.rect.mHeight;
    std::vector<uint8_t> rows(size_t(w * h), 0);
    for (int y = 0; y < rect.mHeight; ++y)
      for (int x = 0; x < rect.mWidth; ++x)
        if (on[size_t(y * rect.mWidth + x)])
          for (int d = 0; d <= 2 * reach; ++d)
            rows[size_t((y + reach) * w + x + d)] = 1;
    out.on.assign(size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[size_t(y * w + x)])
          for (int d = -reach; d <= reach; ++d)
            if (y + d >= 0 && y + d < h)
              out.on[size_t((y + d) * w + x)] = 1;
    return out;
  }
  template <typename F>
  void ForEach(F&& f) const {
    for (int y = 0; y < rect.mHeight; ++y)
      for (int x = 0; x < rect.mWidth; ++x)
        if (on[size_t(y * rect.mWidth + x)])
          f(rect.mX + x, rect.mY + y);
  }
  int Count() const { return int(std::count(on.begin(), on.end(), uint8_t(1))); }
};

Mask MaskOf(const Lumo::Rect& rect, const std::vector<uint8_t>& alpha) {
  Mask m;
  m.rect = rect;
  m.on.resize(alpha.size());
  for (size_t i = 0; i < alpha.size(); ++i)
    m.on[i] = alpha[i] >= kOpaque;
  return m;
}
Mask Moved(Mask m, int dx, int dy) {
  m.rect.mX += dx;
  m.rect.mY += dy;
  return m;
}

// The surface a thing is drawn on: the opaque pixels reached from a seed by steps
// between like colours (a paper, not the frame around it), within a window.
template <typename ColourAt>
Mask Surface(const Lumo::Rect& window, int seedX, int seedY, ColourAt&& colourAt) {
  constexpr int kStep = 40;
  Mask m;
  m.rect = window;
  m.on.assign(size_t(window.mWidth * window.mHeight), 0);
  auto like = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > kStep)
        return false;
    return true;
  };
  std::vector<std::pair<int, int>> todo;
  auto visit = [&](int x, int y, uint32_t from, bool seed) {
    if (x < window.mX || y < window.mY || x >= window.mX + window.mWidth || y >= window.mY + window.mHeight ||
        m.At(x, y))
      return;
    const uint32_t c = colourAt(x, y);
    if ((c >> 24) < kOpaque || (!seed && !like(c, from)))
      return;
    m.on[size_t((y - window.mY) * window.mWidth + (x - window.mX))] = 1;
    todo.push_back({x, y});
  };
  visit(seedX, seedY, 0, true);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    const uint32_t c = colourAt(x, y);
    visit(x + 1, y, c, false);
    visit(x - 1, y, c, false);
    visit(x, y + 1, c, false);
    visit(x, y - 1, c, false);
  }
  return m;
}

// Grows a rectangle to hold a point.
void Extend(Lumo::Rect& r, int x, int y) {
  if (r.mWidth <= 0) {
    r = Lumo::Rect(x, y, 1, 1);
    return;
  }
  const int x1 = std::min(r.mX, x), y1 = std::min(r.mY, y);
  const int x2 = std::max(r.mX + r.mWidth, x + 1), y2 = std::max(r.mY + r.mHeight, y + 1);
  r = Lumo::Rect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text)
    out += c == u'\n' ? std::string("\\n") : c < 128 ? std::string(1, char(c)) : std::string("?");
  return out;
}

LayoutProbe* LayoutProbe::sCurrent = nullptr;
bool LayoutProbe::sHideTexts = false;

ProbeFont::ProbeFont(Lumo::Font* real, bool owned) : mReal(real), mOwned(owned) {
  mAscent = real->mAscent;
  mAscentPadding = real->mAscentPadding;
  mHeight = real->mHeight;
  mLineSpacingOffset = real->mLineSpacingOffset;
}

ProbeFont::~ProbeFont() {
  if (mOwned)
    delete mReal;
}

void ProbeFont::DrawString(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Color& color,
                           const Lumo::Rect& clip) {
  if (LayoutProbe::sCurrent)
    LayoutProbe::sCurrent->Record(g, x, y, text, color, clip, mReal);
  if (LayoutProbe::sHideTexts && g->mDestImage && IsScreen(g->mDestImage))
    return;
  mReal->DrawString(g, x, y, text, color, clip);
}

void LayoutProbe::InstallFonts() {
  sCurrent = this;
  Lumo::Font** slots[] = {&Lumo::FONT_LARGE,      &Lumo::FONT_MEDIUM_DARK,      &Lumo::FONT_MEDIUM_LIGHT,
                          &Lumo::FONT_MEDIUM_LIGHT_DOWN, &Lumo::FONT_MEDIUM_LIGHT_OVER, &Lumo::FONT_SMALL};
  for (Lumo::Font** slot : slots) {
    if (!*slot)
      continue;
    mSlots.push_back(slot);
    mOriginal.push_back(*slot);
    mFonts.push_back(std::make_unique<ProbeFont>(*slot, false));
    *slot = mFonts.back().get();
  }
}

void LayoutProbe::RemoveFonts() {
  for (size_t i = 0; i < mSlots.size(); ++i)
    *mSlots[i] = mOriginal[i];
  mSlots.clear();
  mOriginal.clear();
  if (sCurrent == this)
    sCurrent = nullptr;
  delete mScratch;
  mScratch = nullptr;
  delete mInk;
  mInk = nullptr;
}

void LayoutProbe::Record(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Color& color,
                         const Lumo::Rect& clip, Lumo::Font* font) {
  if (text.empty())
    return;
  DrawnText t;
  t.text = text;
  const int left = x + int(g->mTransX), base = y + int(g->mTransY);
  t.rect = Lumo::Rect(left, base - font->GetAscent(), font->StringWidth(text), font->GetHeight());
  t.clip = clip;
  if (mScratch && g->mDestImage == mScratch) {
    t.by = mDrawing;
    t.order = mDrawingOrder;
    Measure(t, g, x, y, color, clip, font);
    mScreenTexts.push_back(std::move(t));
  } else if (g->mDestImage && !IsScreen(g->mDestImage)) {
    // Whole screens drawn into pictures (snapshots) are not sprites of text.
    auto& texts = mImageTexts[g->mDestImage];
    t.imageWidth = g->mDestImage->mWidth;
    t.imageHeight = g->mDestImage->mHeight;
    // A new image where an old one was starts afresh.
    if (!texts.empty() && (texts.back().imageWidth != t.imageWidth || texts.back().imageHeight != t.imageHeight))
      texts.clear();
    // The image before its first text: what its texts lie on.
    if (texts.empty()) {
      auto* memory = dynamic_cast<Lumo::MemoryImage*>(g->mDestImage);
      const uint32_t* bits = memory ? memory->GetBits() : nullptr;
      auto& blank = mImageBlanks[g->mDestImage];
      if (bits)
        blank.assign(bits, bits + size_t(t.imageWidth * t.imageHeight));
      else
        blank.assign(size_t(t.imageWidth * t.imageHeight), 0u);
    }
    Measure(t, g, x, y, color, clip, font);
    texts.push_back(std::move(t));
  }
}

// Draws the text alone with its font where nothing clips it, and again through the
// drawing's own state into a clean image, and keeps both inks and the colour of its
// glyphs; into an image it also keeps what lies there before the text.
void LayoutProbe::Measure(DrawnText& t, Lumo::Graphics* g, int x, int y, const Lumo::Color& color,
                          const Lumo::Rect& clip, Lumo::Font* font) {
  t.fontHeight = font->GetHeight();
  Lumo::Image* dest = g->mDestImage;
  if (g->mScaleX != 1 || g->mScaleY != 1 || color.mAlpha < 255 || !dest)
    return;
  const int pad = std::max(8, font->GetHeight());
  const int w = font->StringWidth(t.text) + 2 * pad, h = font->GetHeight() + 2 * pad;
  Lumo::MemoryImage alone;
  alone.Create(w, h);
  {
    Lumo::Graphics ga(&alone);
    font->DrawString(&ga, pad, pad + font->GetAscent(), t.text, color, Lumo::Rect(0, 0, w, h));
  }
  const uint32_t* a = alone.GetBits();
  int x1 = w, y1 = h, x2 = -1, y2 = -1;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      if (a[py * w + px] >> 24) {
        x1 = std::min(x1, px);
        x2 = std::max(x2, px);
        y1 = std::min(y1, py);
        y2 = std::max(y2, py);
      }
  if (x2 < 0)
    return;
  const int dx = int(g->mTransX) + x - pad, dy = int(g->mTransY) + y - font->GetAscent() - pad;
  t.inkRect = Lumo::Rect(x1 + dx, y1 + dy, x2 - x1 + 1, y2 - y1 + 1);
  const int iw = t.inkRect.mWidth, ih = t.inkRect.mHeight;
  t.alone.assign(size_t(iw * ih), 0);
  // The colour of the glyphs' fill: the text's own colour where its opaque pixels
  // have it (an outline around them has another), else their commonest colour.
  std::map<uint32_t, int> colours;
  int opaque = 0, ofColour = 0;
  for (int py = 0; py < ih; ++py)
    for (int px = 0; px < iw; ++px) {
      const uint32_t c = a[(y1 + py) * w + x1 + px];
      t.alone[size_t(py * iw + px)] = uint8_t(c >> 24);
      if ((c >> 24) != 255)
        continue;
      ++opaque;
      ++colours[c];
      ofColour += std::abs(int(c >> 16 & 255) - color.mRed) <= 24 && std::abs(int(c >> 8 & 255) - color.mGreen) <= 24 &&
                  std::abs(int(c & 255) - color.mBlue) <= 24;
    }
  if (opaque == 0)
    return;
  if (ofColour * 10 >= opaque) {
    t.fill = Lumo::Color(color.mRed, color.mGreen, color.mBlue);
  } else {
    const uint32_t c = std::max_element(colours.begin(), colours.end(), [](const auto& p, const auto& q) {
                         return p.second < q.second;
                       })->first;
    t.fill = Lumo::Color(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255));
  }

  // What lands through the drawing's clip.
  const Lumo::Rect inDest = Cut(t.inkRect, Lumo::Rect(0, 0, dest->mWidth, dest->mHeight));
  std::unique_ptr<Lumo::MemoryImage> own;
  Lumo::MemoryImage* ink = nullptr;
  if (IsScreen(dest)) {
    if (!mInk) {
      auto* image = new Lumo::MemoryImage();
      image->Create(kWidth, kHeight);
      mInk = image;
    }
    ink = static_cast<Lumo::MemoryImage*>(mInk);
  } else {
    own = std::make_unique<Lumo::MemoryImage>();
    own->Create(dest->mWidth, dest->mHeight);
    ink = own.get();
  }
  uint32_t* bits = ink->GetBits();
  const int stride = ink->mWidth;
  auto clear = [&] {
    for (int py = inDest.mY; py < inDest.mY + inDest.mHeight; ++py)
      std::fill(bits + py * stride + inDest.mX, bits + py * stride + inDest.mX + inDest.mWidth, 0u);
  };
  clear();
  {
    Lumo::Graphics gi(*g);
    gi.mDestImage = ink;
    font->DrawString(&gi, x, y, t.text, color, clip);
  }
  t.landed.assign(t.alone.size(), 0);
  for (int py = inDest.mY; py < inDest.mY + inDest.mHeight; ++py)
    for (int px = inDest.mX; px < inDest.mX + inDest.mWidth; ++px)
      t.landed[size_t((py - t.inkRect.mY) * iw + (px - t.inkRect.mX))] = uint8_t(bits[py * stride + px] >> 24);
  clear();

  // Ink lost: on the screen only what the probe drew of the widget counts (the rest
  // is outside the game area or its reach); an image's own edges count.
  const Lumo::Rect counted = IsScreen(dest) ? mRegion : Lumo::Rect(INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX);
  std::vector<uint8_t> rowLost(size_t(ih), 0), rowKept(size_t(ih), 0), colLost(size_t(iw), 0),
      colKept(size_t(iw), 0);
  for (int py = 0; py < ih; ++py)
    for (int px = 0; px < iw; ++px) {
      const size_t i = size_t(py * iw + px);
      if (t.alone[i] < kOpaque)
        continue;
      const int sx = t.inkRect.mX + px, sy = t.inkRect.mY + py;
      if (t.landed[i] >= kOpaque) {
        rowKept[size_t(py)] = colKept[size_t(px)] = 1;
      } else if (Inside(Lumo::Rect(sx, sy, 1, 1), counted)) {
        rowLost[size_t(py)] = colLost[size_t(px)] = 1;
        ++t.lostPixels;
        Extend(t.lostRect, sx, sy);
      }
    }
  for (int py = 0; py < ih; ++py)
    t.lostRows += rowLost[size_t(py)] && !rowKept[size_t(py)];
  for (int px = 0; px < iw; ++px)
    t.lostColumns += colLost[size_t(px)] && !colKept[size_t(px)];

  t.measured = true;
}

bool ScreenItem::Opaque(int x, int y) const {
  if (x < bounds.mX || y < bounds.mY || x >= bounds.mX + bounds.mWidth || y >= bounds.mY + bounds.mHeight)
    return false;
  return mask[size_t((y - bounds.mY) * bounds.mWidth + (x - bounds.mX))] != 0;
}

uint32_t ScreenItem::Colour(int x, int y) const {
  if (x < bounds.mX || y < bounds.mY || x >= bounds.mX + bounds.mWidth || y >= bounds.mY + bounds.mHeight)
    return 0;
  return colours[size_t((y - bounds.mY) * bounds.mWidth + (x - bounds.mX))];
}

bool ScreenItem::Backs(int x, int y) const {
  if (x < bounds.mX || y < bounds.mY || x >= bounds.mX + bounds.mWidth || y >= bounds.mY + bounds.mHeight)
    return false;
  return backing[size_t((y - bounds.mY) * bounds.mWidth + (x - bounds.mX))] != 0;
}

void LayoutProbe::Look(Lumo::WidgetManager* manager) {
  mItems.clear();
  mScreenTexts.clear();
  mProtected.clear();
  mClues.clear();
  mThumbnails.clear();
  mNoted.clear();
  mIntendedOverlays.clear();
  if (!mScratch) {
    auto* image = new Lumo::MemoryImage();
    image->Create(kWidth, kHeight);
    mScratch = image;
  }
  auto* scratch = static_cast<Lumo::MemoryImage*>(mScratch);
  manager->mOverlays.clear();
  manager->mLowestOverlayPriority = INT_MAX;

  // What a widget draws goes into the scratch image, clipped to its rectangle and a
  // margin around it (the grid draws its clues beside itself); only that part is
  // cleared and read, so small widgets cost little.
  auto capture = [&](ScreenItem& item, const std::function<void(Lumo::Graphics&)>& draw) {
    constexpr int kReach = 220;
    const Lumo::Rect region =
        Cut(Lumo::Rect(item.rect.mX - kReach, item.rect.mY - kReach, item.rect.mWidth + 2 * kReach,
                       item.rect.mHeight + 2 * kReach),
            Lumo::Rect(0, 0, kWidth, kHeight));
    uint32_t* bits = scratch->GetBits();
    for (int y = region.mY; y < region.mY + region.mHeight; ++y)
      std::fill(bits + y * kWidth + region.mX, bits + y * kWidth + region.mX + region.mWidth, 0u);
    // Drawn without its texts first: what they lie on. Their ink, drawn alone through
    // the same clip, then goes into the widget's mask.
    const size_t textsBefore = mScreenTexts.size();
    {
      Lumo::Graphics g(scratch);
      g.ClipRect(region.mX, region.mY, region.mWidth, region.mHeight);
      g.Translate(item.rect.mX, item.rect.mY);
      mDrawing = item.widget;
      mDrawingOrder = int(mItems.size());
      mRegion = region;
      sHideTexts = true;
      draw(g);
      sHideTexts = false;
      mDrawing = nullptr;
      mDrawingOrder = -1;
    }
    scratch->mBitsChanged = true;
    std::vector<uint32_t> backing(size_t(region.mWidth * region.mHeight));
    for (int y = region.mY; y < region.mY + region.mHeight; ++y)
      std::copy(bits + y * kWidth + region.mX, bits + y * kWidth + region.mX + region.mWidth,
                backing.begin() + (y - region.mY) * region.mWidth);
    for (size_t i = textsBefore; i < mScreenTexts.size(); ++i) {
      const DrawnText& t = mScreenTexts[i];
      const Lumo::Rect r = Cut(t.inkRect, region);
      for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        for (int x = r.mX; x < r.mX + r.mWidth; ++x)
          if (t.landed[size_t((y - t.inkRect.mY) * t.inkRect.mWidth + (x - t.inkRect.mX))] >= kOpaque)
            bits[y * kWidth + x] |= 0xFF000000u;
    }
    int x1 = kWidth, y1 = kHeight, x2 = -1, y2 = -1;
    for (int y = region.mY; y < region.mY + region.mHeight; ++y)
      for (int x = region.mX; x < region.mX + region.mWidth; ++x)
        if ((bits[y * kWidth + x] >> 24) >= kOpaque) {
          x1 = std::min(x1, x);
          x2 = std::max(x2, x);
          y1 = std::min(y1, y);
          y2 = std::max(y2, y);
        }
    if (x2 < 0)
      return;
    item.bounds = Lumo::Rect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    item.mask.assign(size_t(item.bounds.mWidth * item.bounds.mHeight), 0);
    item.backing.assign(item.mask.size(), 0);
    item.colours.assign(item.mask.size(), 0);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const size_t i = size_t((y - y1) * item.bounds.mWidth + (x - x1));
        item.mask[i] = (bits[y * kWidth + x] >> 24) >= kOpaque;
        item.colours[i] = backing[size_t((y - region.mY) * region.mWidth + (x - region.mX))];
        item.backing[i] = (item.colours[i] >> 24) >= kOpaque;
      }
  };

  struct Queued {
    Lumo::Widget* widget;
    int priority;
    std::vector<Lumo::Widget*> path;
  };
  std::vector<Queued> overlays;
  std::function<void(Lumo::Widget*, int, int, std::vector<Lumo::Widget*>&)> walk =
      [&](Lumo::Widget* w, int x, int y, std::vector<Lumo::Widget*>& path) {
        ScreenItem item;
        item.widget = w;
        item.rect = Lumo::Rect(x, y, w->mWidth, w->mHeight);
        item.path = path;
        item.name = TypeName(w);
        const std::u16string label = LabelOf(w);
        if (!label.empty())
          item.name += " \"" + Narrow(label) + "\"";
        const size_t queuedBefore = manager->mOverlays.size();
        capture(item, [&](Lumo::Graphics& g) {
          g.PushState();
          w->Draw(&g);
          g.PopState();
        });
        for (size_t i = queuedBefore; i < manager->mOverlays.size(); ++i)
          if (manager->mOverlays[i].mWidget)
            overlays.push_back({manager->mOverlays[i].mWidget, manager->mOverlays[i].mPriority, path});
        mItems.push_back(std::move(item));
        path.push_back(w);
        for (Lumo::Widget* child : w->mWidgets)
          if (child->mVisible)
            walk(child, x + child->mX, y + child->mY, path);
        path.pop_back();
      };
  for (Lumo::Widget* w : manager->mWidgets) {
    if (!w->mVisible)
      continue;
    std::vector<Lumo::Widget*> path;
    walk(w, w->mX - manager->mScreenRect.mX, w->mY - manager->mScreenRect.mY, path);
  }
  std::stable_sort(overlays.begin(), overlays.end(),
                   [](const Queued& a, const Queued& b) { return a.priority < b.priority; });
  for (const Queued& q : overlays) {
    ScreenItem item;
    item.widget = q.widget;
    const Lumo::Point p = q.widget->GetAbsPos();
    item.rect = Lumo::Rect(p.mX, p.mY, q.widget->mWidth, q.widget->mHeight);
    item.path = q.path;
    item.overlay = true;
    item.priority = q.priority;
    item.name = TypeName(q.widget) + " overlay " + std::to_string(q.priority);
    capture(item, [&](Lumo::Graphics& g) { q.widget->DrawQueuedOverlay(&g, q.priority); });
    mItems.push_back(std::move(item));
  }
  manager->mOverlays.clear();
  manager->mLowestOverlayPriority = INT_MAX;
  mTextSprites.clear();
  for (const ScreenItem& item : mItems)
    if (!item.overlay && TextsOf(item))
      mTextSprites.insert(item.widget);
}

const std::vector<DrawnText>* LayoutProbe::TextsOf(const ScreenItem& item) const {
  const Lumo::Image* image = ImageOf(item.widget);
  auto found = image ? mImageTexts.find(image) : mImageTexts.end();
  if (found == mImageTexts.end() || found->second.empty() || found->second[0].imageWidth != image->mWidth ||
      found->second[0].imageHeight != image->mHeight)
    return nullptr;
  return &found->second;
}

bool LayoutProbe::Save(Lumo::WidgetManager* manager, const std::string& path) {
  // The screen as drawn, then its grounds: the same without the texts drawn on it, and
  // also without the sprites texts were drawn into (what lies under those sprites).
  auto compose = [&](std::vector<uint32_t>& out) {
    Lumo::MemoryImage image;
    image.Create(kWidth, kHeight);
    image.SetImageMode(false, false);
    {
      Lumo::Graphics g(&image);
      g.SetColor(Lumo::Color(0, 0, 0));
      g.FillRect(0, 0, kWidth, kHeight);
      LayoutProbe* current = sCurrent;
      sCurrent = nullptr; // the picture's texts are not the screen's
      manager->mOverlays.clear();
      manager->mLowestOverlayPriority = INT_MAX;
      Lumo::Graphics* previous = manager->mCurrentGraphics;
      manager->mCurrentGraphics = &g;
      Lumo::ModalFlags flags;
      manager->InitModalFlags(flags);
      for (Lumo::Widget* w : manager->mWidgets) {
        if (w == manager->mBaseModalWidget)
          flags.mReachedModal = true;
        if (!w->mVisible)
          continue;
        Lumo::Graphics copy(g);
        copy.Translate(w->mX, w->mY);
        w->DrawAll(flags, &copy);
      }
      manager->FlushOverlays(INT_MAX);
      manager->mCurrentGraphics = previous;
      manager->mOverlays.clear();
      manager->mLowestOverlayPriority = INT_MAX;
      sCurrent = current;
    }
    const uint32_t* bits = image.GetBits();
    out.assign(bits, bits + kWidth * kHeight);
    for (uint32_t& p : out)
      p |= 0xFF000000u;
  };
  compose(mFrame);
  // The screen's texts lie on everything drawn under them, sprites with texts of their
  // own included (a popup's buttons are the popup's children and go with it).
  sHideTexts = true;
  compose(mScreenGround);
  sHideTexts = false;
  std::vector<Lumo::Widget*> hidden;
  for (const Lumo::Widget* w : mTextSprites)
    if (w->mVisible) {
      auto* sprite = const_cast<Lumo::Widget*>(w);
      sprite->mVisible = false;
      hidden.push_back(sprite);
    }
  sHideTexts = true;
  compose(mGround);
  sHideTexts = false;
  for (Lumo::Widget* w : hidden)
    w->mVisible = true;
  return WritePng(mFrame, path);
}

bool LayoutProbe::WritePng(const std::vector<uint32_t>& pixels, const std::string& path) {
  Lumo::ImageLib::Image file;
  file.mWidth = kWidth;
  file.mHeight = kHeight;
  file.mBits = new uint32_t[size_t(kWidth * kHeight)];
  std::copy(pixels.begin(), pixels.end(), file.mBits);
  return Lumo::ImageLib::SavePNG(path, &file);
}

bool LayoutProbe::SaveFindings(const std::string& path) {
  if (mFindings.empty() || mFrame.size() != size_t(kWidth * kHeight))
    return false;
  std::vector<uint32_t> out = mFrame;
  auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
      out[size_t(y * kWidth + x)] = 0xFFFF0000u;
  };
  for (const Finding& f : mFindings) {
    if (f.where.mWidth <= 0 || f.where.mHeight <= 0)
      continue;
    // Two pixels of red around what was found, a pixel clear of it.
    const int x1 = f.where.mX - 3, y1 = f.where.mY - 3;
    const int x2 = f.where.mX + f.where.mWidth + 2, y2 = f.where.mY + f.where.mHeight + 2;
    for (int d = 0; d < 2; ++d) {
      for (int x = x1 - d; x <= x2 + d; ++x) {
        put(x, y1 - d);
        put(x, y2 + d);
      }
      for (int y = y1 - d; y <= y2 + d; ++y) {
        put(x1 - d, y);
        put(x2 + d, y);
      }
    }
  }
  return WritePng(out, path);
}

void LayoutProbe::Protect(const std::string& what, const Lumo::Rect& rect, const Lumo::Widget* drawnBy,
                          bool childrenCount) {
  mProtected.push_back({what, rect, ItemOf(drawnBy), drawnBy, childrenCount});
}

int LayoutProbe::ItemOf(const Lumo::Widget* w) const {
  for (size_t i = 0; i < mItems.size(); ++i)
    if (mItems[i].widget == w && !mItems[i].overlay)
      return int(i);
  return -1;
}

bool LayoutProbe::IsIntended(const ScreenItem& item) const {
  if (item.overlay && mIntendedOverlayPasses.count({item.widget, item.priority}))
    return true;
  // Effects come and go over anything.
  if (dynamic_cast<Lumo::Sparkle*>(item.widget) || dynamic_cast<Lumo::TrailWidget*>(item.widget))
    return true;
  for (const Lumo::Widget* w : item.path)
    if (mIntendedOverlays.count(w) || dynamic_cast<const Lumo::DialogMenu*>(w) ||
        dynamic_cast<const Lumo::IrisTransition*>(w) || dynamic_cast<const Lumo::TrailWidget*>(w) ||
        dynamic_cast<const Lumo::Sparkle*>(w))
      return true;
  return mIntendedOverlays.count(item.widget) > 0 || dynamic_cast<Lumo::DialogMenu*>(item.widget) ||
         dynamic_cast<Lumo::IrisTransition*>(item.widget);
}

std::vector<std::string> LayoutProbe::Check(const std::string& screen) {
  std::vector<std::string> faults;
  mFindings.clear();
  auto fault = [&](const std::string& text, const Lumo::Rect& where) {
    faults.push_back(screen + ": " + text);
    mFindings.push_back({faults.back(), where});
  };
  const Lumo::Rect area(0, 0, kWidth, kHeight);

  // Every visible widget lies inside the game area.
  for (const ScreenItem& item : mItems) {
    if (item.overlay || item.rect.mWidth <= 0 || item.rect.mHeight <= 0)
      continue;
    if (!Inside(item.rect, area))
      fault(item.name + " " + RectText(item.rect) + " lies outside the game area", item.rect);
  }

  // Texts drawn on the screen: on their own lines, inside the game area and inside
  // the widget that draws them, clear of each other.
  for (const DrawnText& t : mScreenTexts) {
    const std::string quoted = "the text \"" + Narrow(t.text) + "\" " + RectText(t.rect);
    if (t.text.find(u'\n') != std::u16string::npos)
      fault(quoted + " holds a line break but is drawn as one line", t.rect);
    const Lumo::Rect shown = Cut(t.rect, t.clip);
    if (shown.mWidth == 0)
      continue; // scrolled out of its band
    if (!Inside(t.rect, area))
      fault(quoted + " runs outside the game area", t.rect);
    if (shown.mWidth < t.rect.mWidth)
      fault(quoted + " is cut by its clip " + RectText(t.clip), t.rect);
    const int owner = t.order;
    if (owner >= 0 && (IsControl(mItems[size_t(owner)].widget) || dynamic_cast<const Lumo::Menu*>(t.by))) {
      // Inside the widget that draws it; the font's leading may reach past a little.
      const ScreenItem& o = mItems[size_t(owner)];
      const Lumo::Rect inner(t.rect.mX, t.rect.mY + 2, t.rect.mWidth, std::max(1, t.rect.mHeight - 4));
      if (!Inside(inner, o.rect))
        fault(quoted + " does not fit its " + o.name + " " + RectText(o.rect), t.rect);
    }
    mProtected.push_back({"the text \"" + Narrow(t.text) + "\"", t.rect, owner, t.by, true});
  }
  for (size_t i = 0; i < mScreenTexts.size(); ++i)
    for (size_t j = i + 1; j < mScreenTexts.size(); ++j) {
      const DrawnText& a = mScreenTexts[i];
      const DrawnText& b = mScreenTexts[j];
      if (a.text == b.text || Cut(a.rect, a.clip).mWidth == 0 || Cut(b.rect, b.clip).mWidth == 0)
        continue;
      // Texts of different screens lie over each other when one screen covers the other.
      if (a.order < 0 || b.order < 0 || TopOf(mItems[size_t(a.order)]) != TopOf(mItems[size_t(b.order)]))
        continue;
      // Lines of one text touch at their line spacing: shrink each a little.
      const Lumo::Rect ra(a.rect.mX + 1, a.rect.mY + 3, a.rect.mWidth - 2, a.rect.mHeight - 6);
      const Lumo::Rect rb(b.rect.mX + 1, b.rect.mY + 3, b.rect.mWidth - 2, b.rect.mHeight - 6);
      if (Meets(ra, rb))
        fault("the texts \"" + Narrow(a.text) + "\" and \"" + Narrow(b.text) + "\" overlap", Cut(a.rect, b.rect));
    }

  // Texts rendered into the images of sprites and popups: inside the image, and
  // inside the paper of a text box with a margin.
  for (size_t i = 0; i < mItems.size(); ++i) {
    const ScreenItem& item = mItems[i];
    if (item.overlay)
      continue;
    const Lumo::Image* image = ImageOf(item.widget);
    auto found = image ? mImageTexts.find(image) : mImageTexts.end();
    if (found == mImageTexts.end() || found->second.empty() || found->second[0].imageWidth != image->mWidth ||
        found->second[0].imageHeight != image->mHeight)
      continue;
    const Lumo::Rect own(0, 0, image->mWidth, image->mHeight);
    int top = INT_MAX, bottom = INT_MIN;
    for (const DrawnText& t : found->second) {
      top = std::min(top, t.rect.mY);
      bottom = std::max(bottom, t.rect.mY + t.rect.mHeight);
    }
    // A box is taller than its text; a plain text sprite is the text. In a box the
    // text keeps a margin from its edges.
    const bool boxed = own.mHeight > bottom - top + 6;
    constexpr int kSide = 32, kEnd = 10;
    const Lumo::Rect paper =
        boxed ? Lumo::Rect(kSide, kEnd, own.mWidth - 2 * kSide, own.mHeight - 2 * kEnd) : own;
    for (const DrawnText& t : found->second) {
      if (t.text.find(u'\n') != std::u16string::npos)
        fault("the text \"" + Narrow(t.text) + "\" holds a line break but is drawn as one line",
              Lumo::Rect(item.rect.mX + t.rect.mX, item.rect.mY + t.rect.mY, t.rect.mWidth, t.rect.mHeight));
      const Lumo::Rect inner(t.rect.mX, t.rect.mY + 2, t.rect.mWidth, std::max(1, t.rect.mHeight - 4));
      if (!Inside(inner, paper))
        fault("the text \"" + Narrow(t.text) + "\" " + RectText(t.rect) + " does not fit its " +
              (boxed ? "box " : "sprite ") + RectText(paper) + " of " + item.name + " " + RectText(item.rect),
              Lumo::Rect(item.rect.mX + t.rect.mX, item.rect.mY + t.rect.mY, t.rect.mWidth, t.rect.mHeight));
      const Lumo::Rect onScreen(item.rect.mX + t.rect.mX, item.rect.mY + t.rect.mY, t.rect.mWidth,
                                t.rect.mHeight);
      mProtected.push_back({"the text \"" + Narrow(t.text) + "\"", onScreen, int(i), item.widget, false});
    }
  }

  // Controls in use, and what the caller protects, are not hidden by anything drawn
  // later than them, but for the overlays meant to lie over the screen.
  std::vector<Protected> guarded = mProtected;
  for (size_t i = 0; i < mItems.size(); ++i) {
    const ScreenItem& item = mItems[i];
    if (!item.overlay && IsControl(item.widget) && !item.widget->mDisabled)
      guarded.push_back({"the control " + item.name, item.rect, int(i), item.widget, false});
  }
  for (const Protected& p : guarded) {
    if (p.order < 0)
      continue;
    const ScreenItem& self = mItems[size_t(p.order)];
    const bool control = p.what.rfind("the control", 0) == 0;
    for (size_t j = size_t(p.order) + 1; j < mItems.size(); ++j) {
      const ScreenItem& above = mItems[j];
      if (above.mask.empty() || !Meets(above.bounds, p.rect) || IsIntended(above))
        continue;
      // The widget's own children belong to it (a control's icon, a grid's tiles),
      // except over a text the widget itself draws.
      const bool child = std::find(above.path.begin(), above.path.end(), p.owner) != above.path.end();
      if (child && !p.textOfOwner)
        continue;
      // What a menu puts wholly on its own panel belongs there.
      if (child && !control && Inside(above.rect, p.rect) && p.what.rfind("the text", 0) != 0)
        continue;
      if (above.widget == p.owner)
        continue;
      const Lumo::Rect cut = Cut(above.bounds, p.rect);
      int hidden = 0;
      for (int y = cut.mY; y < cut.mY + cut.mHeight; ++y)
        for (int x = cut.mX; x < cut.mX + cut.mWidth; ++x)
          if (above.Opaque(x, y) && (!control || self.Opaque(x, y)))
            ++hidden;
      if (hidden > kHiddenPixels)
        fault(p.what + " " + RectText(p.rect) + " is hidden under " + above.name + " " + RectText(above.rect) +
              " (" + std::to_string(hidden) + " pixels)",
              Cut(above.bounds, p.rect));
    }
  }

  // Labels of controls are names, not sentences.
  for (const ScreenItem& item : mItems) {
    if (item.overlay || !IsControl(item.widget) || item.widget->mDisabled)
      continue;
    const std::u16string label = LabelOf(item.widget);
    if (!label.empty() && label.back() == u'.')
      fault(item.name + " carries a sentence as its label", item.rect);
  }
  CheckPixels(fault);
  for (const Finding& f : mNoted)
    fault(f.text, f.where);
  mNoted.clear();
  return faults;
}

int LayoutProbe::GroundItem() const {
  for (size_t i = 0; i < mItems.size(); ++i) {
    const ScreenItem& item = mItems[i];
    auto* image = dynamic_cast<const Lumo::MemoryImage*>(ImageOf(item.widget));
    if (!item.overlay && image && image->mWidth >= kWidth && image->mHeight >= kHeight &&
        Inside(Lumo::Rect(0, 0, kWidth, kHeight), Lumo::Rect(item.rect.mX, item.rect.mY, image->mWidth, image->mHeight)))
      return int(i);
  }
  return -1;
}

Lumo::Image* LayoutProbe::Ground() const {
  const int i = GroundItem();
  return i < 0 ? nullptr : const_cast<Lumo::Image*>(ImageOf(mItems[size_t(i)].widget));
}

// The rules on the pixels of the screen.
void LayoutProbe::CheckPixels(const std::function<void(const std::string&, const Lumo::Rect&)>& fault) {
  // Ink and controls keep this far inside what they lie on; texts stand out from the
  // pixels around them by these contrast ratios (titles from this font height on),
  // where all but a tenth of those pixels are counted; clue numbers keep this gap.
  constexpr int kMargin = 3, kTitleHeight = 24, kClueGap = 2;
  constexpr double kTextContrast = 4.5, kTitleContrast = 3.0;
  const bool grounded = mGround.size() == size_t(kWidth * kHeight) && mScreenGround.size() == mGround.size();
  auto onScreen = [](int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; };

  // How much of a mask lies under what is drawn after the item it belongs to: a text
  // or control mostly covered is the hidden-check's, not these rules'.
  auto mostlyCovered = [&](const Mask& m, int order) {
    const int total = m.Count();
    int covered = 0;
    for (size_t j = size_t(order) + 1; j < mItems.size(); ++j) {
      const ScreenItem& above = mItems[j];
      if (above.mask.empty() || !Meets(above.bounds, m.rect))
        continue;
      m.ForEach([&](int x, int y) { covered += above.Opaque(x, y); });
    }
    return covered * 10 > total;
  };
  // What a text or control lies on: its own drawing when that is under half of it or
  // more, else the last item drawn before it that is.
  auto supportOf = [&](const Mask& m, int order, bool self) {
    const int total = m.Count();
    auto share = [&](const ScreenItem& it) {
      int n = 0;
      m.ForEach([&](int x, int y) { n += it.Backs(x, y); });
      return n;
    };
    if (self && share(mItems[size_t(order)]) * 2 >= total)
      return order;
    for (int j = order - 1; j >= 0; --j) {
      const ScreenItem& it = mItems[size_t(j)];
      if (!it.backing.empty() && Meets(it.bounds, m.rect) && share(it) * 2 >= total)
        return j;
    }
    return -1;
  };
  // The pixels within the margin of a mask off the surface it lies on: what its
  // support draws there, reached from under the mask's middle without crossing into
  // another colour (off a paper onto its frame, off a scroll onto its rollers).
  auto offSurface = [&](const Mask& m, const std::function<uint32_t(int, int)>& colourAt, Lumo::Rect& where,
                        bool screen) {
    const Mask grown = m.Grown(kMargin);
    const Lumo::Rect window(grown.rect.mX - 1, grown.rect.mY - 1, grown.rect.mWidth + 2, grown.rect.mHeight + 2);
    const int cx = m.rect.mX + m.rect.mWidth / 2, cy = m.rect.mY + m.rect.mHeight / 2;
    int sx = -1, sy = -1;
    long best = LONG_MAX;
    m.ForEach([&](int x, int y) {
      const long d = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
      if (d < best && (colourAt(x, y) >> 24) >= kOpaque) {
        best = d;
        sx = x;
        sy = y;
      }
    });
    if (sx < 0)
      return 0;
    const Mask surface = Surface(window, sx, sy, colourAt);
    int n = 0;
    grown.ForEach([&](int x, int y) {
      if (screen && !onScreen(x, y))
        return;
      if (!surface.At(x, y)) {
        ++n;
        Extend(where, x, y);
      }
    });
    return n;
  };
  // A backdrop is no panel: what lies on it may go anywhere on it.
  auto isBackdrop = [&](const ScreenItem& it) {
    const Lumo::Image* image = ImageOf(it.widget);
    return image && image->mWidth >= kWidth && image->mHeight >= kHeight;
  };
  auto marginFault = [&](const std::string& what, const std::string& on, int pixels, const Lumo::Rect& where) {
    fault(what + " comes within " + std::to_string(kMargin) + " px of the edge of " + on + " it lies on (" +
              std::to_string(pixels) + " pixels off it)",
          where);
  };
  // The contrast of a text's fill against the pixels around its glyphs (within two
  // pixels of its ink, not under any of its ink), given the colour there.
  auto contrastFault = [&](const DrawnText& t, int dx, int dy, const std::function<uint32_t(int, int)>& colourAt) {
    const Mask ink = MaskOf(t.inkRect, t.alone);
    const double fill = Luminance(t.fill.mRed, t.fill.mGreen, t.fill.mBlue);
    std::vector<double> ratios;
    ink.Grown(2).ForEach([&](int x, int y) {
      const int px = x - t.inkRect.mX, py = y - t.inkRect.mY;
      if (px >= 0 && py >= 0 && px < t.inkRect.mWidth && py < t.inkRect.mHeight &&
          t.alone[size_t(py * t.inkRect.mWidth + px)] != 0)
        return;
      if (!onScreen(x + dx, y + dy))
        return;
      ratios.push_back(ContrastRatio(fill, Luminance(colourAt(x, y))));
    });
    if (ratios.empty())
      return;
    std::vector<std::pair<double, uint32_t>> around;
    ink.Grown(2).ForEach([&](int x, int y) {
      const int px = x - t.inkRect.mX, py = y - t.inkRect.mY;
      if ((px < 0 || py < 0 || px >= t.inkRect.mWidth || py >= t.inkRect.mHeight ||
           t.alone[size_t(py * t.inkRect.mWidth + px)] == 0) &&
          onScreen(x + dx, y + dy))
        around.push_back({Luminance(colourAt(x, y)), colourAt(x, y)});
    });
    std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
    std::sort(ratios.begin(), ratios.end());
    const double low = ratios[ratios.size() / 10], middle = ratios[ratios.size() / 2];
    const bool title = t.fontHeight >= kTitleHeight;
    const double need = title ? kTitleContrast : kTextContrast;
    if (low >= need)
      return;
    char figures[160];
    const uint32_t ground = around[around.size() / 2].second & 0xFFFFFFu;
    std::snprintf(figures, sizeof figures, "%.2f:1 (half of them %.2f:1), under %.1f:1 (its fill #%02X%02X%02X, around it #%06X)",
                  low, middle, need, t.fill.mRed, t.fill.mGreen, t.fill.mBlue, unsigned(ground));
    fault("the text \"" + Narrow(t.text) + "\" stands out from the pixels around it by " + std::string(figures),
          Moved(ink, dx, dy).rect);
  };
  auto lostFault = [&](const DrawnText& t, int dx, int dy) {
    if (t.lostPixels == 0)
      return;
    fault("the text \"" + Narrow(t.text) + "\" is not drawn whole: " + std::to_string(t.lostRows) + " rows, " +
              std::to_string(t.lostColumns) + " columns and " + std::to_string(t.lostPixels) +
              " pixels of its ink are cut off",
          Lumo::Rect(t.lostRect.mX + dx, t.lostRect.mY + dy, t.lostRect.mWidth, t.lostRect.mHeight));
  };

  // Texts drawn on the screen.
  for (const DrawnText& t : mScreenTexts) {
    if (!t.measured || t.order < 0)
      continue;
    const Mask ink = MaskOf(t.inkRect, t.landed);
    if (ink.Count() == 0)
      continue; // scrolled out of its band
    // The credits scroll through a band: a line entering or leaving it is cut at the
    // band's top or bottom edge by design.
    const bool crossingBand = dynamic_cast<const Lumo::CreditsMenu*>(t.by) && t.lostPixels > 0 &&
                              (t.lostRect.mY <= t.clip.mY || t.lostRect.mY + t.lostRect.mHeight >= t.clip.mY + t.clip.mHeight);
    if ((mPixelRules & kTextWhole) && !crossingBand)
      lostFault(t, 0, 0);
    if (mostlyCovered(ink, t.order))
      continue;
    const std::string quoted = "the text \"" + Narrow(t.text) + "\"";
    // A control's label lies on the control's own face, where it has one.
    const ScreenItem& own = mItems[size_t(t.order)];
    const bool label = IsControl(own.widget) && std::count(own.backing.begin(), own.backing.end(), uint8_t(1)) > 0;
    const int on = label ? t.order : supportOf(ink, t.order, true);
    if ((mPixelRules & kOnSurface) && on >= 0 && !isBackdrop(mItems[size_t(on)])) {
      const ScreenItem& support = mItems[size_t(on)];
      Lumo::Rect where;
      const int off = offSurface(ink, [&](int x, int y) { return support.Colour(x, y); }, where, true);
      if (off > 0)
        marginFault(quoted, support.name, off, where);
    }
    // A blinking puzzle label alternates between the light letters every button
    // label has and dark ones: no ground gives both 4.5:1, so its light look is held
    // to the rule and its dark look is the flash that draws the eye.
    auto* blinking = dynamic_cast<const Lumo::PuzzleSelectButton*>(own.widget);
    const bool flash = blinking && blinking->mBlinkCounter >= blinking->mBlinkPeriod;
    if (grounded && (mPixelRules & kContrast) && !flash)
      contrastFault(t, 0, 0, [&](int x, int y) { return mScreenGround[size_t(y * kWidth + x)]; });
  }

  // Texts drawn into sprite images: on the image's own pixels when those are under
  // them, else on what the sprite lies on.
  for (size_t i = 0; i < mItems.size(); ++i) {
    const ScreenItem& item = mItems[i];
    const std::vector<DrawnText>* texts = item.overlay ? nullptr : TextsOf(item);
    if (!texts)
      continue;
    const int ox = item.rect.mX, oy = item.rect.mY;
    for (const DrawnText& t : *texts) {
      if (!t.measured)
        continue;
      const Mask ink = MaskOf(t.inkRect, t.landed);
      const int total = ink.Count();
      if (total == 0)
        continue;
      if (mPixelRules & kTextWhole)
        lostFault(t, ox, oy);
      const Mask shown = Moved(ink, ox, oy);
      if (mostlyCovered(shown, int(i)))
        continue;
      const std::string quoted = "the text \"" + Narrow(t.text) + "\"";
      const std::vector<uint32_t>& blank = mImageBlanks[ImageOf(item.widget)];
      auto backAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= t.imageWidth || y >= t.imageHeight || blank.empty())
          return 0u;
        return blank[size_t(y * t.imageWidth + x)];
      };
      int onImage = 0;
      ink.ForEach([&](int x, int y) { onImage += (backAt(x, y) >> 24) >= kOpaque; });
      Lumo::Rect where;
      if (!(mPixelRules & kOnSurface)) {
      } else if (onImage * 2 >= total) {
        const int off = offSurface(ink, backAt, where, false);
        if (off > 0)
          marginFault(quoted, "the picture of " + item.name, off,
                      Lumo::Rect(where.mX + ox, where.mY + oy, where.mWidth, where.mHeight));
      } else if (const int on = supportOf(shown, int(i), false); on >= 0 && !isBackdrop(mItems[size_t(on)])) {
        const ScreenItem& support = mItems[size_t(on)];
        const int off = offSurface(shown, [&](int x, int y) { return support.Colour(x, y); }, where, true);
        if (off > 0)
          marginFault(quoted, support.name, off, where);
      }
      if (grounded && (mPixelRules & kContrast))
        contrastFault(t, ox, oy, [&](int x, int y) {
          const uint32_t over = backAt(x, y), under = mGround[size_t((y + oy) * kWidth + (x + ox))];
          const uint32_t a = over >> 24;
          uint32_t out = 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8)
            out |= (((over >> shift & 255) * a + (under >> shift & 255) * (255 - a) + 127) / 255) << shift;
          return out;
        });
    }
  }

  // Controls in use lie on what they are drawn on with the margin.
  for (size_t i = 0; i < mItems.size(); ++i) {
    const ScreenItem& item = mItems[i];
    if (!(mPixelRules & kOnSurface) || item.overlay || item.mask.empty() || !IsControl(item.widget) ||
        item.widget->mDisabled)
      continue;
    const Mask m{item.bounds, item.mask};
    if (mostlyCovered(m, int(i)))
      continue;
    const int on = supportOf(m, int(i), false);
    if (on < 0 || isBackdrop(mItems[size_t(on)]))
      continue;
    const ScreenItem& support = mItems[size_t(on)];
    Lumo::Rect where;
    const int off = offSurface(m, [&](int x, int y) { return support.Colour(x, y); }, where, true);
    if (off > 0)
      marginFault("the control " + item.name, support.name, off, where);
  }

  // The screen's ground, the first picture drawn over the whole of it, is opaque in
  // every pixel.
  if (const int g = GroundItem(); g >= 0 && (mPixelRules & kOpaqueGround)) {
    const ScreenItem& item = mItems[size_t(g)];
    auto* image = dynamic_cast<Lumo::MemoryImage*>(const_cast<Lumo::Image*>(ImageOf(item.widget)));
    const uint32_t* bits = image->GetBits();
    int clear = 0;
    Lumo::Rect where;
    for (int y = 0; y < image->mHeight; ++y)
      for (int x = 0; x < image->mWidth; ++x)
        if ((bits[y * image->mWidth + x] >> 24) != 255) {
          ++clear;
          Extend(where, x + item.rect.mX, y + item.rect.mY);
        }
    if (clear > 0)
      fault("the screen's ground, the picture of " + item.name + ", has " + std::to_string(clear) +
                " pixels that are not fully opaque",
            where);
  }

  // Clue numbers: tall enough for their grid, and clear of each other.
  std::vector<Mask> clueInks(mClues.size());
  int shortest = INT_MAX, tooShort = 0;
  std::string firstShort;
  for (size_t i = 0; i < mClues.size(); ++i) {
    const DrawnClue& c = mClues[i];
    auto* image = dynamic_cast<Lumo::MemoryImage*>(const_cast<Lumo::Image*>(c.image));
    if (!image)
      continue;
    const int cw = image->GetCellWidth(), ch = image->GetCellHeight();
    const uint32_t* bits = image->GetBits();
    Mask& m = clueInks[i];
    m.rect = Lumo::Rect(c.at.mX, c.at.mY, cw, ch);
    m.on.assign(size_t(cw * ch), 0);
    int top = ch, bottom = -1;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if ((bits[(c.row * ch + y) * image->mWidth + c.column * cw + x] >> 24) >= kOpaque) {
          m.on[size_t(y * cw + x)] = 1;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    const int height = bottom - top + 1;
    // Numbers under a dialog or a note are not read there.
    if (const int by = ItemOf(c.by); by >= 0 && bottom >= 0 && mostlyCovered(m, by)) {
      m.on.clear();
      continue;
    }
    if ((mPixelRules & kClueHeight) && bottom >= 0 && height < c.minHeight) {
      if (tooShort++ == 0)
        firstShort = c.what;
      shortest = std::min(shortest, height);
      mFindings.push_back({"", Lumo::Rect(c.at.mX, c.at.mY + top, cw, height)});
    }
  }
  if (tooShort > 0)
    fault(std::to_string(tooShort) + " clue numbers are drawn under " + std::to_string(mClues[0].minHeight) +
              " px high, the shortest " + std::to_string(shortest) + " px (the first: " + firstShort + ")",
          Lumo::Rect());
  int close = 0;
  std::string firstClose;
  for (size_t i = 0; i < clueInks.size(); ++i) {
    if (clueInks[i].on.empty())
      continue;
    if (!(mPixelRules & kClueGap))
      break;
    const Mask near = clueInks[i].Grown(kClueGap);
    for (size_t j = i + 1; j < clueInks.size(); ++j) {
      const Mask& b = clueInks[j];
      if (b.on.empty() || !Meets(near.rect, b.rect))
        continue;
      Lumo::Rect where;
      b.ForEach([&](int x, int y) {
        if (near.At(x, y))
          Extend(where, x, y);
      });
      if (where.mWidth > 0) {
        if (close++ == 0)
          firstClose = mClues[i].what + " and " + mClues[j].what;
        mFindings.push_back({"", Cut(Lumo::Rect(where.mX - 3, where.mY - 3, where.mWidth + 6, where.mHeight + 6),
                                     Lumo::Rect(0, 0, kWidth, kHeight))});
      }
    }
  }
  if (close > 0)
    fault(std::to_string(close) + " pairs of clue numbers come closer than " + std::to_string(kClueGap) +
              " px to each other (the first: " + firstClose + ")",
          Lumo::Rect());

  // The thumbnails of one list have one outer size.
  std::map<std::pair<int, int>, int> sizes;
  auto sizeOf = [&](const ScreenItem& it) {
    return it.mask.empty() ? std::make_pair(it.rect.mWidth, it.rect.mHeight)
                           : std::make_pair(it.bounds.mWidth, it.bounds.mHeight);
  };
  for (const Lumo::Widget* w : mThumbnails)
    if (const int i = ItemOf(w); i >= 0)
      ++sizes[sizeOf(mItems[size_t(i)])];
  if (sizes.size() > 1 && (mPixelRules & kThumbnailSize)) {
    auto most = std::max_element(sizes.begin(), sizes.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const Lumo::Widget* w : mThumbnails) {
      const int i = ItemOf(w);
      if (i < 0 || sizeOf(mItems[size_t(i)]) == most->first)
        continue;
      const ScreenItem& it = mItems[size_t(i)];
      const auto size = sizeOf(it);
      fault("the thumbnail " + it.name + " " + RectText(it.bounds) + " is " + std::to_string(size.first) + "x" +
                std::to_string(size.second) + " while most of its list's are " + std::to_string(most->first.first) +
                "x" + std::to_string(most->first.second),
            it.mask.empty() ? it.rect : it.bounds);
    }
  }
}

} // namespace LumoTest
