/*
 * Each update compares the look the mouse and disabled flags call for with the one last applied,
 * and changes the font only when they differ. Children added early wait in a queue and join the
 * container once there is a widget manager. Removal goes through one helper shared with other
 * containers, which defers the deletion.
 */
#include "game/screens/Button.h"

#include "core/app/LumoAppBase.h"
#include "game/content/Animation.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ResourceBinding.h"

namespace Lumo {

void RemoveAndDeferDelete(WidgetContainer* container, Widget* widget) {
  // Only what is ours goes to deletion.
  if (!widget || !container->HasWidget(widget))
    return;
  // The qualified call skips overrides: Button::RemoveWidget comes back here and would recurse
  // without end.
  container->WidgetContainer::RemoveWidget(widget);
  DeferDelete(widget);
}

Button::Button(ButtonListener* listener) : ButtonWidget(gNextWidgetId++, listener) {
  mHoverSound = SOUND_HIGHLIGHT;
  mPressSound = SOUND_BUTTON;
  mHandCursor = true;
}

Button::~Button() {
  while (!mWidgets.empty())
    RemoveWidget(mWidgets.front());
  // Queued children never joined the container, so RemoveWidget would not find them; they are
  // deleted directly.
  for (Widget* w : mQueuedChildren)
    delete w;
  mQueuedChildren.clear();
}

void Button::AddWidget(Widget* widget) {
  if (mWidgetManager)
    WidgetContainer::AddWidget(widget);
  else
    mQueuedChildren.push_back(widget);
}

void Button::RemoveWidget(Widget* widget) { RemoveAndDeferDelete(this, widget); }

void Button::AddedToManager(WidgetManager* manager) {
  WidgetContainer::AddedToManager(manager);
  while (!mQueuedChildren.empty()) {
    Widget* w = mQueuedChildren.front();
    mQueuedChildren.pop_front();
    WidgetContainer::AddWidget(w);
  }
}

int Button::CurrentState() const {
  if (mDisabled)
    return STATE_DISABLED;
  // A button held down with the pointer dragged off it counts as normal, not pressed.
  if (mIsDown && mIsOver)
    return STATE_DOWN;
  if (mIsOver)
    return STATE_OVER;
  return STATE_NORMAL;
}

void Button::Update() {
  ButtonWidget::Update();
  int state = CurrentState();
  if (state == mState)
    return;
  mState = state;
  if (mStateFonts[state]) {
    // Calls the base on purpose: Button::SetFont would store this state's font as the normal one.
    // A state without a font keeps the font shown before.
    ButtonWidget::SetFont(mStateFonts[state]);
    Invalidate();
  }
}

void Button::MouseEnter() {
  if (mSounds && !mDisabled && gAppBase)
    gAppBase->PlaySoundById(mHoverSound);
  ButtonWidget::MouseEnter();
}

void Button::MouseDown(int x, int y, int signedClickCount) {
  if (mSounds && !mDisabled && gAppBase)
    gAppBase->PlaySoundById(mPressSound);
  Widget::MouseDown(x, y, signedClickCount);
}

void Button::SetFont(Font* font) {
  ButtonWidget::SetFont(font);
  mStateFonts[STATE_NORMAL] = font;
}

void Button::SetStateFont(Font* font, int state) {
  if (state >= 0 && state < NUM_STATES)
    mStateFonts[state] = font;
}

} // namespace Lumo
