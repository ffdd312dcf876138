#pragma once
// A two-state box that toggles on every press, drawn from two images, from two
// rectangles of one image, or as a plain box with a cross.

#include "core/Color.h"
#include "core/Rect.h"
#include "widgets/CheckboxListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Image;

class Checkbox : public Widget {
public:
  Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener);

  virtual void SetChecked(bool checked, bool tellListener = true);
  virtual bool IsChecked() { return mChecked; }

  void Draw(Graphics* g) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;

  CheckboxListener* mListener;
  int mId;
  bool mChecked = false;
  Image* mUncheckedImage;
  Image* mCheckedImage;
  Rect mCheckedRect, mUncheckedRect;
  Color mOutlineColor = Color::White;
  Color mInsideColor{80, 80, 80};
  Color mCheckColor{255, 255, 0};
};

} // namespace Lumo
