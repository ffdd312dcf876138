#pragma once
// A button drawn as underlined text in one colour, another while the mouse is over it.

#include "core/Color.h"
#include "widgets/ButtonWidget.h"

namespace Lumo {

class HyperlinkWidget : public ButtonWidget {
public:
  HyperlinkWidget(int id, ButtonListener* listener);

  void Draw(Graphics* g) override;
  void MouseEnter() override;
  void MouseLeave() override;

  Color mColor{255, 255, 255};
  Color mOverColor{255, 255, 255};
  int mUnderlineSize = 1;
  int mUnderlineOffset = 3;
};

} // namespace Lumo
