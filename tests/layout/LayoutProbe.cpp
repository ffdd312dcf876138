#include "LayoutProbe.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cxxabi.h>
#include <typeinfo>

#include "game/content/DynamicWidget.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Sparkle.h"
#include "game/content/TrailWidget.h"
#include "game/play/SmallGrid.h"
#include "game/screens/DialogMenu.h"
#include "game/screens/IrisTransition.h"
#include "game/screens/Menu.h"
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

} // namespace

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text)
    out += c == u'\n' ? std::string("\\n") : c < 128 ? std::string(1, char(c)) : std::string("?");
  return out;
}

LayoutProbe* LayoutProbe::sCurrent = nullptr;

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
    LayoutProbe::sCurrent->Record(g, x, y, text, clip, mReal);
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
}

void LayoutProbe::Record(Lumo::Graphics* g, int x, int y, const std::u16string& text, const Lumo::Rect& clip,
                         Lumo::Font* font) {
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
    mScreenTexts.push_back(t);
  } else if (g->mDestImage && !(g->mDestImage->mWidth == kWidth && g->mDestImage->mHeight == kHeight)) {
    // Whole screens drawn into pictures (snapshots) are not sprites of text.
    auto& texts = mImageTexts[g->mDestImage];
    t.imageWidth = g->mDestImage->mWidth;
    t.imageHeight = g->mDestImage->mHeight;
    // A new image where an old one was starts afresh.
    if (!texts.empty() && (texts.back().imageWidth != t.imageWidth || texts.back().imageHeight != t.imageHeight))
      texts.clear();
    texts.push_back(t);
  }
}

bool ScreenItem::Opaque(int x, int y) const {
  if (x < bounds.mX || y < bounds.mY || x >= bounds.mX + bounds.mWidth || y >= bounds.mY + bounds.mHeight)
    return false;
  return mask[size_t((y - bounds.mY) * bounds.mWidth + (x - bounds.mX))] != 0;
}

void LayoutProbe::Look(Lumo::WidgetManager* manager) {
  mItems.clear();
  mScreenTexts.clear();
  mProtected.clear();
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
    {
      Lumo::Graphics g(scratch);
      g.ClipRect(region.mX, region.mY, region.mWidth, region.mHeight);
      g.Translate(item.rect.mX, item.rect.mY);
      mDrawing = item.widget;
      mDrawingOrder = int(mItems.size());
      draw(g);
      mDrawing = nullptr;
      mDrawingOrder = -1;
    }
    scratch->mBitsChanged = true;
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
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        item.mask[size_t((y - y1) * item.bounds.mWidth + (x - x1))] = (bits[y * kWidth + x] >> 24) >= kOpaque;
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
}

bool LayoutProbe::Save(Lumo::WidgetManager* manager, const std::string& path) {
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
  Lumo::ImageLib::Image file;
  file.mWidth = kWidth;
  file.mHeight = kHeight;
  file.mBits = new uint32_t[size_t(kWidth * kHeight)];
  const uint32_t* bits = image.GetBits();
  for (int i = 0; i < kWidth * kHeight; ++i)
    file.mBits[i] = bits[i] | 0xFF000000u;
  return Lumo::ImageLib::SavePNG(path, &file);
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
  auto fault = [&](const std::string& text) { faults.push_back(screen + ": " + text); };
  const Lumo::Rect area(0, 0, kWidth, kHeight);

  // Every visible widget lies inside the game area.
  for (const ScreenItem& item : mItems) {
    if (item.overlay || item.rect.mWidth <= 0 || item.rect.mHeight <= 0)
      continue;
    if (!Inside(item.rect, area))
      fault(item.name + " " + RectText(item.rect) + " lies outside the game area");
  }

  // Texts drawn on the screen: on their own lines, inside the game area and inside
  // the widget that draws them, clear of each other.
  for (const DrawnText& t : mScreenTexts) {
    const std::string quoted = "the text \"" + Narrow(t.text) + "\" " + RectText(t.rect);
    if (t.text.find(u'\n') != std::u16string::npos)
      fault(quoted + " holds a line break but is drawn as one line");
    const Lumo::Rect shown = Cut(t.rect, t.clip);
    if (shown.mWidth == 0)
      continue; // scrolled out of its band
    if (!Inside(t.rect, area))
      fault(quoted + " runs outside the game area");
    if (shown.mWidth < t.rect.mWidth)
      fault(quoted + " is cut by its clip " + RectText(t.clip));
    const int owner = t.order;
    if (owner >= 0 && (IsControl(mItems[size_t(owner)].widget) || dynamic_cast<const Lumo::Menu*>(t.by))) {
      // Inside the widget that draws it; the font's leading may reach past a little.
      const ScreenItem& o = mItems[size_t(owner)];
      const Lumo::Rect inner(t.rect.mX, t.rect.mY + 2, t.rect.mWidth, std::max(1, t.rect.mHeight - 4));
      if (!Inside(inner, o.rect))
        fault(quoted + " does not fit its " + o.name + " " + RectText(o.rect));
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
        fault("the texts \"" + Narrow(a.text) + "\" and \"" + Narrow(b.text) + "\" overlap");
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
        fault("the text \"" + Narrow(t.text) + "\" holds a line break but is drawn as one line");
      const Lumo::Rect inner(t.rect.mX, t.rect.mY + 2, t.rect.mWidth, std::max(1, t.rect.mHeight - 4));
      if (!Inside(inner, paper))
        fault("the text \"" + Narrow(t.text) + "\" " + RectText(t.rect) + " does not fit its " +
              (boxed ? "box " : "sprite ") + RectText(paper) + " of " + item.name + " " + RectText(item.rect));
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
              " (" + std::to_string(hidden) + " pixels)");
    }
  }

  // Labels of controls are names, not sentences.
  for (const ScreenItem& item : mItems) {
    if (item.overlay || !IsControl(item.widget) || item.widget->mDisabled)
      continue;
    const std::u16string label = LabelOf(item.widget);
    if (!label.empty() && label.back() == u'.')
      fault(item.name + " carries a sentence as its label");
  }
  return faults;
}

} // namespace LumoTest
