/*
 * Keeps the child list of a tree node and walks the tree to update, draw and hit-test it. The list
 * runs from back to front in rising mZOrder, so drawing goes forwards and hit-testing backwards.
 * Redraw marks climb through mParent to the root, and overlaps between siblings are worked out at
 * the root's own level. The update walks keep their place in mUpdateCursor, which removal and
 * reordering move on, so children may come and go during a walk. Modal flags are passed down by
 * reference and put back before a node returns.
 */
#include "widgets/WidgetContainer.h"

#include <algorithm>
#include <iterator>

#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

WidgetContainer::WidgetContainer() : mUpdateCursor(mWidgets.end()) {}

WidgetContainer::~WidgetContainer() {
  // Children outlive their container; they must not point back at it.
  for (Widget* w : mWidgets)
    w->mParent = nullptr;
}

// Edges that merely touch don't count: a box covering x 0 to 9 and one starting at x 10 do not
// intersect.
bool WidgetContainer::Intersects(WidgetContainer* other) const {
  Rect a = GetRect();
  Rect b = other->GetRect();
  return a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight &&
         b.mY < a.mY + a.mHeight;
}

// The hint decides the place among children of equal mZOrder, while mZOrder itself wins over the
// hint. With orders 0, 0, 5 and a new 0, a hint at the end steps back over the 5 and lands after
// both zeros; a hint at the beginning lands before them.
void WidgetContainer::InsertInZOrder(Widget* widget, WidgetList::iterator hint) {
  int z = widget->mZOrder;
  auto it = hint;
  while (it != mWidgets.end() && (*it)->mZOrder < z)
    ++it;
  if (it != mWidgets.end() && (it == mWidgets.begin() || (*it)->mZOrder == z)) {
    mWidgets.insert(it, widget);
    return;
  }
  while (it != mWidgets.begin()) {
    auto prev = std::prev(it);
    if ((*prev)->mZOrder <= z) {
      mWidgets.insert(it, widget);
      return;
    }
    it = prev;
  }
  mWidgets.insert(mWidgets.begin(), widget);
}

void WidgetContainer::AddWidget(Widget* widget) {
  if (!widget || HasWidget(widget))
    return;
  InsertInZOrder(widget, mWidgets.end());
  // Both links must be set before the calls below: AddedToManager overrides may use the manager,
  // and InvalidateFull climbs through mParent. Without a manager, the widget gets one later, when
  // AddedToManager runs on this container.
  widget->mWidgetManager = mWidgetManager;
  widget->mParent = this;
  if (WidgetManager* manager = mWidgetManager) {
    widget->AddedToManager(manager);
    widget->InvalidateFull();
    manager->RecheckMouse();
  }
  Invalidate();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  if (!widget || !HasWidget(widget))
    return;
  // Detaching comes while mParent is still set, so that its InvalidateFull can reach the siblings
  // that were covered.
  if (widget->mWidgetManager)
    DetachFromManager(widget);
  // Detaching may have changed the list (a dialog takes its buttons along).
  auto it = std::find(mWidgets.begin(), mWidgets.end(), widget);
  if (it == mWidgets.end())
    return;
  widget->mParent = nullptr;
  // With children A, B, C and B removed during its own update, the cursor goes to C and
  // mListChanged stops the walk from stepping past it.
  if (it == mUpdateCursor) {
    mUpdateCursor = std::next(it);
    mListChanged = true;
  }
  mWidgets.erase(it);
}

void WidgetContainer::DetachFromManager(Widget* widget) {
  WidgetManager* manager = widget->mWidgetManager;
  if (!manager)
    return;
  // Children first, depth first; copy the list, a detach may change it.
  WidgetList children = widget->mWidgets;
  // An earlier detach may have taken this child out of the list as well, so membership is tested
  // again. Children keep their parent here and lose just the manager.
  for (Widget* child : children)
    if (widget->HasWidget(child))
      widget->DetachFromManager(child);
  manager->ForgetWidget(widget);
  manager->ForgetInModalLayers(widget);
  widget->RemovedFromManager(manager);
  widget->InvalidateFull();
  // Cleared last, so that the RemovedFromManager hook can still use the pointer.
  widget->mWidgetManager = nullptr;
}

bool WidgetContainer::HasWidget(Widget* widget) const {
  return std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end();
}

// Takes the front child anew on each pass, since one removal may take others along. Without
// recursive, the children of a deleted child stay alive and merely lose their parent.
void WidgetContainer::RemoveAllWidgets(bool deleteWidgets, bool recursive) {
  while (!mWidgets.empty()) {
    Widget* child = mWidgets.front();
    RemoveWidget(child);
    if (!mWidgets.empty() && mWidgets.front() == child)
      mWidgets.pop_front(); // a child that refused to leave would loop forever
    if (recursive)
      child->RemoveAllWidgets(deleteWidgets, recursive);
    if (deleteWidgets)
      delete child;
  }
}

namespace {
// 0: neither met, 1: a met first, 2: b met first.
int WalkBelow(WidgetContainer* node, Widget* a, Widget* b) {
  // A parent is met before its children, and siblings from back to front, which is the order of
  // drawing.
  for (Widget* child : node->mWidgets) {
    if (child == a)
      return 1;
    if (child == b)
      return 2;
    if (int r = WalkBelow(child, a, b))
      return r;
  }
  return 0;
}
} // namespace

// Tells whether a is met before b in drawing order below this node. If b is not in the tree but a
// is, the answer is true; if neither is, false.
bool WidgetContainer::IsBelow(Widget* a, Widget* b) {
  if (a == b) // met at once: not before itself
    return false;
  if (static_cast<WidgetContainer*>(a) == this)
    return true;
  if (static_cast<WidgetContainer*>(b) == this)
    return false;
  return WalkBelow(this, a, b) == 1;
}

void WidgetContainer::InvalidateAll() {
  Invalidate();
  for (Widget* child : mWidgets) {
    // Marking the child first makes its own Invalidate stop at once in InvalidateChild, which
    // saves the sibling overlap tests.
    child->mDirty = true;
    child->InvalidateAll();
  }
}

// where is 0 for front, 1 for back, 2 for behind other and 3 for in front of it. The moves hold
// within one mZOrder. If other is not in the list, or is the child itself, which has just been
// erased, the child goes to the front of its order.
void WidgetContainer::Reorder(Widget* child, int where, Widget* other) {
  auto it = std::find(mWidgets.begin(), mWidgets.end(), child);
  if (it == mWidgets.end())
    return;
  if (it == mUpdateCursor) {
    mUpdateCursor = std::next(it);
    mListChanged = true;
  }
  mWidgets.erase(it);
  WidgetList::iterator hint = mWidgets.end();
  if (where == 1) {
    hint = mWidgets.begin();
  } else if (where == 2 || where == 3) {
    auto o = std::find(mWidgets.begin(), mWidgets.end(), other);
    if (o != mWidgets.end())
      hint = where == 2 ? o : std::next(o);
  }
  InsertInZOrder(child, hint);
  child->OrderChanged();
}

void WidgetContainer::BringToFront(Widget* child) { Reorder(child, 0, nullptr); }
void WidgetContainer::BringToBack(Widget* child) { Reorder(child, 1, nullptr); }
void WidgetContainer::PutBehind(Widget* child, Widget* other) { Reorder(child, 2, other); }
void WidgetContainer::PutInFront(Widget* child, Widget* other) { Reorder(child, 3, other); }

Point WidgetContainer::GetAbsPos() {
  if (!mParent)
    return Point(mX, mY);
  Point p = mParent->GetAbsPos();
  return Point(p.mX + mX, p.mY + mY);
}

void WidgetContainer::Invalidate() {
  if (mParent)
    mParent->InvalidateChild(this);
  else
    mDirty = true;
}

void WidgetContainer::InvalidateFull() {
  if (mParent)
    mParent->InvalidateChildFull(this);
  else
    mDirty = true;
}

// The early return on mDirty also ends the recursion between overlapping siblings, so the mark
// must be set before the loop. Siblings later in the list are drawn over this child and have to be
// drawn again after it. A child with alpha also needs what lies beneath it.
void WidgetContainer::InvalidateChild(WidgetContainer* child) {
  if (child->mDirty)
    return;
  Invalidate();
  child->mDirty = true;
  if (mParent)
    return;
  if (child->mHasAlpha) {
    InvalidateChildFull(child);
    return;
  }
  auto it = std::find(mWidgets.begin(), mWidgets.end(), child);
  if (it == mWidgets.end())
    return;
  for (++it; it != mWidgets.end(); ++it) {
    Widget* sibling = *it;
    if (sibling->mVisible && sibling->Intersects(child))
      InvalidateChild(sibling);
  }
}

// Unlike InvalidateChild this doesn't stop at a child already marked, because the siblings
// underneath may not be marked yet.
void WidgetContainer::InvalidateChildFull(WidgetContainer* child) {
  InvalidateFull();
  child->mDirty = true;
  if (mParent)
    return;
  auto it = std::find(mWidgets.begin(), mWidgets.end(), child);
  if (it == mWidgets.end())
    return;
  for (auto down = it; down != mWidgets.begin();) {
    --down;
    Widget* sibling = *down;
    if (!sibling->mVisible)
      continue;
    if (!sibling->mHasTransparencies && !sibling->mHasAlpha) {
      Rect r = child->GetRect().Intersection(Rect(0, 0, mWidth, mHeight));
      // Two opposite corners are enough for upright rectangles. The -1 picks the last pixel
      // inside: a box at 10 with width 20 is tested at 29, as Contains excludes its far edge.
      if (sibling->Contains(r.mX, r.mY) &&
          sibling->Contains(r.mX + r.mWidth - 1, r.mY + r.mHeight - 1)) {
        sibling->Invalidate();
        break; // it covers everything further down
      }
    }
    if (sibling->Intersects(child))
      InvalidateChild(sibling);
  }
  for (auto up = std::next(it); up != mWidgets.end(); ++up) {
    Widget* sibling = *up;
    if (sibling->mVisible && sibling->Intersects(child))
      InvalidateChild(sibling);
  }
}

void WidgetContainer::AddedToManager(WidgetManager* manager) {
  // The copy lets a hook add or remove children while the loop runs.
  WidgetList children = mWidgets;
  for (Widget* child : children) {
    child->mWidgetManager = manager;
    child->AddedToManager(manager);
    Invalidate();
  }
}

void WidgetContainer::RemovedFromManager(WidgetManager* manager) {
  WidgetList children = mWidgets;
  for (Widget* child : children) {
    if (!child->mWidgetManager)
      continue; // already detached on its own, depth first
    manager->ForgetWidget(child);
    child->RemovedFromManager(manager);
    child->mWidgetManager = nullptr;
  }
}

void WidgetContainer::Update() { ++mUpdateCount; }

void WidgetContainer::UpdateAll(ModalFlags& flags) {
  int oldAbove = flags.mAbove, oldBelow = flags.mBelow;
  flags.mAbove = GetModFlags(flags.mAbove, mFlagsAdd, mFlagsRemove);
  flags.mBelow = GetModFlags(flags.mBelow, mFlagsAdd, mFlagsRemove);
  int inForce = flags.GetFlags();
  if (inForce & WIDGETFLAGS_ALWAYS_REDRAW)
    Invalidate();
  // Held in a local because Update may take this widget out of the tree and clear mWidgetManager
  // while the loop still needs the manager.
  WidgetManager* manager = mWidgetManager;
  if (!manager) {
    flags.mAbove = oldAbove;
    flags.mBelow = oldBelow;
    return;
  }
  // The count allows one Update per manager tick, even if a child moved forward by Reorder is met
  // twice in the same walk.
  if ((inForce & WIDGETFLAGS_UPDATE) && mLastUpdateCount != manager->mUpdateCount) {
    mLastUpdateCount = manager->mUpdateCount;
    Update();
  }
  mUpdateCursor = mWidgets.begin();
  while (mUpdateCursor != mWidgets.end()) {
    mListChanged = false;
    Widget* child = *mUpdateCursor;
    if (child == manager->mBaseModalWidget)
      flags.mReachedModal = true;
    child->UpdateAll(flags);
    if (!mListChanged)
      ++mUpdateCursor;
  }
  // If a child's update starts another walk over this same container, that walk leaves the cursor
  // at the end. The flag left true then keeps the outer walk from advancing beyond it.
  mListChanged = true;
  flags.mAbove = oldAbove;
  flags.mBelow = oldBelow;
}

// Shares the cursor and its rules with UpdateAll, but has no tick check: UpdateF runs on each
// visit the flags allow.
void WidgetContainer::UpdateFAll(ModalFlags& flags, float fraction) {
  int oldAbove = flags.mAbove, oldBelow = flags.mBelow;
  flags.mAbove = GetModFlags(flags.mAbove, mFlagsAdd, mFlagsRemove);
  flags.mBelow = GetModFlags(flags.mBelow, mFlagsAdd, mFlagsRemove);
  int inForce = flags.GetFlags();
  WidgetManager* manager = mWidgetManager;
  if (!manager) {
    flags.mAbove = oldAbove;
    flags.mBelow = oldBelow;
    return;
  }
  if (inForce & WIDGETFLAGS_UPDATE)
    UpdateF(fraction);
  mUpdateCursor = mWidgets.begin();
  while (mUpdateCursor != mWidgets.end()) {
    mListChanged = false;
    Widget* child = *mUpdateCursor;
    if (child == manager->mBaseModalWidget)
      flags.mReachedModal = true;
    child->UpdateFAll(flags, fraction);
    if (!mListChanged)
      ++mUpdateCursor;
  }
  mListChanged = true;
  flags.mAbove = oldAbove;
  flags.mBelow = oldBelow;
}

void WidgetContainer::DrawAll(ModalFlags& flags, Graphics* g) {
  WidgetManager* manager = mWidgetManager;
  if (manager && manager->mLowestOverlayPriority < mOverlayPriority)
    manager->FlushOverlays(mOverlayPriority);
  int oldAbove = flags.mAbove, oldBelow = flags.mBelow;
  flags.mAbove = GetModFlags(flags.mAbove, mFlagsAdd, mFlagsRemove);
  flags.mBelow = GetModFlags(flags.mBelow, mFlagsAdd, mFlagsRemove);
  int inForce = flags.GetFlags();
  if (mClip && (inForce & WIDGETFLAGS_CLIP))
    g->ClipRect(0, 0, mWidth, mHeight);
  if (!mWidgets.empty()) {
    if (inForce & WIDGETFLAGS_DRAW) {
      // Saved and restored so that whatever Draw changes in g doesn't carry over into the
      // children's copies. Without children, g isn't used again here.
      g->PushState();
      Draw(g);
      g->PopState();
    }
    for (Widget* child : mWidgets) {
      if (!child->mVisible)
        continue;
      if (manager && child == manager->mBaseModalWidget)
        flags.mReachedModal = true;
      // A fresh copy per child keeps its translation and clip away from the next sibling, and puts
      // (0, 0) at the child's corner.
      Graphics copy(*g);
      copy.Translate(child->mX, child->mY);
      child->DrawAll(flags, &copy);
      child->mDirty = false;
    }
  } else if (inForce & WIDGETFLAGS_DRAW) {
    Draw(g);
  }
  flags.mAbove = oldAbove;
  flags.mBelow = oldBelow;
}

void WidgetContainer::SystemColorsChangedAll() {
  SystemColorsChanged();
  WidgetList children = mWidgets;
  for (Widget* child : children)
    child->SystemColorsChangedAll();
}

// Searches from the topmost child down and asks a child's descendants before the child itself,
// without first testing the child's rectangle. So a descendant can be hit outside its parent, or
// inside a parent whose mMouseVisible is false. localX and localY are written on a hit, in the
// coordinates of the widget found.
Widget* WidgetContainer::FindWidgetAt(int x, int y, int flags, int* localX, int* localY) {
  flags = GetModFlags(flags, mFlagsAdd, mFlagsRemove);
  WidgetManager* manager = mWidgetManager;
  bool passedModal = false;
  for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it) {
    Widget* child = *it;
    int childFlags = GetModFlags(flags, child->mFlagsAdd, child->mFlagsRemove);
    if (passedModal && manager)
      childFlags = GetModFlags(childFlags, manager->mBelowModalFlagsMod);
    if ((childFlags & WIDGETFLAGS_ALLOW_MOUSE) && child->mVisible) {
      int cx = x - child->mX, cy = y - child->mY;
      if (Widget* found = child->FindWidgetAt(cx, cy, childFlags, localX, localY))
        return found;
      Rect r = child->GetInsetRect();
      if (child->mMouseVisible && x >= r.mX && y >= r.mY && x < r.mX + r.mWidth &&
          y < r.mY + r.mHeight && child->AcceptsPoint(cx, cy)) {
        if (localX)
          *localX = cx;
        if (localY)
          *localY = cy;
        return child;
      }
    }
    // Set after the test, so the modal widget keeps its normal flags and the siblings beneath it
    // get the modified ones.
    if (manager && child == manager->mBaseModalWidget)
      passedModal = true;
  }
  return nullptr;
}

} // namespace Lumo
