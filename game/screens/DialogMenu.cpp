/*
 * The constructor remembers the resting place the base gave the box, then moves it down to 600.
 * UpdateF carries it up past that place, turns it round at half speed and lets it settle; a speed
 * of 0 marks the end of the slide. Only then are the children enabled.
 */
#include "game/screens/DialogMenu.h"

#include <vector>

#include "game/content/Assets.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"

namespace Lumo {

DialogMenu::DialogMenu(const std::u16string& title)
    : Menu(ImageTable[u"Dialog"], true, true), mTitle(title) {
  mTargetY = mY;
  mSlideY = 600.0f;
  mSlideSpeed = -30.0f;
  Resize(mX, 600, mWidth, mHeight);
}

void DialogMenu::Relayout() {
  Dialog::Resize(mX, static_cast<int>(mSlideY), mWidth, mHeight);
  Invalidate();
}

void DialogMenu::AddedToManager(WidgetManager* manager) {
  Menu::AddedToManager(manager);
  Relayout();
  for (Widget* child : mWidgets)
    child->SetDisabled(true);
}

void DialogMenu::UpdateF(float fraction) {
  Menu::UpdateF(fraction);
  if (mSlideSpeed == 0)
    return;
  mSlideY += fraction * mSlideSpeed;
  // With a target of 150 the box rises by 30 a step at fraction 1, stops at 144 instead of
  // overshooting, then comes down by 15 and is held at 150.
  if (mSlideSpeed < 0 && mSlideY <= static_cast<float>(mTargetY - 6)) {
    mSlideY = static_cast<float>(mTargetY - 6);
    mSlideSpeed = -mSlideSpeed * 0.5f;
  } else if (mSlideSpeed > 0 && mSlideY >= static_cast<float>(mTargetY)) {
    mSlideY = static_cast<float>(mTargetY);
    mSlideSpeed = 0;
    // A box that another menu or the pause made inactive meanwhile gets its buttons
    // back when it is active again, not now.
    std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
    // Walks a copy, so a change to mWidgets during the calls cannot upset the loop.
    for (Widget* child : children)
      SetChildDisabled(child, false);
  }
  Relayout();
}

void DialogMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  g->SetFont(FONT_MEDIUM_LIGHT);
  g->SetColor(GetColorConstant(u"medium_light2"));
  g->DrawTextLine(mTitle, mWidth / 2, 80, 0, 0);
}

} // namespace Lumo
