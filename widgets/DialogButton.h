#pragma once
// The button a dialog makes for itself: a ButtonWidget whose face is cut from one frame
// image as a stretchable nine-slice box.

#include "widgets/ButtonWidget.h"

namespace Lumo {

class DialogButton : public ButtonWidget {
public:
  DialogButton(int id, Image* componentImage, ButtonListener* listener);

  void Draw(Graphics* g) override;

  Image* mComponentImage; // not owned
  int mPressOffsetX = 1, mPressOffsetY = 1;
  int mLabelOffsetX = 0, mLabelOffsetY = 0;
};

} // namespace Lumo
