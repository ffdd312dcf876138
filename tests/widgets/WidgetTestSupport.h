/*
 * Gives widget tests a place to run without a real window. Fixture::SetUp swaps in a fake host,
 * then builds an application and a manager that draws into a RecordingImage; drawing calls end
 * there as Op records, and Spy widgets add a line to the fixture's log for each hook they
 * override. FixedFont finds the recording image through the Graphics it is given. A derived
 * fixture has to call Fixture::SetUp first and Fixture::TearDown last, since the manager exists
 * only between them.
 */
#pragma once
// Shared fixtures of the widget tests: an image that records what is drawn on it, a
// font of fixed metrics, a widget that logs its hooks, and an application on the fake
// host (cursor, clipboard, string table, deferred deletion).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinUser.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace WidgetTest {

// One drawing call as the destination saw it (after translation and clipping).
struct Op {
  std::string kind; // "fill", "blit", "text", ...
  Lumo::Rect rect;  // destination (text: x, baseline y, clip width, clip height)
  Lumo::Color color;
  const Lumo::Image* source = nullptr;
  Lumo::Rect sourceRect;
  std::u16string text;
};

class RecordingImage : public Lumo::Image {
public:
  RecordingImage(int w, int h) {
    mWidth = w;
    mHeight = h;
  }
  void FillRect(const Lumo::Rect& r, const Lumo::Color& c, int) override {
    ops.push_back(Op{"fill", r, c, nullptr, {}, {}});
  }
  void DrawRect(const Lumo::Rect& r, const Lumo::Color& c, int) override {
    ops.push_back(Op{"rect", r, c, nullptr, {}, {}});
  }
  void DrawLine(double x1, double y1, double x2, double y2, const Lumo::Color& c, int) override {
    // A line has no size, so the width and height fields hold the end point, with fractions cut
    // off.
    ops.push_back(Op{"line",
                     Lumo::Rect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                static_cast<int>(y2)),
                     c, nullptr, {}, {}});
  }
  void Blit(Lumo::Image* image, int x, int y, const Lumo::Rect& src, const Lumo::Color& c,
            int) override {
    // A plain blit does not scale, so the destination takes its size from the source rectangle.
    ops.push_back(Op{"blit", Lumo::Rect(x, y, src.mWidth, src.mHeight), c, image, src, {}});
  }
  void BlitStretched(Lumo::Image* image, const Lumo::Rect& dest, const Lumo::Rect& src,
                     const Lumo::Rect&, const Lumo::Color& c, int, bool) override {
    ops.push_back(Op{"stretch", dest, c, image, src, {}});
  }
  // Returns copies in drawing order, so a result stays valid after ops is cleared.
  std::vector<Op> Of(const std::string& kind) const {
    std::vector<Op> out;
    for (const Op& o : ops)
      if (o.kind == kind)
        out.push_back(o);
    return out;
  }
  std::vector<Op> ops;
};

// Every character 7 pixels wide except '\x7f' (no width); ascent 10, height 13.
class FixedFont : public Lumo::Font {
public:
  FixedFont() {
    mAscent = 10;
    mHeight = 13;
  }
  // Counts UTF-16 units: two letters and one '\x7f' give 7 + 7 + 0 = 14.
  int StringWidth(const std::u16string& text) override {
    int w = 0;
    for (char16_t c : text)
      w += c == 0x7f ? 0 : 7;
    return w;
  }
  int CharWidth(char16_t c) override { return c == 0x7f ? 0 : 7; }
  void DrawString(Lumo::Graphics* g, int x, int y, const std::u16string& text,
                  const Lumo::Color& color, const Lumo::Rect& clip) override {
    // The place gets the translation that Graphics holds, while clip is stored as passed. On
    // another kind of image the cast gives null and nothing is recorded.
    if (auto* img = dynamic_cast<RecordingImage*>(g->mDestImage))
      img->ops.push_back(Op{"text",
                            Lumo::Rect(x + static_cast<int>(g->mTransX),
                                       y + static_cast<int>(g->mTransY), clip.mWidth, clip.mHeight),
                            color, nullptr, clip, text});
  }
  Lumo::Font* Duplicate() override { return new FixedFont(*this); }
};

// Logs every hook as "name" or "name x,y" into a shared log.
class Spy : public Lumo::Widget {
public:
  // The log is not owned and has to outlive the widget's last hook; it may be null, and then
  // nothing is logged.
  Spy(std::string n, std::vector<std::string>* l, int x, int y, int w, int h) : name(std::move(n)), log(l) {
    Resize(x, y, w, h);
  }
  void Note(const std::string& what) {
    if (log)
      log->push_back(name + " " + what);
  }
  static std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void Update() override {
    Widget::Update();
    // Logged before onUpdate, which may take this very widget out of the tree.
    Note("update");
    if (onUpdate)
      onUpdate();
  }
  // The base Draw is not called, so a spy paints only what onDraw paints.
  void Draw(Lumo::Graphics* g) override {
    Note("draw");
    if (onDraw)
      onDraw(g);
  }
  void DrawOverlay(Lumo::Graphics*) override { Note("overlay"); }
  void MouseEnter() override { Note("enter"); }
  void MouseLeave() override { Note("leave"); }
  void MouseMove(int x, int y) override { Note("move " + P(x, y)); }
  void MouseDrag(int x, int y) override { Note("drag " + P(x, y)); }
  void MouseDown(int x, int y, int c) override { Note("down " + P(x, y) + " " + std::to_string(c)); }
  void MouseUp(int x, int y, int c) override { Note("up " + P(x, y) + " " + std::to_string(c)); }
  void MouseWheel(int d) override { Note("wheel " + std::to_string(d)); }
  void GotFocus() override {
    Widget::GotFocus();
    Note("gotfocus");
  }
  void LostFocus() override {
    Widget::LostFocus();
    Note("lostfocus");
  }
  void KeyDown(int k) override {
    Note("keydown " + std::to_string(k));
    Widget::KeyDown(k);
  }
  void KeyUp(int k) override { Note("keyup " + std::to_string(k)); }
  void KeyChar(char16_t c) override { Note("char " + std::to_string(static_cast<int>(c))); }

  std::string name;
  std::vector<std::string>* log;
  std::function<void()> onUpdate;
  std::function<void(Lumo::Graphics*)> onDraw;
};

class App : public Lumo::LumoAppBase {
public:
  App() {
    mWidth = 800;
    mHeight = 600;
  }
  // Without onStep the 1000th step returns false, so a loop with no other end still stops. With
  // onStep its answer decides alone, and no limit holds.
  bool RunLoopStep(bool*) override {
    ++steps;
    if (onStep)
      return onStep();
    return steps < 1000;
  }
  int steps = 0;
  std::function<bool()> onStep;
};

// The fake host, an application (gAppBase) and an 800 x 600 manager of our own.
class Fixture : public ::testing::Test {
public:
  void SetUp() override {
    // The old host is kept for TearDown; the fake one is in place before the window system is
    // reset and the application is built.
    previous = Lumo::SetHost(std::make_unique<Lumo::FakeHost>());
    Lumo::ResetWindowSystem();
    app = std::make_unique<App>();
    wm = std::make_unique<Lumo::WidgetManager>(app.get());
    // Equal rectangles mean no scaling and no offset, so mouse points in the tests are screen
    // points.
    wm->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    wm->mImage = &screen;
  }
  void TearDown() override {
    // The reverse order of SetUp: the manager was given the application's pointer, so it goes
    // first, and the previous host returns last.
    wm.reset();
    app.reset();
    Lumo::ResetWindowSystem();
    Lumo::SetHost(std::move(previous));
  }

  std::unique_ptr<Lumo::Host> previous;
  std::unique_ptr<App> app;
  std::unique_ptr<Lumo::WidgetManager> wm;
  RecordingImage screen{800, 600};
  std::vector<std::string> log;
};

} // namespace WidgetTest
