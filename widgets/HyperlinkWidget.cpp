/*
 * Draws a button's label as centred, underlined text in place of a button face, and repaints in
 * full on mouse enter and leave because the colour depends on mIsOver.
 */
#include "widgets/HyperlinkWidget.h"

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"

namespace Lumo {

HyperlinkWidget::HyperlinkWidget(int id, ButtonListener* listener) : ButtonWidget(id, listener) {
  mHandCursor = true;
}

void HyperlinkWidget::Draw(Graphics* g) {
  if (!mFont)
    mFont = new SysFont(gAppBase, "Arial Unicode MS", 10, 0);
  int w = mFont->StringWidth(mLabel);
  int x = (mWidth - w) / 2;
  // Baseline that centres the ascent: an ascent of 12 in a height of 20 gives 15, leaving 3 pixels
  // above.
  int y = (mFont->GetAscent() + mHeight) / 2 - 1;
  g->SetFont(mFont);
  g->SetColor(mIsOver ? mOverColor : mColor);
  g->DrawString(mLabel, x, y);
  for (int i = 0; i < mUnderlineSize; ++i)
    g->FillRect(x, y + mUnderlineOffset + i, w, 1);
}

void HyperlinkWidget::MouseEnter() {
  ButtonWidget::MouseEnter();
  InvalidateFull();
}

void HyperlinkWidget::MouseLeave() {
  ButtonWidget::MouseLeave();
  InvalidateFull();
}

} // namespace Lumo
