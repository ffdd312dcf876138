#pragma once
// A full-screen change from one screen to the next: the next menu is shown at once
// underneath, covered by pictures of the old and the new screen, and a growing iris
// is cut into the old picture until the new screen shows whole.

#include "game/screens/Menu.h"

namespace Lumo {

class IrisTransition : public Menu {
public:
  explicit IrisTransition(Menu* next);
  ~IrisTransition() override;

  void Update() override;
  void Draw(Graphics* g) override;

  double mIrisSize = 8.0;
  int mUpdateCount = 0;
  Image* mIrisImage = nullptr;
  DDImage* mOldPicture = nullptr; // owned; the new picture is the box image, also owned
};

} // namespace Lumo
