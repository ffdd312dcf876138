/*
 * Keeps a checked flag, flips it on each press, reports it and redraws. Draw chooses the style
 * from what is set: two images, two rectangles of mUncheckedImage when mCheckedRect has a width,
 * or a plain box when there is no image.
 */
#include "widgets/Checkbox.h"

#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

Checkbox::Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener)
    : mListener(listener), mId(id), mUncheckedImage(uncheckedImage), mCheckedImage(checkedImage) {
  mHandCursor = true;
}

void Checkbox::SetChecked(bool checked, bool tellListener) {
  mChecked = checked;
  // The listener is told even when the value did not change; pass tellListener false to set the
  // box silently.
  if (tellListener && mListener)
    mListener->CheckboxChecked(mId, checked);
  Invalidate();
}

void Checkbox::MouseButtonDown(int, int, int, int) {
  mChecked = !mChecked;
  if (mListener)
    mListener->CheckboxChecked(mId, mChecked);
  Invalidate();
}

void Checkbox::Draw(Graphics* g) {
  if (mCheckedRect.mWidth == 0 && mCheckedImage && mUncheckedImage) {
    g->DrawImage(mChecked ? mCheckedImage : mUncheckedImage, 0, 0);
  } else if (mCheckedRect.mWidth != 0 && mUncheckedImage) {
    g->DrawImage(mUncheckedImage, 0, 0, mChecked ? mCheckedRect : mUncheckedRect);
  } else if (!mUncheckedImage && !mCheckedImage) {
    g->SetColor(mOutlineColor);
    // The outline is a full fill that the inside, one pixel smaller on each side, then covers.
    g->FillRect(0, 0, mWidth, mHeight);
    g->SetColor(mInsideColor);
    g->FillRect(1, 1, mWidth - 2, mHeight - 2);
    if (mChecked) {
      g->SetColor(mCheckColor);
      g->DrawLine(1, 1, mWidth - 2, mHeight - 2);
      g->DrawLine(mWidth - 1, 1, 1, mHeight - 2);
    }
  }
}

} // namespace Lumo
