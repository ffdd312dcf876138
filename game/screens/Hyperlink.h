#pragma once
// A text link of the game: wrapped text without underline, placed centred on a point.

#include "widgets/HyperlinkWidget.h"

namespace Lumo {

class Hyperlink : public HyperlinkWidget {
public:
  explicit Hyperlink(ButtonListener* listener);

  void Draw(Graphics* g) override;

  // Sizes the link to its wrapped label and centres it on centerX, top at y.
  void PlaceCentered(int centerX, int y, int wrapWidth);

  int mJustification = 0; // centred
  int mLineSpacing = -1;  // the font's
};

} // namespace Lumo
