/*
 * Keeps the state of one node in the widget tree and offers the drawing helpers its controls
 * share. Setters store a value, mark the widget for redrawing through WidgetContainer and, where a
 * manager is attached, tell it when the widget under the mouse may have changed. Mouse events
 * arrive with the button folded into a signed click count and are unfolded here for the
 * overridable hooks.
 */
#include "widgets/Widget.h"

#include <algorithm>
#include <cstdlib>

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
const Color kBlack(0, 0, 0, 255);
}

Widget::~Widget() {
  // Owners remove a widget before deleting it; one deleted while still in a tree is
  // taken out here, so no container or manager keeps a pointer to freed memory. The
  // plain removal: an owner's override could queue the dying widget for deletion.
  if (mParent)
    mParent->WidgetContainer::RemoveWidget(this);
}

// Hiding needs the full invalidation, because siblings underneath show through again. The mouse is
// rechecked since a still pointer may now be over another widget.
void Widget::SetVisible(bool visible) {
  if (mVisible == visible)
    return;
  mVisible = visible;
  if (visible)
    Invalidate();
  else
    InvalidateFull();
  if (mWidgetManager)
    mWidgetManager->RecheckMouse();
}

void Widget::SetColorsRGBA(const int (*rows)[4], int count) {
  mColors.clear();
  for (int i = 0; i < count; ++i)
    SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
  Invalidate();
}

void Widget::SetColorsRGB(const int (*rows)[3], int count) {
  mColors.clear();
  for (int i = 0; i < count; ++i)
    SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], 255));
  Invalidate();
}

// The table grows to fit: index 3 on an empty table gives four entries, with 0 to 2 black.
void Widget::SetColor(int index, const Color& color) {
  if (index < 0)
    return;
  if (static_cast<size_t>(index) >= mColors.size())
    mColors.resize(static_cast<size_t>(index) + 1, kBlack);
  mColors[static_cast<size_t>(index)] = color;
  Invalidate();
}

Color Widget::GetColorOr(int index, const Color& fallback) const {
  if (index < 0 || static_cast<size_t>(index) >= mColors.size())
    return fallback;
  return mColors[static_cast<size_t>(index)];
}

// The reference may point into mColors, so don't hold it across a SetColor that can grow the
// table.
const Color& Widget::GetColor(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= mColors.size())
    return kBlack;
  return mColors[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool disabled) {
  if (mDisabled == disabled)
    return;
  mDisabled = disabled;
  if (disabled && mWidgetManager)
    mWidgetManager->ForgetWidget(this);
  Invalidate();
  // A pointer already resting on the widget need not move again, so its last position is played
  // back. That position is compared with absolute coordinates, hence GetAbsPos.
  if (!disabled && mWidgetManager) {
    WidgetManager* m = mWidgetManager;
    Point p = GetAbsPos();
    if (m->mLastMouseX >= p.mX && m->mLastMouseY >= p.mY && m->mLastMouseX < p.mX + mWidth &&
        m->mLastMouseY < p.mY + mHeight)
      m->TrackMouse(m->mLastMouseX, m->mLastMouseY);
  }
}

void Widget::ShowHandCursor(bool show) {
  if (mWidgetManager && gAppBase)
    gAppBase->SetCursorKind(show ? CURSOR_HAND : CURSOR_POINTER);
}

void Widget::Resize(int x, int y, int width, int height) {
  if (x == mX && y == mY && width == mWidth && height == mHeight)
    return;
  // Must come before the fields change: the overlap tests still see the old rectangle, whose
  // background has to be redrawn.
  InvalidateFull();
  mX = x;
  mY = y;
  mWidth = width;
  mHeight = height;
  Invalidate();
  if (mWidgetManager)
    mWidgetManager->RecheckMouse();
}

// Key 9 moves the focus to mTabNext, or to mTabPrev while key 16 is held; a null neighbour leaves
// it alone. An override must call this to keep that.
void Widget::KeyDown(int key) {
  if (key != 9 || !mWidgetManager)
    return;
  Widget* next = mWidgetManager->mKeyDown[16] ? mTabPrev : mTabNext;
  if (next)
    mWidgetManager->SetFocus(next);
}

// A count of 3 means one click of button 2, and a negative count is button 1: -2 becomes button 1
// with count 2. The rest goes to button 0.
void Widget::MouseDown(int x, int y, int signedClickCount) {
  if (signedClickCount == 3)
    MouseButtonDown(x, y, 2, 1);
  else if (signedClickCount < 0)
    MouseButtonDown(x, y, 1, -signedClickCount);
  else
    MouseButtonDown(x, y, 0, signedClickCount);
}

void Widget::MouseUp(int x, int y, int signedClickCount) {
  MouseUpAt(x, y);
  if (signedClickCount == 3)
    MouseButtonUp(x, y, 2, 1);
  else if (signedClickCount < 0)
    MouseButtonUp(x, y, 1, -signedClickCount);
  else
    MouseButtonUp(x, y, 0, signedClickCount);
}

void Widget::QueueOverlay(int priority) {
  if (mWidgetManager)
    mWidgetManager->QueueOverlay(this, priority);
}

// y is the baseline, so the returned box starts one ascent higher. Text wider than the widget
// hangs over both sides: width 100 and text 140 give x = -20.
Rect Widget::DrawCenteredText(Graphics* g, int y, const std::u16string& text) {
  Font* font = g->GetFont();
  if (!font)
    return Rect();
  int w = font->StringWidth(text);
  int x = (mWidth - w) / 2;
  g->DrawString(text, x, y);
  return Rect(x, y - font->GetAscent(), w, font->GetHeight());
}

Rect Widget::DrawCenteredShadowText(Graphics* g, int y, const std::u16string& text,
                                    const Color& color, const Color& shadowColor,
                                    const Point& offset) {
  Font* font = g->GetFont();
  if (!font)
    return Rect();
  int w = font->StringWidth(text);
  int x = (mWidth - w) / 2;
  g->SetColor(shadowColor);
  g->DrawString(text, x + offset.mX, y + offset.mY);
  g->SetColor(color);
  g->DrawString(text, x, y);
  // The box spans both copies: an offset of (2, -1) keeps the left edge, raises the top by 1, and
  // adds 2 to the width and 1 to the height.
  return Rect(x + std::min(offset.mX, 0), y + std::min(offset.mY, 0) - font->GetAscent(),
              w + std::abs(offset.mX), font->GetHeight() + std::abs(offset.mY));
}

int Widget::DrawTextLine(Graphics* g, const std::u16string& text, int x, int y, int width,
                         int justification, bool draw, int start, int length) {
  bool old = g->mWriteColoredString;
  g->mWriteColoredString = true;
  int r = g->DrawTextLine(text, x, y, width, justification, draw, start, length, -1);
  g->mWriteColoredString = old;
  return r;
}

int Widget::DrawTextWrapped(Graphics* g, const Rect& bounds, const std::u16string& text,
                            int lineSpacing, int justification) {
  bool old = g->mWriteColoredString;
  g->mWriteColoredString = true;
  int r = g->DrawTextWrapped(bounds, text, lineSpacing, justification, nullptr, -1, nullptr);
  g->mWriteColoredString = old;
  return r;
}

int Widget::GetWrappedTextHeight(Graphics* g, int width, const std::u16string& text,
                                 int lineSpacing) {
  int maxWidth = 0;
  return g->GetWrappedTextHeight(width, text, lineSpacing, &maxWidth);
}

int Widget::CountDigits(int n) {
  // Division rather than growing powers of ten, which would overflow past 10^9.
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

void Widget::DrawNumber(Graphics* g, int number, int x, int y, Image* digits, int spacing) {
  if (!digits || number < 0)
    return; // a negative number has no cells in the strip
  int cellWidth = digits->GetWidth() / 10;
  int count = CountDigits(number);
  int divisor = 1;
  for (int i = 1; i < count; ++i)
    divisor *= 10;
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    // For 305 the divisor runs 100, 10, 1 and picks 3, 0, 5.
    int digit = (number / divisor) % 10;
    divisor /= 10;
    // Clipping a copy leaves the clip of g as it was. The strip is shifted left until the wanted
    // cell lies in the clip: with cells 12 wide, digit 3 moves it by 36.
    Graphics* copy = g->CreateCopy();
    copy->ClipRect(x + offset, y, cellWidth, digits->GetHeight());
    copy->DrawImage(digits, x + offset - cellWidth * digit, y);
    delete copy;
    offset += cellWidth + spacing;
  }
}

} // namespace Lumo
