#pragma once
// The widget tree's nodes: a container keeps its children in z-order and does not own
// them; a widget is a container with a place on screen and input handlers.

#include <list>

#include "core/Rect.h"

namespace Lumo {

class Graphics;
class Widget;
class WidgetManager;

class WidgetContainer {
public:
  WidgetContainer() = default;
  virtual ~WidgetContainer();
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  // Adds a child in z-order; nothing when it is already a child.
  virtual void AddWidget(Widget* widget);
  // Detaches the child and its subtree from the manager; not deleted.
  virtual void RemoveWidget(Widget* widget);
  virtual bool HasWidget(Widget* widget) const;
  // Marks this container and every descendant dirty.
  virtual void InvalidateAll();
  virtual void SystemColorsChanged() {}
  // Tells this container and every descendant that the system colours changed.
  virtual void SystemColorsChangedAll();
  virtual void MarkDirty() { mDirty = true; }
  virtual Rect GetRect() const { return Rect(mX, mY, mWidth, mHeight); }

  std::list<Widget*> mWidgets;
  WidgetManager* mWidgetManager = nullptr;
  WidgetContainer* mParent = nullptr;
  int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  int mZOrder = 0;
  bool mDirty = false;

  // Sets the manager of this container and its subtree.
  void SetManagerAll(WidgetManager* manager);
};

class Widget : public WidgetContainer {
public:
  Widget() = default;
  ~Widget() override = default;

  virtual void Resize(int x, int y, int width, int height) {
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;
    MarkDirty();
  }
  virtual bool Contains(int x, int y) const {
    return x >= mX && y >= mY && x < mX + mWidth && y < mY + mHeight;
  }
  // One update; true when the widget changed.
  virtual bool Update() { return false; }
  virtual void UpdateF(float) {}
  // Draws the widget; the context is translated to its top-left corner and clipped
  // to it.
  virtual void Draw(Graphics*) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseMove(int, int) {}
  virtual void MouseDrag(int, int) {}
  virtual void MouseDown(int, int, int) {}
  virtual void MouseUp(int, int, int) {}
  virtual void MouseWheel(int) {}
  virtual void KeyDown(int) {}
  virtual void KeyUp(int) {}
  virtual void KeyChar(char16_t) {}
  virtual void GotFocus() {}
  virtual void LostFocus() {}

  bool mVisible = true;
  bool mMouseVisible = true;
  bool mWantsFocus = false;
};

} // namespace Lumo
