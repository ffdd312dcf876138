#pragma once
// A track with a draggable thumb holding a value from 0 to 1, horizontal or vertical.

#include "widgets/SliderListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Image;

class Slider : public Widget {
public:
  Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener);

  virtual void SetValue(double value);

  void Draw(Graphics* g) override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUpAt(int x, int y) override;
  void MouseDrag(int x, int y) override;

  // The thumb's position along the long side.
  int GetThumbPos() const;
  int LongSide() const { return mHorizontal ? mWidth : mHeight; }
  int ThumbExtent() const;

  SliderListener* mListener;
  double mValue = 0;
  int mId;
  Image* mTrackImage;
  Image* mThumbImage;
  bool mDragging = false;
  bool mDragMoved = false;
  int mGrabOffsetX = 0, mGrabOffsetY = 0;
  bool mHorizontal = true;
  bool mClickJumps = true;
};

} // namespace Lumo
