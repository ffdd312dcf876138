/*
 * Keeps text entries, each paired with a number, and turns keys, clicks and the wheel into a
 * selection and a scroll position that Draw reads. Keys and clicks select through SetSelected,
 * which bounds the index and scrolls it into view without telling the listener; only a click or
 * Return is reported. Vertical scrolling counts whole entries, horizontal scrolling counts pixels.
 * Drawing and hit testing share the 2-pixel margin and the line height, so these must change
 * together.
 */
#include "widgets/ListWidget.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

ListWidget::ListWidget(int id, ListListener* listener) : mId(id), mListener(listener) {
  const int colors[NUM_COLORS][3] = {
      {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 128}, {255, 255, 255}};
  SetColorsRGB(colors, NUM_COLORS);
}

ListWidget::~ListWidget() { delete mFont; }

void ListWidget::EnsureFont() {
  if (!mFont)
    mFont = new SysFont("Tahoma", 8);
}

void ListWidget::SetFont(Font* font) {
  delete mFont;
  mFont = font ? font->Duplicate() : nullptr;
  Invalidate();
}

Font* ListWidget::GetFont() {
  EnsureFont();
  return mFont;
}

int ListWidget::AddLine(const std::u16string& text, int data) {
  // mLines and mData grow and clear together, since GetLineData checks an index against mLines and
  // then reads mData.
  mLines.push_back(text);
  mData.push_back(data);
  Invalidate();
  return GetLineCount() - 1;
}

void ListWidget::Clear() {
  mLines.clear();
  mData.clear();
  mSelected = -1;
  mTopLine = 0;
  mLeftX = 0;
  Invalidate();
}

int ListWidget::GetLineData(int index) const {
  return index >= 0 && index < GetLineCount() ? mData[static_cast<size_t>(index)] : 0;
}

int ListWidget::GetLineHeight() {
  EnsureFont();
  return std::max(mFont->GetHeight() + 2, 1);
}

// Whole entries that fit, at least 1 so that a page is never empty: height 100 and line height 15
// give 96 / 15 = 6.
int ListWidget::VisibleLines() { return std::max((mHeight - 4) / GetLineHeight(), 1); }

int ListWidget::GetLineAt(int x, int y) {
  // Testing y before the division matters: an offset of -1 would round to 0 and hit the top entry.
  if (x < 0 || x >= mWidth || y < 2 || y >= mHeight - 2)
    return -1;
  int index = mTopLine + (y - 2) / GetLineHeight();
  return index < GetLineCount() ? index : -1;
}

int ListWidget::GetExtent() {
  EnsureFont();
  int widest = 0;
  for (const std::u16string& line : mLines)
    widest = std::max(widest, mFont->StringWidth(line));
  // The average character width, as the system's list box adds it.
  int average = std::max(mFont->StringWidth(u"x"), 1);
  return widest + average;
}

void ListWidget::SetSelected(int index) {
  mSelected = index >= 0 && index < GetLineCount() ? index : -1;
  ScrollToSelected();
  Invalidate();
}

// Moves the view no further than needed: with 6 entries visible from 0, selecting 9 sets the top
// to 9 - 6 + 1 = 4.
void ListWidget::ScrollToSelected() {
  if (mSelected < 0)
    return;
  if (mSelected < mTopLine)
    mTopLine = mSelected;
  else if (mSelected >= mTopLine + VisibleLines())
    mTopLine = mSelected - VisibleLines() + 1;
}

void ListWidget::Draw(Graphics* g) {
  EnsureFont();
  g->SetColor(GetColor(COLOR_BKG));
  g->FillRect(0, 0, mWidth, mHeight);
  g->SetColor(GetColor(COLOR_OUTLINE));
  g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
  Graphics pass(*g);
  pass.ClipRect(2, 2, mWidth - 4, mHeight - 4);
  pass.SetFont(mFont);
  int h = GetLineHeight();
  for (int i = mTopLine, y = 2; i < GetLineCount() && y < mHeight - 2; ++i, y += h) {
    bool selected = i == mSelected;
    if (selected) {
      pass.SetColor(GetColor(COLOR_HILITE));
      pass.FillRect(2, y, mWidth - 4, h);
    }
    pass.SetColor(GetColor(selected ? COLOR_HILITE_TEXT : COLOR_TEXT));
    pass.DrawString(mLines[static_cast<size_t>(i)], 4 - mLeftX, y + 1 + mFont->GetAscent());
  }
}

void ListWidget::KeyDown(int key) {
  int count = GetLineCount();
  if (count == 0)
    return;
  switch (key) {
  // With nothing selected (-1), Up and Down both land on entry 0: max(-2, 0) and min(0, count -
  // 1).
  case VK_UP: SetSelected(std::max(mSelected - 1, 0)); break;
  case VK_DOWN: SetSelected(std::min(mSelected + 1, count - 1)); break;
  case VK_PRIOR: SetSelected(std::max(mSelected - VisibleLines(), 0)); break;
  case VK_NEXT: SetSelected(std::min(std::max(mSelected, 0) + VisibleLines(), count - 1)); break;
  case VK_HOME: SetSelected(0); break;
  case VK_END: SetSelected(count - 1); break;
  case VK_LEFT:
    mLeftX = std::max(mLeftX - 8, 0);
    Invalidate();
    break;
  case VK_RIGHT:
    // An extent of 300 in a box 204 wide stops at 100; lines that fit give a limit of 0.
    mLeftX = std::clamp(mLeftX + 8, 0, std::max(GetExtent() - (mWidth - 4), 0));
    Invalidate();
    break;
  case VK_RETURN:
    if (mSelected >= 0 && mListener)
      mListener->ListClicked(mId, mSelected, 0);
    break;
  default: Widget::KeyDown(key); break;
  }
}

void ListWidget::MouseButtonDown(int x, int y, int button, int clickCount) {
  if (button != 0) // the left button only
    return;
  int index = GetLineAt(x, y);
  if (index < 0)
    return;
  SetSelected(index);
  if (mListener)
    mListener->ListClicked(mId, index, clickCount);
}

void ListWidget::MouseWheel(int delta) {
  // The last page stays full: 20 entries with 6 visible give a highest top of 14. A positive delta
  // scrolls towards the start.
  int maxTop = std::max(GetLineCount() - VisibleLines(), 0);
  mTopLine = std::clamp(mTopLine - delta, 0, maxTop);
  Invalidate();
}

} // namespace Lumo
