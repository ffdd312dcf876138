/*
 * Measures and draws a wrapped text link; font, label and line spacing must be set before
 * PlaceCentered, which computes the box that Draw later wraps the text in.
 */
#include "game/screens/Hyperlink.h"

#include "game/content/Animation.h"
#include "graphics/Graphics.h"

namespace Lumo {

Hyperlink::Hyperlink(ButtonListener* listener) : HyperlinkWidget(gNextWidgetId++, listener) {
  mUnderlineSize = 0;
  mClip = false;
  mHandCursor = true;
}

void Hyperlink::PlaceCentered(int centerX, int y, int wrapWidth) {
  Graphics g(nullptr);
  g.SetFont(mFont);
  int widest = 0;
  int height = g.GetWrappedTextHeight(wrapWidth, mLabel, mLineSpacing, &widest);
  // With centerX 400 and a widest line of 120, the left edge is 340.
  Resize(centerX - widest / 2, y, widest, height);
}

void Hyperlink::Draw(Graphics* g) {
  if (!mFont)
    return;
  g->SetColor(mIsOver ? mOverColor : mColor);
  g->SetFont(mFont);
  g->DrawTextWrapped(Rect(0, 0, mWidth, mHeight), mLabel, mLineSpacing, mJustification);
}

} // namespace Lumo
