/*
 * Gives widgets deferred ownership and pause handling on top of the base Widget. Widgets added
 * before there is a manager or parent wait in two queues, which AddedToManager empties. Removal
 * detaches a child and hands it to deferred deletion, so a widget may remove itself through Finish
 * while its own update is still running. Mouse events climb from parent to parent, shifted into
 * each one's coordinates.
 */
#include "game/content/PassiveWidget.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "game/content/AnimationWidget.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/ButtonWidget.h"

namespace Lumo {

bool IsGamePaused() { return gGameApp && gGameApp->mPauseCount > 0; }

void DeferDelete(Widget* widget) {
  // Without an application nothing runs deferred deletions; the widget is left alone
  // rather than deleted while it may still be on the call stack.
  if (gAppBase && widget)
    gAppBase->DeferWidgetDelete(widget);
}

PassiveWidget::PassiveWidget(int x, int y, Image* image, bool mouseVisible)
    : mImage(image), mPosX(x), mPosY(y) {
  // The size is that of one cell, not of the whole image, since Draw shows a single cell.
  if (image)
    Resize(x, y, image->GetCellWidth(), image->GetCellHeight());
  else
    Move(x, y);
  mHasAlpha = true;
  mClip = false;
  mMouseVisible = mouseVisible;
}

PassiveWidget::~PassiveWidget() {
  while (!mWidgets.empty()) {
    Widget* child = mWidgets.front();
    RemoveWidget(child);
    // RemoveWidget leaves a child in the list when it takes it from the waiting queue instead;
    // dropping it here keeps the loop from running forever.
    if (!mWidgets.empty() && mWidgets.front() == child)
      mWidgets.pop_front();
  }
  // Widgets still waiting were never attached, so they are deleted directly.
  for (Widget* w : mWaitingChildren)
    delete w;
  for (Widget* w : mWaitingParentWidgets)
    delete w;
}

void PassiveWidget::AdoptListener(Widget* widget) {
  if (auto* button = dynamic_cast<ButtonWidget*>(widget)) {
    if (!button->mListener)
      button->mListener = this;
  } else if (auto* animation = dynamic_cast<AnimationWidget*>(widget)) {
    if (!animation->mListener)
      animation->mListener = this;
  }
}

void PassiveWidget::AddWidget(Widget* widget) {
  if (!widget)
    return;
  AdoptListener(widget);
  if (mWidgetManager)
    Widget::AddWidget(widget);
  else if (std::find(mWaitingChildren.begin(), mWaitingChildren.end(), widget) ==
           mWaitingChildren.end())
    mWaitingChildren.push_back(widget);
}

void PassiveWidget::AddWidgetToParent(Widget* widget) {
  if (!widget)
    return;
  // The listener is set before the parent sees the widget. A parent of this class finds it taken
  // and leaves it, so button and animation events come to this widget and not to the parent.
  AdoptListener(widget);
  if (mParent)
    mParent->AddWidget(widget);
  else
    mWaitingParentWidgets.push_back(widget);
}

// A waiting child only has to leave the queue, while an attached one is detached first and then
// queued for deletion. A widget that is neither is left untouched.
void PassiveWidget::RemoveWidget(Widget* widget) {
  if (!widget)
    return;
  auto waiting = std::find(mWaitingChildren.begin(), mWaitingChildren.end(), widget);
  if (waiting != mWaitingChildren.end()) {
    mWaitingChildren.erase(waiting);
    DeferDelete(widget);
    return;
  }
  // Only what is ours goes to deletion.
  if (!HasWidget(widget))
    return;
  Widget::RemoveWidget(widget);
  DeferDelete(widget);
}

void PassiveWidget::AddedToManager(WidgetManager* manager) {
  Widget::AddedToManager(manager);
  // Each child leaves the queue before it is attached, so it is never waiting and attached at
  // once. The base AddWidget suffices here because the listener was adopted when the child was
  // queued.
  while (!mWaitingChildren.empty() && mWidgetManager) {
    Widget* child = mWaitingChildren.front();
    mWaitingChildren.pop_front();
    Widget::AddWidget(child);
  }
  while (!mWaitingParentWidgets.empty() && mParent) {
    Widget* w = mWaitingParentWidgets.front();
    mWaitingParentWidgets.pop_front();
    mParent->AddWidget(w);
  }
}

void PassiveWidget::Update() {
  if (!IsGamePaused())
    OnUpdate();
}

void PassiveWidget::UpdateF(float fraction) {
  if (!IsGamePaused())
    OnUpdateF(fraction);
}

void PassiveWidget::Draw(Graphics* g) {
  if (mImage)
    g->DrawImageCell(mImage, 0, 0, 0);
}

namespace {
// Mouse events go on to a parent that is a widget; the manager routes them itself.
Widget* MouseParent(PassiveWidget* w) {
  return w->mForwardMouse ? dynamic_cast<Widget*>(w->mParent) : nullptr;
}
} // namespace

void PassiveWidget::MouseMove(int x, int y) {
  Widget::MouseMove(x, y);
  // Adding the widget's position turns its coordinates into the parent's: at (30, 40), a move at
  // (5, 6) reaches the parent as (35, 46).
  if (Widget* parent = MouseParent(this))
    parent->MouseMove(x + mX, y + mY);
}

void PassiveWidget::MouseDown(int x, int y, int clickCount) {
  Widget::MouseDown(x, y, clickCount);
  if (Widget* parent = MouseParent(this))
    parent->MouseDown(x + mX, y + mY, clickCount);
}

void PassiveWidget::MouseUpAt(int x, int y) {
  Widget::MouseUpAt(x, y);
  if (Widget* parent = MouseParent(this))
    parent->MouseUpAt(x + mX, y + mY);
}

void PassiveWidget::MouseDrag(int x, int y) {
  Widget::MouseDrag(x, y);
  if (Widget* parent = MouseParent(this))
    parent->MouseDrag(x + mX, y + mY);
}

void PassiveWidget::Finish() {
  SetDisabled(true);
  SetVisible(false);
  if (mParent)
    mParent->RemoveWidget(this);
}

void PassiveWidget::DrawBorder(Graphics* g, int t, int o, const Color& color) {
  // With a positive offset the bars lie outside the widget, where its clip would cut them off.
  g->ClearClipRect();
  g->SetColor(color);
  // For a 100 by 50 widget with t 2 and o 3, outer is 5, tall 60 and wide 110; the left bar starts
  // at x -5, the right one at 103 and the bottom one at y 53.
  const int outer = t + o;
  const int tall = mHeight + 2 * o + 2 * t;
  const int wide = mWidth + 2 * o + 2 * t;
  g->FillRect(-outer, -outer, t, tall);
  g->FillRect(mWidth + o, -outer, t, tall);
  g->FillRect(-outer, -outer, wide, t);
  g->FillRect(-outer, mHeight + o, wide, t);
}

} // namespace Lumo
