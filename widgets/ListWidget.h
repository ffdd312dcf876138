#pragma once
// A list box: one line of text per entry, each with a number of its own, a selected
// entry, vertical scrolling by the wheel and the arrow keys, horizontal scrolling when
// the widest line is wider than the box.

#include <string>
#include <vector>

#include "widgets/ListListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Font;

class ListWidget : public Widget {
public:
  enum { COLOR_BKG = 0, COLOR_OUTLINE, COLOR_TEXT, COLOR_HILITE, COLOR_HILITE_TEXT, NUM_COLORS };

  ListWidget(int id, ListListener* listener);
  ~ListWidget() override;
  ListWidget(const ListWidget&) = delete;
  ListWidget& operator=(const ListWidget&) = delete;

  // A copy of the font; none: the default one.
  void SetFont(Font* font);
  Font* GetFont();
  // Appends an entry; its index.
  int AddLine(const std::u16string& text, int data);
  void Clear();
  int GetLineCount() const { return static_cast<int>(mLines.size()); }
  int GetLineData(int index) const;
  int GetLineHeight();
  // The entry under a point of the box (-1: none).
  int GetLineAt(int x, int y);
  void SetSelected(int index);
  // The width the lines need: the widest line plus the font's average character width.
  int GetExtent();

  void Draw(Graphics* g) override;
  bool WantsFocus() override { return true; }
  void KeyDown(int key) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  void MouseWheel(int delta) override;

  int mId;
  ListListener* mListener;
  std::vector<std::u16string> mLines;
  std::vector<int> mData;
  int mSelected = -1;
  int mTopLine = 0; // first visible entry
  int mLeftX = 0;   // horizontal scroll in pixels
  Font* mFont = nullptr; // owned

private:
  void EnsureFont();
  int VisibleLines();
  void ScrollToSelected();
};

} // namespace Lumo
