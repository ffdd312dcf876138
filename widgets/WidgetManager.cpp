#include "widgets/WidgetManager.h"

#include <algorithm>

#include "graphics/Graphics.h"

namespace Lumo {

WidgetContainer::~WidgetContainer() {
  for (Widget* w : mWidgets)
    w->mParent = nullptr;
}

void WidgetContainer::SetManagerAll(WidgetManager* manager) {
  mWidgetManager = manager;
  for (Widget* w : mWidgets)
    w->SetManagerAll(manager);
}

void WidgetContainer::AddWidget(Widget* widget) {
  if (!widget || HasWidget(widget))
    return;
  auto it = mWidgets.begin();
  while (it != mWidgets.end() && (*it)->mZOrder <= widget->mZOrder)
    ++it;
  mWidgets.insert(it, widget);
  widget->mParent = this;
  widget->SetManagerAll(mWidgetManager);
  widget->MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
  if (it == mWidgets.end())
    return;
  mWidgets.erase(it);
  WidgetManager* manager = mWidgetManager;
  widget->mParent = nullptr;
  if (manager)
    manager->ForgetSubtree(widget);
  widget->SetManagerAll(nullptr);
}

bool WidgetContainer::HasWidget(Widget* widget) const {
  return std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end();
}

void WidgetContainer::InvalidateAll() {
  MarkDirty();
  for (Widget* w : mWidgets)
    w->InvalidateAll();
}

void WidgetContainer::SystemColorsChangedAll() {
  SystemColorsChanged();
  for (Widget* w : mWidgets)
    w->SystemColorsChangedAll();
}

WidgetManager::WidgetManager(LumoAppBase* app) : mApp(app) { mWidgetManager = this; }

WidgetManager::~WidgetManager() {
  for (Widget* w : mWidgets) {
    w->mParent = nullptr;
    w->SetManagerAll(nullptr);
  }
  mWidgets.clear();
}

void WidgetManager::Resize(const Rect& windowRect, const Rect& screenRect) {
  mWindowRect = windowRect;
  mScreenRect = screenRect;
  mWidth = screenRect.mWidth + 2 * screenRect.mX;
  mHeight = screenRect.mHeight + 2 * screenRect.mY;
  InvalidateAll();
}

void WidgetManager::MapMousePoint(int& x, int& y) {
  if (mWindowRect.mWidth > 0)
    x = (x - mWindowRect.mX) * mScreenRect.mWidth / mWindowRect.mWidth + mScreenRect.mX;
  if (mWindowRect.mHeight > 0)
    y = (y - mWindowRect.mY) * mScreenRect.mHeight / mWindowRect.mHeight + mScreenRect.mY;
}

bool WidgetManager::Allowed(Widget* w) const {
  if (mModalLayers.empty())
    return true;
  // Only the top modal widget (and what lies above it) takes input.
  Widget* top = mModalLayers.back();
  for (const Widget* p = w; p; p = dynamic_cast<const Widget*>(p->mParent))
    if (p == top)
      return true;
  return w && top && w->mZOrder > top->mZOrder;
}

Widget* WidgetManager::WidgetAt(int x, int y) {
  for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it) {
    Widget* w = *it;
    if (w->mVisible && w->mMouseVisible && w->Contains(x, y))
      return Allowed(w) ? w : nullptr;
  }
  return nullptr;
}

void WidgetManager::MouseMove(int x, int y) {
  mLastMouseX = x;
  mLastMouseY = y;
  if (mDownButtons && mCaptureWidget) {
    mCaptureWidget->MouseDrag(x - mCaptureWidget->mX, y - mCaptureWidget->mY);
    return;
  }
  mMouseIn = true;
  Widget* w = WidgetAt(x, y);
  if (w != mOverWidget) {
    if (mOverWidget)
      mOverWidget->MouseLeave();
    mOverWidget = w;
    if (w)
      w->MouseEnter();
  }
  if (w)
    w->MouseMove(x - w->mX, y - w->mY);
}

void WidgetManager::MouseDown(int x, int y, int clickCount) {
  mLastMouseX = x;
  mLastMouseY = y;
  int bit = clickCount == 3 ? 4 : clickCount < 0 ? 2 : 1;
  mDownButtons |= bit;
  Widget* w = mCaptureWidget ? mCaptureWidget : WidgetAt(x, y);
  if (!w)
    return;
  mCaptureWidget = w;
  if (w->mWantsFocus)
    SetFocus(w);
  w->MouseDown(x - w->mX, y - w->mY, clickCount);
}

void WidgetManager::MouseUp(int x, int y, int clickCount) {
  mLastMouseX = x;
  mLastMouseY = y;
  int bit = clickCount == 3 ? 4 : clickCount < 0 ? 2 : 1;
  mDownButtons &= ~bit;
  Widget* w = mCaptureWidget;
  if (mDownButtons == 0)
    mCaptureWidget = nullptr;
  if (w)
    w->MouseUp(x - w->mX, y - w->mY, clickCount);
}

void WidgetManager::MouseWheel(int delta) {
  if (mFocusWidget)
    mFocusWidget->MouseWheel(delta);
}

void WidgetManager::MouseExit() {
  mMouseIn = false;
  if (mOverWidget) {
    Widget* w = mOverWidget;
    mOverWidget = nullptr;
    w->MouseLeave();
  }
}

void WidgetManager::KeyDown(int key) {
  if (key >= 0 && key < 255)
    mKeyDown[key] = true;
  if (mFocusWidget)
    mFocusWidget->KeyDown(key);
}

void WidgetManager::KeyUp(int key) {
  if (key >= 0 && key < 255)
    mKeyDown[key] = false;
  if (mFocusWidget)
    mFocusWidget->KeyUp(key);
}

void WidgetManager::KeyChar(char16_t c) {
  if (mFocusWidget)
    mFocusWidget->KeyChar(c);
}

void WidgetManager::AppGotFocus() {}

void WidgetManager::AppLostFocus() {
  for (int k = 0; k < 255; ++k)
    if (mKeyDown[k])
      KeyUp(k);
  if (mFocusWidget)
    mFocusWidget->LostFocus();
}

void WidgetManager::ReleaseMouseCapture() {
  if (mCaptureWidget && mDownButtons) {
    Widget* w = mCaptureWidget;
    int x = mLastMouseX - w->mX, y = mLastMouseY - w->mY;
    if (mDownButtons & 1)
      w->MouseUp(x, y, 1);
    if (mDownButtons & 2)
      w->MouseUp(x, y, -1);
    if (mDownButtons & 4)
      w->MouseUp(x, y, 3);
  }
  mCaptureWidget = nullptr;
  mDownButtons = 0;
}

bool WidgetManager::UpdateFrame() {
  bool changed = false;
  // copy: an update may remove widgets
  std::vector<Widget*> widgets(mWidgets.begin(), mWidgets.end());
  for (Widget* w : widgets) {
    if (!HasWidget(w))
      continue;
    if (w->Update()) {
      w->MarkDirty();
      changed = true;
    }
    changed = changed || w->mDirty;
  }
  return changed;
}

void WidgetManager::UpdateFrameF(float fraction) {
  std::vector<Widget*> widgets(mWidgets.begin(), mWidgets.end());
  for (Widget* w : widgets)
    if (HasWidget(w))
      w->UpdateF(fraction);
}

bool WidgetManager::DrawScreen() {
  bool drawn = false;
  bool all = mDirty; // everything is drawn again
  mDirty = false;
  // copy: drawing may change the tree
  std::vector<Widget*> widgets(mWidgets.begin(), mWidgets.end());
  for (Widget* w : widgets) {
    if (!HasWidget(w))
      continue;
    if (w->mVisible && (w->mDirty || all)) {
      if (mImage) {
        Graphics g(mImage);
        g.Translate(w->mX, w->mY);
        g.ClipRect(0, 0, w->mWidth, w->mHeight);
        w->Draw(&g);
      }
      drawn = true;
    }
    w->mDirty = false;
  }
  return drawn || all;
}

void WidgetManager::AddModalLayer(Widget* modal) {
  if (modal)
    mModalLayers.push_back(modal);
}

void WidgetManager::RemoveModalLayer(Widget* modal) {
  if (!mModalLayers.empty() && mModalLayers.back() == modal)
    mModalLayers.pop_back();
}

void WidgetManager::RemoveWidget(Widget* widget) { WidgetContainer::RemoveWidget(widget); }

void WidgetManager::ForgetSubtree(Widget* widget) {
  for (Widget* child : widget->mWidgets)
    ForgetSubtree(child);
  if (mFocusWidget == widget)
    mFocusWidget = nullptr;
  if (mOverWidget == widget)
    mOverWidget = nullptr;
  if (mCaptureWidget == widget) {
    mCaptureWidget = nullptr;
    mDownButtons = 0;
  }
  std::erase(mModalLayers, widget);
}

void WidgetManager::SetFocus(Widget* widget) {
  if (widget == mFocusWidget)
    return;
  if (mFocusWidget)
    mFocusWidget->LostFocus();
  mFocusWidget = widget;
  if (widget)
    widget->GotFocus();
}

} // namespace Lumo
