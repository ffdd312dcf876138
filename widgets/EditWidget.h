#pragma once
// A one-line text entry: cursor and selection, a horizontally scrolling view, a
// blinking caret, clipboard copy, cut and paste, a one-step undo, limits on length and
// pixel width, and an optional password character. Every change can be vetted by the
// listener.

#include <string>
#include <vector>

#include "widgets/EditListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Font;

class EditWidget : public Widget {
public:
  enum {
    COLOR_BKG = 0,
    COLOR_OUTLINE,
    COLOR_TEXT,
    COLOR_HILITE,
    COLOR_HILITE_TEXT,
    NUM_COLORS
  };

  struct WidthCheck {
    Font* mFont; // owned
    int mWidth;  // -1: the field's maxPixels
  };

  EditWidget(int id, EditListener* listener);
  ~EditWidget() override;

  virtual void ProcessKey(int keyCode, char16_t ch);
  virtual void SelectWord();
  virtual void SetFont(Font* font, Font* widthLimitFont = nullptr);
  virtual void SetText(const std::u16string& text, bool leftPosToZero = true);
  virtual bool IsWordChar(char16_t ch);
  virtual int GetCharAt(int x, int y);
  virtual void ScrollToCursor(bool bigJump);

  void Invalidate() override;
  void Update() override;
  void Draw(Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  bool WantsFocus() override { return true; }
  void GotFocus() override;
  void LostFocus() override;
  void KeyChar(char16_t ch) override;
  void KeyDown(int key) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  void MouseButtonUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;

  const std::u16string& GetDisplayText();
  void AddWidthLimitFont(Font* font, int maxWidth = -1);
  void ClearWidthLimitFonts();
  void EnforceWidthLimits();
  void PlaceCaret();
  bool HasSelection() const { return mSelectionAnchor != -1 && mSelectionAnchor != mCursorPos; }

  int mId;
  std::u16string mText;
  std::u16string mDisplayText;
  Font* mFont = nullptr; // owned
  std::vector<WidthCheck> mWidthLimitFonts;
  EditListener* mListener;
  bool mCaretShown = false;
  bool mWordSelecting = false;
  int mCursorPos = 0;
  int mSelectionAnchor = -1;
  int mBlinkCount = 0;
  int mBlinkInterval = 40;
  int mFirstVisible = 0;
  int mMaxChars = -1;
  int mMaxPixels = -1;
  char16_t mPasswordChar = 0;
  std::u16string mUndoText;
  int mUndoCursor = 0;
  int mUndoAnchor = 0;
  int mLastEditPos = 0;
  int mCaretX = 0, mCaretY = 0; // where the system caret was placed

private:
  void EnsureFont();
  // Widths of the display text's prefixes in the field's font, measured once for each
  // text, so scrolling and hit tests over a long text stay linear.
  const std::vector<int>& DisplayWidths();
  static int PrefixWidth(const std::vector<int>& widths, int count);

  std::u16string mMeasuredText;
  Font* mMeasuredFont = nullptr;
  bool mMeasured = false;
  std::vector<int> mMeasuredWidths;
};

} // namespace Lumo
