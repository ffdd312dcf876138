/*
 * A single-line text field with selection, one level of undo, password masking and limits on
 * length and pixel width. KeyChar and KeyDown both lead to ProcessKey, which edits the text,
 * applies the limits, scrolls to the cursor, asks the listener's AllowText and then keeps or takes
 * back the result. The mouse handlers move the cursor through GetCharAt. The selection lies
 * between mSelectionAnchor and mCursorPos, with -1 as the anchor for none, and mFirstVisible is
 * the first character drawn. Measuring goes through the cached prefix widths of the displayed
 * text, which differs from mText under a password character.
 */
#include "widgets/EditWidget.h"

#include <algorithm>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/win32/WinUser.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
int Len(const std::u16string& s) { return static_cast<int>(s.size()); }
int ClampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

EditWidget::EditWidget(int id, EditListener* listener) : mId(id), mListener(listener) {
  static const int kColors[NUM_COLORS][3] = {
      {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  SetColorsRGB(kColors, NUM_COLORS);
}

EditWidget::~EditWidget() {
  delete mFont;
  ClearWidthLimitFonts();
}

void EditWidget::EnsureFont() {
  if (!mFont)
    mFont = new SysFont(gAppBase, "Arial Unicode MS", 10, 0);
}

const std::vector<int>& EditWidget::DisplayWidths() {
  const std::u16string& s = GetDisplayText();
  // Measures again only when the font or the displayed text changed. The result has one entry more
  // than the text: entry i is the width of the first i characters, so entry 0 is 0.
  if (!mMeasured || mMeasuredFont != mFont || mMeasuredText != s) {
    mMeasuredText = s;
    mMeasuredFont = mFont;
    mMeasured = true;
    if (mFont)
      mFont->PrefixWidths(s, mMeasuredWidths);
    else
      mMeasuredWidths.assign(s.size() + 1, 0);
  }
  return mMeasuredWidths;
}

// Width of the first count characters; count is held to the text.
int EditWidget::PrefixWidth(const std::vector<int>& widths, int count) {
  return widths[static_cast<size_t>(ClampTo(count, 0, static_cast<int>(widths.size()) - 1))];
}

const std::u16string& EditWidget::GetDisplayText() {
  if (mPasswordChar == 0)
    return mText;
  // The mask depends on the length alone, so it is rebuilt when the length changes.
  if (mDisplayText.size() != mText.size())
    mDisplayText.assign(mText.size(), mPasswordChar);
  return mDisplayText;
}

void EditWidget::Invalidate() {
  // A background that is not opaque blends with what lies beneath it, so it takes the fuller
  // invalidation.
  if (GetColor(COLOR_BKG).mAlpha == 255)
    Widget::Invalidate();
  else
    InvalidateFull();
}

void EditWidget::SetText(const std::u16string& text, bool leftPosToZero) {
  mText = text;
  // Cursor at the end and anchor at 0 select the whole text, so the next typed character replaces
  // it. The length and width limits are not applied here but in ProcessKey.
  mCursorPos = Len(mText);
  mSelectionAnchor = 0;
  if (leftPosToZero)
    mFirstVisible = 0;
  else
    ScrollToCursor(true);
  Invalidate();
}

void EditWidget::SetFont(Font* font, Font* widthLimitFont) {
  delete mFont;
  mFont = font ? font->Duplicate() : nullptr;
  mMeasured = false; // a new font may sit where the old one was
  ClearWidthLimitFonts();
  if (widthLimitFont)
    AddWidthLimitFont(widthLimitFont, -1);
}

void EditWidget::AddWidthLimitFont(Font* font, int maxWidth) {
  if (font)
    mWidthLimitFonts.push_back(WidthCheck{font->Duplicate(), maxWidth});
}

void EditWidget::ClearWidthLimitFonts() {
  for (WidthCheck& c : mWidthLimitFonts)
    delete c.mFont;
  mWidthLimitFonts.clear();
}

void EditWidget::EnforceWidthLimits() {
  if (mMaxPixels <= 0 && mWidthLimitFonts.empty())
    return;
  // Drops the last character while the text is wider than limit, from one measurement.
  std::vector<int> widths;
  auto cut = [&](Font* font, int limit) {
    font->PrefixWidths(mText, widths);
    // With prefix widths 0, 6, 12, 18 and a limit of 13, n goes from 3 to 2 and two characters
    // stay.
    size_t n = mText.size();
    while (n > 0 && widths[n] > limit)
      --n;
    mText.resize(n);
  };
  if (mWidthLimitFonts.empty()) {
    if (mFont)
      cut(mFont, mMaxPixels);
    return;
  }
  // Each font measures the text as the one before left it, so the result fits all the limits.
  for (WidthCheck& c : mWidthLimitFonts) {
    int limit = c.mWidth > 0 ? c.mWidth : mMaxPixels;
    if (limit > 0)
      cut(c.mFont, limit);
  }
}

bool EditWidget::IsWordChar(char16_t ch) {
  // ASCII letters, digits, the underscore and the range 192 to 255, which holds the accented
  // Latin-1 letters; letters of other scripts count as separators.
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
         ch == u'_' || (ch >= 192 && ch <= 255);
}

int EditWidget::GetCharAt(int x, int) {
  const std::vector<int>& widths = DisplayWidths();
  int len = static_cast<int>(widths.size()) - 1;
  int first = ClampTo(mFirstVisible, 0, len);
  int base = PrefixWidth(widths, first);
  int result = 0;
  for (int i = first; i < len; ++i) {
    int w1 = PrefixWidth(widths, i) - base;
    int w2 = PrefixWidth(widths, i + 1) - base;
    // The cursor goes behind a character once x reaches its middle plus 5, which covers the 4
    // pixel text margin. With 10 pixel characters, x 9 gives position 0 and x 10 gives 1.
    if (x >= (w1 + w2) / 2 + 5)
      result = i + 1;
  }
  return result;
}

void EditWidget::ScrollToCursor(bool bigJump) {
  int step = bigJump ? 10 : 1;
  // Needs a cursor of at least 0: mFirstVisible stops at 0, so a negative one would keep this loop
  // running. With a step of 10, a cursor at 3 and a view at 15, it goes to 5 and then 0.
  while (mCursorPos < mFirstVisible) {
    mFirstVisible = std::max(0, mFirstVisible - step);
    Invalidate();
  }
  if (!mFont)
    return;
  const std::u16string& s = GetDisplayText();
  const std::vector<int>& widths = DisplayWidths();
  // Scrolls on while the cursor lies beyond the text area, which is mWidth less 4 pixels on each
  // side. A field too narrow to have such an area is left alone.
  while (mWidth >= 9 &&
         PrefixWidth(widths, mCursorPos) - PrefixWidth(widths, mFirstVisible) >= mWidth - 8) {
    int next = std::min(mFirstVisible + step, Len(s) - 1);
    // The view cannot advance past the last character, so stop here rather than loop for ever.
    if (next <= mFirstVisible)
      break;
    mFirstVisible = next;
    Invalidate();
  }
}

void EditWidget::SelectWord() {
  const std::u16string& s = GetDisplayText();
  int len = Len(s);
  if (mCursorPos >= len)
    return;
  // In "foo bar" with the cursor at 1, the anchor goes back to 0, the cursor runs to 2, the last
  // letter, and the final step puts it behind the word at 3.
  mSelectionAnchor = mCursorPos;
  while (mSelectionAnchor > 0 && IsWordChar(s[static_cast<size_t>(mSelectionAnchor - 1)]))
    --mSelectionAnchor;
  while (mCursorPos < len - 1 && IsWordChar(s[static_cast<size_t>(mCursorPos + 1)]))
    ++mCursorPos;
  ++mCursorPos;
}

void EditWidget::ProcessKey(int keyCode, char16_t ch) {
  // Shift and Ctrl on their own do nothing, or pressing one would already drop the selection.
  if (keyCode == 16 || keyCode == 17)
    return;
  bool shift = mWidgetManager && mWidgetManager->mKeyDown[16];
  bool ctrl = mWidgetManager && mWidgetManager->mKeyDown[17];
  // Positions kept by SetText, undo or a caller may lie outside the text.
  mCursorPos = ClampTo(mCursorPos, 0, Len(mText));
  if (mSelectionAnchor != -1)
    mSelectionAnchor = ClampTo(mSelectionAnchor, 0, Len(mText));

  bool clearSelection = !shift;
  bool changed = false;
  // Shift starts a selection at the cursor. If the key then does not move the cursor, the anchor
  // equals it and is cleared near the end.
  if (shift && mSelectionAnchor == -1)
    mSelectionAnchor = mCursorPos;
  std::u16string oldText = mText;
  int oldCursor = mCursorPos;
  int oldAnchor = mSelectionAnchor;
  int oldFirstVisible = mFirstVisible;
  // These two bounds mean something only when there is a selection: without one the anchor is -1
  // and selStart would be too. Callers of removeSelection therefore check HasSelection first.
  int selStart = std::min(mCursorPos, mSelectionAnchor);
  int selEnd = std::max(mCursorPos, mSelectionAnchor);
  auto removeSelection = [&] {
    mText.erase(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart));
    mCursorPos = selStart;
    mSelectionAnchor = -1;
    changed = true;
  };

  if (ch == 3 || ch == 24) {
    if (HasSelection()) {
      // Taken from the displayed text, so a password field puts its mask characters on the
      // clipboard and not the password.
      const std::u16string& s = GetDisplayText();
      std::u16string part = s.substr(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart));
      if (gAppBase)
        gAppBase->WriteClipboardText(WStringToString(part));
      if (ch == 3)
        clearSelection = false;
      else
        removeSelection();
    } else {
      clearSelection = false;
    }
  } else if (ch == 22) {
    std::u16string clip = gAppBase ? StringToWString(gAppBase->ReadClipboardText()) : std::u16string();
    if (!clip.empty()) {
      EnsureFont();
      std::u16string kept;
      for (char16_t c : clip) {
        // Pasting stops at the first line break, since the field has one line: "ab", a break and
        // "cd" insert "ab". Characters the font gives no width and those the listener refuses are
        // skipped.
        if (c == 13 || c == 10)
          break;
        if (mFont->CharWidth(c) == 0)
          continue;
        if (mListener && !mListener->AllowChar(mId, c))
          continue;
        kept.push_back(c);
      }
      if (HasSelection())
        removeSelection();
      mText.insert(static_cast<size_t>(mCursorPos), kept);
      mCursorPos += Len(kept);
      changed = true;
    }
  } else if (ch == 26) {
    // Swapping instead of copying makes a second Ctrl+Z bring the undone text back. changed stays
    // false, so the code at the end does not overwrite the undo slot.
    std::swap(mText, mUndoText);
    std::swap(mCursorPos, mUndoCursor);
    std::swap(mSelectionAnchor, mUndoAnchor);
    mLastEditPos = -1;
    clearSelection = false;
  } else {
    const std::u16string& s = GetDisplayText();
    int len = Len(s);
    switch (keyCode) {
    case 37: // Left
      if (ctrl) {
        // Ctrl+Left passes the separators before the cursor, then the word: in "foo bar" it goes
        // from 4 over 3 to 0.
        while (mCursorPos > 0 && !IsWordChar(s[static_cast<size_t>(mCursorPos - 1)]))
          --mCursorPos;
        while (mCursorPos > 0 && IsWordChar(s[static_cast<size_t>(mCursorPos - 1)]))
          --mCursorPos;
      } else if (!shift && HasSelection()) {
        mCursorPos = selStart;
      } else {
        --mCursorPos;
      }
      break;
    case 39: // Right
      if (ctrl) {
        // Both loops look one character ahead, and the step below completes the move: in "foo bar"
        // they go from 0 to 3 and the step lands on 4, the start of "bar".
        while (mCursorPos < len - 1 && IsWordChar(s[static_cast<size_t>(mCursorPos + 1)]))
          ++mCursorPos;
        while (mCursorPos < len - 1 && !IsWordChar(s[static_cast<size_t>(mCursorPos + 1)]))
          ++mCursorPos;
      }
      if (!shift && HasSelection())
        mCursorPos = selEnd;
      else
        ++mCursorPos;
      break;
    case 8: // Backspace
      if (!mText.empty()) {
        if (HasSelection()) {
          removeSelection();
        } else {
          if (mCursorPos > 0)
            mText.erase(static_cast<size_t>(mCursorPos - 1), 1);
          int newCursor = mCursorPos - 1;
          mSelectionAnchor = -1;
          // A run of backspaces shares one undo step. From cursor 5 the first sets mLastEditPos to
          // 3; the second arrives with newCursor 3, matches it and takes no new snapshot. At the
          // start of the text newCursor is -1, which the clamp further down repairs.
          if (newCursor != mLastEditPos)
            changed = true;
          mLastEditPos = newCursor - 1;
          mCursorPos = newCursor;
        }
      }
      break;
    case 46: // Delete
      if (!mText.empty()) {
        if (HasSelection()) {
          removeSelection();
        } else {
          if (mCursorPos < Len(mText))
            mText.erase(static_cast<size_t>(mCursorPos), 1);
          if (mCursorPos != mLastEditPos)
            changed = true;
          mLastEditPos = mCursorPos;
        }
      }
      break;
    case 36: mCursorPos = 0; break;
    case 35: mCursorPos = Len(mText); break;
    case 13:
      if (mListener)
        mListener->EditTextEntered(mId, mText);
      break;
    default: {
      // Backspace and Enter can also arrive as characters 8 and 13; being below 32 they are not
      // inserted here, as their key codes have their own cases above.
      bool insert = ch >= 32 && ch <= 255;
      if (insert) {
        EnsureFont();
        insert = mFont->StringWidth(std::u16string(1, ch)) > 0 &&
                 (!mListener || mListener->AllowChar(mId, ch));
      }
      if (insert) {
        if (HasSelection()) {
          removeSelection();
        } else {
          // Typing straight on continues the same undo step: each character goes one place after
          // mLastEditPos, and a jump elsewhere starts a new one.
          if (mCursorPos != mLastEditPos + 1)
            changed = true;
          mLastEditPos = mCursorPos;
        }
        mText.insert(static_cast<size_t>(mCursorPos), 1, ch);
        ++mCursorPos;
        mSelectionAnchor = -1;
        ScrollToCursor(false);
      } else {
        // A key that does nothing here leaves the selection as it was.
        clearSelection = false;
      }
      break;
    }
    }
  }

  // The limit cuts from the end, not at the cursor: with room for 3, typing X after the a of "abc"
  // gives "aXbc" and then "aXb". An mMaxChars of -1 means no limit.
  if (mMaxChars != -1 && Len(mText) > mMaxChars)
    mText.resize(static_cast<size_t>(std::max(mMaxChars, 0)));
  EnforceWidthLimits();
  mCursorPos = ClampTo(mCursorPos, 0, Len(mText));
  // A cut text must not leave the anchor past its end.
  if (mSelectionAnchor != -1)
    mSelectionAnchor = ClampTo(mSelectionAnchor, 0, Len(mText));
  // A moving caret is shown at once and its blink starts over, so it does not vanish while the
  // user navigates.
  if (mCursorPos != oldCursor) {
    mBlinkCount = 0;
    mCaretShown = true;
  }
  ScrollToCursor(true);
  if (clearSelection || mSelectionAnchor == mCursorPos)
    mSelectionAnchor = -1;
  if (mListener && !mListener->AllowText(mId, mText)) {
    // The view goes back with the text: scrolled for the refused one, it could show
    // nothing of this one.
    mText = oldText;
    mCursorPos = oldCursor;
    mSelectionAnchor = oldAnchor;
    mFirstVisible = oldFirstVisible;
  } else if (changed) {
    // The state from before this key becomes the single undo level, replacing the previous one.
    mUndoText = oldText;
    mUndoCursor = oldCursor;
    mUndoAnchor = oldAnchor;
  }
  Invalidate();
}

void EditWidget::KeyChar(char16_t ch) { ProcessKey(0, ch); }

void EditWidget::KeyDown(int key) {
  // Letter codes 65 to 89 are left to KeyChar and AllowKey is not asked about them.
  if (!(key >= 65 && key <= 89) && (!mListener || mListener->AllowKey(mId, key)))
    ProcessKey(key, 0);
  Widget::KeyDown(key);
}

void EditWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  ScrollToCursor(false);
}

// The system caret stands at the focused field, so that a tablet's input panel and the
// input methods of any machine show themselves there. It has no width and the field's
// height: an input method's candidates then go just below the field.
void EditWidget::PlaceCaret() {
  if (!gAppBase)
    return;
  Point p = GetAbsPos();
  // Held 10 pixels inside the window: in a window 800 wide, a field at 795 puts the caret at 790.
  mCaretX = ClampTo(p.mX, 10, gAppBase->mWidth - 10);
  mCaretY = ClampTo(p.mY, 10, gAppBase->mHeight - 10);
  SetCaretPos(mCaretX, mCaretY);
}

void EditWidget::Update() {
  Widget::Update();
  if (!mHasFocus)
    return;
  PlaceCaret(); // the field may have moved
  // The count must exceed the interval, so an interval of 40 flips the caret on every 41st update.
  if (++mBlinkCount > mBlinkInterval) {
    Invalidate();
    mBlinkCount = 0;
    mCaretShown = !mCaretShown;
  }
}

void EditWidget::GotFocus() {
  Widget::GotFocus();
  // The caret is made on focus and destroyed on losing it because Windows keeps just one per
  // message queue, shared by all its windows.
  if (gAppBase && gAppBase->mHWnd && CreateCaret(gAppBase->mHWnd, nullptr, 0, mHeight)) {
    PlaceCaret();
    ShowCaret(gAppBase->mHWnd);
  }
  mCaretShown = true;
  mBlinkCount = 0;
  Invalidate();
}

void EditWidget::LostFocus() {
  Widget::LostFocus();
  if (gAppBase && gAppBase->mHWnd) {
    HideCaret(gAppBase->mHWnd);
    DestroyCaret();
  }
  mCaretShown = false;
  Invalidate();
}

void EditWidget::MouseEnter() {
  if (gAppBase)
    gAppBase->SetCursorKind(CURSOR_TEXT);
}

void EditWidget::MouseLeave() {
  if (gAppBase)
    gAppBase->SetCursorKind(CURSOR_POINTER);
}

void EditWidget::MouseButtonDown(int x, int y, int, int clickCount) {
  mSelectionAnchor = -1;
  mCursorPos = GetCharAt(x, y);
  if (clickCount > 1) {
    mWordSelecting = true;
    SelectWord();
  }
  Invalidate();
  ScrollToCursor(false);
}

void EditWidget::MouseDrag(int x, int y) {
  // The first movement after a press fixes the anchor where the button went down; later ones move
  // the cursor end alone.
  if (mSelectionAnchor == -1)
    mSelectionAnchor = mCursorPos;
  mCursorPos = GetCharAt(x, y);
  Invalidate();
  ScrollToCursor(false);
}

void EditWidget::MouseButtonUp(int x, int y, int, int) {
  if (mSelectionAnchor == mCursorPos)
    mSelectionAnchor = -1;
  // After a double click the word under the release point is the one that stays selected.
  if (mWordSelecting) {
    mCursorPos = GetCharAt(x, y);
    SelectWord();
    mWordSelecting = false;
  }
  Invalidate();
}

void EditWidget::Draw(Graphics* g) {
  EnsureFont();
  const std::u16string& s = GetDisplayText();
  int first = ClampTo(mFirstVisible, 0, Len(s));
  std::u16string shown = s.substr(static_cast<size_t>(first));
  g->SetColor(GetColor(COLOR_BKG));
  g->FillRect(0, 0, mWidth, mHeight);
  int ty = (mHeight - mFont->GetHeight()) / 2;
  int baseline = ty + mFont->GetAscent();
  {
    // The clip is set on a copy, so it does not cut off the outline drawn with g at the end.
    Graphics pass(*g);
    pass.SetFont(mFont);
    pass.ClipRect(4, 0, mWidth - 8, mHeight);
    pass.SetColor(GetColor(COLOR_TEXT));
    pass.DrawString(shown, 4, baseline);
  }
  {
    const std::vector<int>& widths = DisplayWidths();
    int base = PrefixWidth(widths, first);
    int cx = PrefixWidth(widths, mCursorPos) - base;
    // The caret is drawn as a selection 2 pixels wide. With cx 30 the strip runs from 30 to 32; in
    // the hidden phase cx becomes 32 too and the strip is empty.
    int other = HasSelection() ? PrefixWidth(widths, mSelectionAnchor) - base : cx + 2;
    if (!mCaretShown)
      cx += 2;
    int limit = std::max(0, mWidth - 8);
    cx = ClampTo(cx, 0, limit);
    other = ClampTo(other, 0, limit);
    int lo = std::min(cx, other), hi = std::max(cx, other);
    Graphics pass(*g);
    pass.SetFont(mFont);
    pass.ClipRect(4 + lo, ty, hi - lo, mFont->GetHeight());
    if (mHasFocus) {
      pass.SetColor(GetColor(COLOR_HILITE));
      pass.FillRect(0, 0, mWidth, mHeight);
      pass.SetColor(GetColor(COLOR_HILITE_TEXT));
    } else {
      pass.SetColor(GetColor(COLOR_TEXT));
    }
    // Draws the same text again, clipped to the strip, so that characters partly inside the
    // selection change colour exactly at its edge.
    pass.DrawString(shown, 4, baseline);
  }
  g->SetColor(GetColor(COLOR_OUTLINE));
  g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
}

} // namespace Lumo
