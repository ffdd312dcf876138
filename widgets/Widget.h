#pragma once
// The visible node of the widget tree: visibility, enabled state, focus and mouse
// state, a colour table, hit-test insets, tab neighbours, the input and drawing hooks
// every control overrides, and small text and number drawing helpers. Mouse points
// handed to a widget are local: (0, 0) is its own top-left corner.

#include <string>
#include <vector>

#include "core/Color.h"
#include "widgets/Insets.h"
#include "widgets/WidgetContainer.h"

namespace Lumo {

class Image;

class Widget : public WidgetContainer {
public:
  Widget() = default;
  ~Widget() override;

  virtual void OrderChanged() {}
  virtual void SetVisible(bool visible);
  virtual void SetColorsRGBA(const int (*rows)[4], int count);
  virtual void SetColorsRGB(const int (*rows)[3], int count);
  virtual void SetColor(int index, const Color& color);
  virtual Color GetColorOr(int index, const Color& fallback) const;
  virtual const Color& GetColor(int index) const;
  virtual void SetDisabled(bool disabled);
  virtual void ShowHandCursor(bool show);
  virtual void ResizeToRect(const Rect& rect) {
    Resize(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
  }
  virtual void Resize(int x, int y, int width, int height);
  virtual void Move(int x, int y) { Resize(x, y, mWidth, mHeight); }
  virtual bool WantsFocus() { return mWantsFocus; }
  virtual void DrawQueuedOverlay(Graphics* g, int /*priority*/) { DrawOverlay(g); }
  virtual void DrawOverlay(Graphics* /*g*/) {}
  virtual void GotFocus() { mHasFocus = true; }
  virtual void LostFocus() { mHasFocus = false; }
  virtual void KeyChar(char16_t /*ch*/) {}
  virtual void KeyDown(int key);
  virtual void KeyUp(int /*key*/) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseMove(int /*x*/, int /*y*/) {}
  virtual void MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) {}
  virtual void MouseDown(int x, int y, int signedClickCount);
  virtual void MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) {}
  virtual void MouseUp(int x, int y, int signedClickCount);
  virtual void MouseUpAt(int /*x*/, int /*y*/) {}
  virtual void MouseDrag(int /*x*/, int /*y*/) {}
  virtual void MouseWheel(int /*delta*/) {}
  virtual bool AcceptsPoint(int /*x*/, int /*y*/) { return true; }
  virtual Rect DrawCenteredShadowText(Graphics* g, int y, const std::u16string& text,
                                      const Color& color, const Color& shadowColor,
                                      const Point& offset);
  virtual Rect DrawCenteredText(Graphics* g, int y, const std::u16string& text);
  virtual int DrawTextLine(Graphics* g, const std::u16string& text, int x, int y, int width,
                           int justification, bool draw = true, int start = 0, int length = -1);
  virtual int DrawTextWrapped(Graphics* g, const Rect& bounds, const std::u16string& text,
                              int lineSpacing = -1, int justification = -1);
  virtual int GetWrappedTextHeight(Graphics* g, int width, const std::u16string& text,
                                   int lineSpacing = -1);
  virtual int CountDigits(int n);
  virtual void DrawNumber(Graphics* g, int number, int x, int y, Image* digits, int spacing);
  virtual bool Contains(int x, int y) const {
    return x >= mX && y >= mY && x < mX + mWidth && y < mY + mHeight;
  }
  virtual Rect GetInsetRect() const {
    return Rect(mX + mInsets.mLeft, mY + mInsets.mTop, mWidth - mInsets.mLeft - mInsets.mRight,
                mHeight - mInsets.mTop - mInsets.mBottom);
  }

  // Asks the manager to draw this widget's overlay after the tree (attached widgets).
  void QueueOverlay(int priority);

  // True when drawing paints every pixel of the widget's rectangle opaquely: the
  // manager skips drawing top-level widgets it wholly covers (they stay dirty).
  virtual bool CoversOpaquely() { return false; }
  // True while drawing queues an overlay, which shows even where the widget is covered.
  virtual bool QueuesOverlay() { return false; }

  bool mVisible = true;
  bool mMouseVisible = true;
  bool mDisabled = false;
  bool mHasFocus = false;
  bool mIsDown = false;
  bool mIsOver = false;
  bool mHasTransparencies = false;
  std::vector<Color> mColors;
  Insets mInsets;
  bool mHandCursor = false;
  bool mWantsFocus = false;
  Widget* mTabPrev = nullptr;
  Widget* mTabNext = nullptr;
};

} // namespace Lumo
