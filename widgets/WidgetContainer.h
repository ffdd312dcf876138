#pragma once
// A node of the widget tree: an ordered child list (ascending z-order), a rectangle in
// the parent's coordinates, the flag masks of its subtree and the dirty mark. A
// container never owns its children; owners delete them after removing them.

#include <list>

#include "core/Point.h"
#include "core/Rect.h"

namespace Lumo {

class Graphics;
class Widget;
class WidgetManager;

enum WidgetFlag {
  WIDGETFLAGS_UPDATE = 0x01,
  WIDGETFLAGS_ALWAYS_REDRAW = 0x02,
  WIDGETFLAGS_DRAW = 0x04,
  WIDGETFLAGS_CLIP = 0x08,
  WIDGETFLAGS_ALLOW_MOUSE = 0x10,
  WIDGETFLAGS_ALLOW_FOCUS = 0x20,
};

// Flags in force become (flags | add) & ~remove.
struct FlagsMod {
  int mAddFlags = 0;
  int mRemoveFlags = 0;
};

inline int GetModFlags(int flags, const FlagsMod& mod) {
  return (flags | mod.mAddFlags) & ~mod.mRemoveFlags;
}
inline int GetModFlags(int flags, int add, int remove) { return (flags | add) & ~remove; }

// Carried down the update and draw walks: the flags at and above the base modal widget,
// those below it, and whether the walk has met it yet.
struct ModalFlags {
  int mAbove = 0;
  int mBelow = 0;
  bool mReachedModal = true;

  int GetFlags() const { return mReachedModal ? mAbove : mBelow; }
};

class WidgetContainer {
public:
  using WidgetList = std::list<Widget*>;

  WidgetContainer();
  virtual ~WidgetContainer();
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  virtual Rect GetRect() const { return Rect(mX, mY, mWidth, mHeight); }
  virtual bool Intersects(WidgetContainer* other) const;
  virtual void AddWidget(Widget* widget);
  virtual void RemoveWidget(Widget* widget);
  virtual bool HasWidget(Widget* widget) const;
  virtual void ForgetWidget(Widget*) {}
  virtual void RemoveAllWidgets(bool deleteWidgets = false, bool recursive = false);
  virtual void SetFocus(Widget*) {}
  virtual bool IsBelow(Widget* a, Widget* b);
  virtual void InvalidateAll();
  virtual void BringToFront(Widget* child);
  virtual void BringToBack(Widget* child);
  virtual void PutBehind(Widget* child, Widget* other);
  virtual void PutInFront(Widget* child, Widget* other);
  virtual Point GetAbsPos();
  virtual void InvalidateChild(WidgetContainer* child);
  virtual void Invalidate();
  virtual void InvalidateChildFull(WidgetContainer* child);
  virtual void InvalidateFull();
  virtual void AddedToManager(WidgetManager* manager);
  virtual void RemovedFromManager(WidgetManager* manager);
  virtual void Update();
  virtual void UpdateAll(ModalFlags& flags);
  virtual void UpdateF(float /*fraction*/) {}
  virtual void UpdateFAll(ModalFlags& flags, float fraction);
  virtual void Draw(Graphics* /*g*/) {}
  virtual void DrawAll(ModalFlags& flags, Graphics* g);
  virtual void SystemColorsChangedAll();
  virtual void SystemColorsChanged() {}

  // The widget hit at (x, y) in this container's coordinates with the flags in force
  // above it; the local point of the widget found goes to localX, localY.
  Widget* FindWidgetAt(int x, int y, int flags, int* localX, int* localY);
  void InsertInZOrder(Widget* widget, WidgetList::iterator hint);
  void DetachFromManager(Widget* widget);

  WidgetList mWidgets;
  WidgetManager* mWidgetManager = nullptr;
  WidgetContainer* mParent = nullptr;
  bool mListChanged = false;
  WidgetList::iterator mUpdateCursor;
  int mLastUpdateCount = 0;
  int mUpdateCount = 0;
  bool mDirty = false;
  int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  bool mHasAlpha = false;
  bool mClip = true;
  int mFlagsAdd = 0;
  int mFlagsRemove = 0;
  int mOverlayPriority = 0;
  int mZOrder = 0;

private:
  void Reorder(Widget* child, int where, Widget* other);
};

} // namespace Lumo
