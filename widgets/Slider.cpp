/*
 * Maps a value from 0 to 1 onto the travel of a thumb along a track, and mouse movement back onto
 * the value. A press on the thumb starts a drag that remembers where it was grabbed; a press
 * elsewhere may jump the value but starts no drag. Drag steps are reported as they happen, while
 * SetValue is silent, so a jump reaches the listener when the button is released.
 */
#include "widgets/Slider.h"

#include <cmath>

#include "core/app/LumoAppBase.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {
void SetCursor(int kind) {
  if (gAppBase)
    gAppBase->SetCursorKind(kind);
}
// 0..1; a value that is not a number counts as 0.
double Clamp01(double v) {
  // Comparisons with NaN are false, so without its own test it would pass both range checks and be
  // returned.
  if (std::isnan(v) || v < 0)
    return 0;
  return v > 1 ? 1 : v;
}
} // namespace

Slider::Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener)
    : mListener(listener), mId(id), mTrackImage(trackImage), mThumbImage(thumbImage) {}

int Slider::ThumbExtent() const {
  if (!mThumbImage)
    return 0;
  return mHorizontal ? mThumbImage->GetWidth() : mThumbImage->GetHeight();
}

int Slider::GetThumbPos() const {
  // The travel leaves out the thumb's own length: long side 200, thumb 20 and value 0.5 give 90.
  return static_cast<int>((LongSide() - ThumbExtent()) * Clamp01(mValue));
}

void Slider::SetValue(double value) {
  mValue = Clamp01(value);
  InvalidateFull();
}

void Slider::Draw(Graphics* g) {
  if (mTrackImage) {
    if (mHorizontal) {
      int cw = mTrackImage->GetWidth() / 3;
      int ch = mTrackImage->GetHeight();
      int y = (mHeight - ch) / 2;
      g->DrawImage(mTrackImage, 0, y, Rect(0, 0, cw, ch));
      // The middle third repeats between the two end pieces, clipped to the gap: width 100 and cw
      // 30 give n = 2, tiles at 30 and 60, the second cut off at 70.
      int n = cw > 0 ? (mWidth - cw - 1) / cw : 0;
      if (n > 0) {
        Graphics copy(*g);
        copy.ClipRect(cw, y, mWidth - 2 * cw, ch);
        for (int i = 1; i <= n; ++i)
          copy.DrawImage(mTrackImage, cw * i, y, Rect(cw, 0, cw, ch));
      }
      g->DrawImage(mTrackImage, mWidth - cw, y, Rect(2 * cw, 0, cw, ch));
    } else {
      int cw = mTrackImage->GetWidth();
      int ch = mTrackImage->GetHeight() / 3;
      g->DrawImage(mTrackImage, 0, 0, Rect(0, 0, cw, ch));
      int n = ch > 0 ? (mHeight - ch - 1) / ch : 0;
      if (n > 0) {
        Graphics copy(*g);
        copy.ClipRect(0, ch, cw, mHeight - 2 * ch);
        for (int i = 1; i <= n; ++i)
          copy.DrawImage(mTrackImage, 0, ch * i, Rect(0, ch, cw, ch));
      }
      g->DrawImage(mTrackImage, 0, mHeight - ch, Rect(0, 2 * ch, cw, ch));
    }
  }
  if (mThumbImage) {
    int pos = GetThumbPos();
    if (mHorizontal)
      g->DrawImage(mThumbImage, pos, (mHeight - mThumbImage->GetHeight()) / 2);
    else
      g->DrawImage(mThumbImage, (mWidth - mThumbImage->GetWidth()) / 2, pos);
  }
}

void Slider::MouseMove(int x, int y) {
  if (!mThumbImage)
    return;
  int c = mHorizontal ? x : y;
  int pos = GetThumbPos();
  SetCursor(c >= pos && c < pos + ThumbExtent() ? CURSOR_DRAGGING : CURSOR_POINTER);
}

void Slider::MouseLeave() {
  if (!mDragging)
    SetCursor(CURSOR_POINTER);
}

void Slider::MouseDown(int x, int y, int) {
  if (!mThumbImage)
    return;
  int c = mHorizontal ? x : y;
  int pos = GetThumbPos();
  if (c >= pos && c < pos + ThumbExtent()) {
    SetCursor(CURSOR_DRAGGING);
    mDragging = true;
    if (mHorizontal)
      mGrabOffsetX = c - pos;
    else
      mGrabOffsetY = c - pos;
    mDragMoved = false;
    return;
  }
  // Dividing by the whole long side, not the travel, puts the thumb under the pointer: a click at
  // 150 of 200 gives 0.75, and a 20-pixel thumb then starts at 135.
  if (mClickJumps && LongSide() > 0)
    SetValue(static_cast<double>(c) / LongSide());
  mDragMoved = false;
}

void Slider::MouseDrag(int x, int y) {
  if (!mDragging)
    return;
  int run = LongSide() - ThumbExtent();
  if (run <= 0)
    return; // no room to move the thumb
  int c = mHorizontal ? x - mGrabOffsetX : y - mGrabOffsetY;
  // With a travel of 180, a thumb grabbed 5 pixels in and dragged to 131 gives 126 / 180 = 0.7.
  double value = Clamp01(static_cast<double>(c) / run);
  if (value != mValue) {
    mValue = value;
    if (mListener)
      mListener->SliderValueChanged(mId, mValue);
    mDragMoved = true;
    InvalidateFull();
  }
}

void Slider::MouseUpAt(int, int) {
  // Must be read before mDragging is cleared. A press on the thumb without movement reports the
  // value but no SliderReleased.
  bool ended = mDragging && mDragMoved;
  mDragging = false;
  SetCursor(CURSOR_POINTER);
  if (mListener) {
    mListener->SliderValueChanged(mId, mValue);
    if (ended)
      mListener->SliderReleased(mId, mValue);
  }
}

} // namespace Lumo
