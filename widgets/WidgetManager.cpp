/*
 * Runs the widget tree's update and draw passes and decides which widget hears each input event. A
 * pass starts from fresh modal flags and walks the children from bottom to top; drawing may queue
 * overlays, which are flushed while the pass's graphics still exists. Mouse input moves from hover
 * tracking to a captured widget on a press and back once the captured buttons are up, while keys
 * and the wheel go to the focus widget. Handlers may change the tree or call back in, so the order
 * in which shared pointers are cleared and handlers are called matters throughout.
 */
#include "widgets/WidgetManager.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {
// The button bit of a signed click count: right for negative, middle for 3, else left.
int ButtonBit(int clickCount) {
  if (clickCount < 0)
    return 2;
  // Only exactly 3 means middle: a count of 2 falls through to the left bit, and -3 has already
  // been taken as right.
  if (clickCount == 3)
    return 4;
  return 1;
}
} // namespace

WidgetManager::WidgetManager(LumoAppBase* app) : mApp(app) { mWidgetManager = this; }

WidgetManager::~WidgetManager() {
  // The top-level widgets are not ours; they must not think they are still attached.
  for (Widget* w : mWidgets) {
    w->mParent = nullptr;
    w->mWidgetManager = nullptr;
  }
  // Emptied here because the base destructor runs after this body and must find no children.
  mWidgets.clear();
}

// With no modal widget the walk counts as past it from the start, so mAbove applies throughout.
// Otherwise widgets get mBelow until the walk meets the modal one. With the default masks, mAbove
// is 0x3D and mBelow is 0x0D, which lacks the mouse and focus bits.
void WidgetManager::InitModalFlags(ModalFlags& flags) {
  flags.mAbove = GetWidgetFlags();
  flags.mBelow = GetModFlags(flags.mAbove, mBelowModalFlagsMod);
  flags.mReachedModal = mBaseModalWidget == nullptr;
}

// The count goes up before the walk, so widgets updated in it already see the new number. The
// result tells the caller whether a draw is due; DrawScreen clears that mark.
bool WidgetManager::UpdateFrame() {
  ModalFlags flags;
  InitModalFlags(flags);
  ++mUpdateCount;
  mLastUpdateCount = mUpdateCount;
  UpdateAll(flags);
  return mDirty;
}

// Leaves mUpdateCount alone, so fractional steps between full updates do not count as frames.
bool WidgetManager::UpdateFrameF(float fraction) {
  ModalFlags flags;
  InitModalFlags(flags);
  UpdateFAll(flags, fraction);
  return mDirty;
}

bool WidgetManager::DrawScreen() {
  // Until a kept pass says otherwise, whatever is drawn may change every pixel.
  mRecorder->mLast = FrameRecorder::Result{};
  ModalFlags flags;
  InitModalFlags(flags);
  int dirtyCount = 0;
  // Only top-level marks are counted. At zero, neither the recorder nor the widget walk is
  // started.
  for (Widget* w : mWidgets)
    if (w->mDirty)
      ++dirtyCount;
  mOverlays.clear();
  mLowestOverlayPriority = INT_MAX;
  if (!mImage) {
    // Nothing to draw on (the display is being made again): the pass still counts
    // as drawn, and the application marks everything dirty when the image returns.
    bool any = false;
    for (Widget* w : mWidgets)
      if (w->mDirty && w->mVisible) {
        w->mDirty = false;
        any = true;
      }
    mDirty = false;
    return any;
  }
  Graphics g(mImage);
  // Points at a local object, so it has to be reset before this function returns.
  mCurrentGraphics = &g;
  DDImage* surfaceImage = dynamic_cast<DDImage*>(mImage);
  // The surface is locked only when the recorder did not take the pass. The lock then spans the
  // widgets and the overlays, and is released only if it was obtained.
  const bool keeping = dirtyCount > 0 && mRecorder->Begin(surfaceImage);
  bool locked = !keeping && surfaceImage && surfaceImage->LockSurface();
  bool drewAny = false;
  if (dirtyCount > 0) {
    // The lowest top-level widget that covers the whole screen opaquely: nothing
    // beneath it can show, so what lies there is not drawn and stays dirty until it
    // shows again.
    const Rect shown(mScreenRect.mX, mScreenRect.mY, mImage->GetWidth(), mImage->GetHeight());
    // Each match replaces the one before, so the topmost cover wins. If none is found this stays
    // at the first widget and nothing counts as covered. With A, a covering B and C, A is skipped
    // unless it queues overlays.
    auto firstShown = mWidgets.begin();
    for (auto it = mWidgets.begin(); it != mWidgets.end(); ++it) {
      Widget* w = *it;
      if (w->mVisible && w->mX <= shown.mX && w->mY <= shown.mY &&
          w->mX + w->mWidth >= shown.mX + shown.mWidth &&
          w->mY + w->mHeight >= shown.mY + shown.mHeight && w->CoversOpaquely())
        firstShown = it;
    }
    Graphics base(g);
    // Widgets are placed in manager coordinates, the image starts at the screen rectangle. With a
    // screen x of 80, a widget at x 100 is drawn at image x 20.
    base.Translate(-mScreenRect.mX, -mScreenRect.mY);
    bool is3D = mApp && mApp->Is3DOn();
    bool covered = firstShown != mWidgets.begin();
    for (auto it = mWidgets.begin(); it != mWidgets.end(); ++it) {
      Widget* w = *it;
      if (it == firstShown)
        covered = false;
      // Tested before the dirty and visible checks, so a modal widget that is itself not drawn
      // still switches the flags for those above it.
      if (w == mBaseModalWidget)
        flags.mReachedModal = true;
      if (w->mDirty && w->mVisible && (!covered || w->QueuesOverlay())) {
        Graphics copy(base);
        copy.SetFastStretch(!is3D);
        copy.SetLinearBlend(is3D);
        copy.Translate(w->mX, w->mY);
        w->DrawAll(flags, &copy);
        w->mDirty = false;
        drewAny = true;
      }
    }
  }
  // No priority is held back, and this must come before the recorder ends and the surface is
  // unlocked, since overlays draw to the same image.
  FlushOverlays(INT_MAX);
  if (keeping)
    mRecorder->End();
  if (locked)
    surfaceImage->UnlockSurface();
  mCurrentGraphics = nullptr;
  mDirty = false;
  return drewAny;
}

// Draws visible widgets whether dirty or not and leaves their marks alone, so the next screen pass
// is unaffected. Positions are not shifted by the screen rectangle. Overlays still queued at the
// end are dropped, not drawn.
void WidgetManager::DrawWidgetsTo(Graphics* g) {
  // Overlays queued while drawing a snapshot would outlive it in the queue and could
  // name a widget deleted before the next pass, so the queue is emptied around it.
  mOverlays.clear();
  mLowestOverlayPriority = INT_MAX;
  Graphics* previous = mCurrentGraphics;
  mCurrentGraphics = g;
  ModalFlags flags;
  InitModalFlags(flags);
  for (Widget* w : mWidgets) {
    if (w == mBaseModalWidget)
      flags.mReachedModal = true;
    if (!w->mVisible)
      continue;
    Graphics copy(*g);
    copy.SetFastStretch(true);
    copy.Translate(w->mX, w->mY);
    w->DrawAll(flags, &copy);
  }
  mCurrentGraphics = previous;
  mOverlays.clear();
  mLowestOverlayPriority = INT_MAX;
}

// Keeps mLowestOverlayPriority equal to the smallest priority waiting, which FlushOverlays uses to
// pick its first group.
void WidgetManager::QueueOverlay(Widget* widget, int priority) {
  mOverlays.push_back(QueuedOverlay{widget, priority});
  if (priority < mLowestOverlayPriority)
    mLowestOverlayPriority = priority;
}

// Each round draws the entries at the lowest priority and finds the next one. Priorities 5, 0, 5
// draw the 0 first, then both 5s in queue order. With a limit of 5 it stops after the 0 and keeps
// the rest queued. The limit is tested after a round, so the first group is drawn whatever the
// limit.
void WidgetManager::FlushOverlays(int limit) {
  if (!mCurrentGraphics) {
    mOverlays.clear();
    mLowestOverlayPriority = INT_MAX;
    return;
  }
  for (;;) {
    int lowest = INT_MAX;
    // Uses an index and rereads the size because drawing can append entries. One queued at the
    // current priority is drawn in this same round; a higher one is picked up through lowest.
    for (size_t i = 0; i < mOverlays.size(); ++i) {
      Widget* w = mOverlays[i].mWidget;
      if (!w)
        continue;
      int priority = mOverlays[i].mPriority;
      if (priority == mLowestOverlayPriority) {
        Graphics copy(*mCurrentGraphics);
        copy.Translate(-mScreenRect.mX, -mScreenRect.mY);
        Point p = w->GetAbsPos();
        copy.Translate(p.mX, p.mY);
        copy.SetFastStretch(!copy.mIs3D);
        copy.SetLinearBlend(copy.mIs3D);
        mOverlays[i].mWidget = nullptr; // the queue may grow while it draws
        w->DrawQueuedOverlay(&copy, priority);
      } else {
        lowest = std::min(lowest, priority);
      }
    }
    mLowestOverlayPriority = lowest;
    if (lowest == INT_MAX) {
      mOverlays.clear();
      return;
    }
    if (lowest >= limit)
      return;
  }
}

// The screen margin counts on both sides: a screen x of 80 and width of 640 make the manager 800
// wide.
void WidgetManager::Resize(const Rect& windowRect, const Rect& screenRect) {
  mWindowRect = windowRect;
  mScreenRect = screenRect;
  mWidth = screenRect.mWidth + 2 * screenRect.mX;
  mHeight = screenRect.mHeight + 2 * screenRect.mY;
}

void WidgetManager::MapMousePoint(int& x, int& y) {
  // Before the first Resize, or for an empty client area, there is no scale.
  if (mWindowRect.mWidth <= 0 || mWindowRect.mHeight <= 0)
    return;
  // Multiplies before dividing to keep precision, in 64 bits so the product cannot overflow. For a
  // window at 0 and 1600 wide, and a screen at x 80 and 800 wide, 801 gives 400 after truncation,
  // then 480.
  x = static_cast<int>(static_cast<long long>(x - mWindowRect.mX) * mScreenRect.mWidth /
                       mWindowRect.mWidth) +
      mScreenRect.mX;
  y = static_cast<int>(static_cast<long long>(y - mWindowRect.mY) * mScreenRect.mHeight /
                       mWindowRect.mHeight) +
      mScreenRect.mY;
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* localX, int* localY) {
  return FindWidgetAt(x, y, GetWidgetFlags(), localX, localY);
}

// A disabled widget still blocks the point: the result is null, not the widget beneath it.
Widget* WidgetManager::GetEnabledWidgetAt(int x, int y, int* localX, int* localY) {
  Widget* w = GetWidgetAt(x, y, localX, localY);
  return w && w->mDisabled ? nullptr : w;
}

void WidgetManager::EnterWidget(Widget* widget) {
  widget->mIsOver = true;
  widget->MouseEnter();
  // Read after MouseEnter, so a change the handler makes to the cursor setting takes effect.
  if (widget->mHandCursor)
    widget->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget) {
  widget->mIsOver = false;
  widget->MouseLeave();
  if (widget->mHandCursor)
    widget->ShowHandCursor(false);
}

// Sends leave to the old widget before enter to the new one. When the widget is unchanged, a move
// is sent only if the point differs, so a recheck at the same spot causes no false moves.
void WidgetManager::TrackMouse(int x, int y) {
  int oldX = mLastMouseX, oldY = mLastMouseY;
  mLastMouseX = x;
  mLastMouseY = y;
  int lx = 0, ly = 0;
  Widget* w = GetEnabledWidgetAt(x, y, &lx, &ly);
  if (w != mOverWidget) {
    if (Widget* old = mOverWidget) {
      // Cleared before the handler runs, so a nested call cannot send a second leave to the same
      // widget.
      mOverWidget = nullptr;
      LeaveWidget(old);
    }
    mOverWidget = w;
    if (w) {
      EnterWidget(w);
      // The enter handler may have removed or disabled it.
      if (mOverWidget == w)
        w->MouseMove(lx, ly);
    }
  } else if (w && (x != oldX || y != oldY)) {
    w->MouseMove(lx, ly);
  }
}

// Repeats the hover test at the last known point, for when widgets have moved under a still mouse.
// During capture it can only end a hover, not start one.
void WidgetManager::RecheckMouse() {
  if (mCapturedWidget) {
    if (mOverWidget && GetEnabledWidgetAt(mLastMouseX, mLastMouseY, nullptr, nullptr) !=
                           mCapturedWidget) {
      Widget* old = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(old);
    }
  } else if (mMouseInWindow) {
    TrackMouse(mLastMouseX, mLastMouseY);
  }
}

void WidgetManager::MouseMove(int x, int y) {
  // Tests the buttons, not the widget: a press on empty space captures null, and until release
  // moves go to MouseDrag, so nothing is hovered.
  if (mCapturedButtons != 0) {
    MouseDrag(x, y);
  } else {
    mMouseInWindow = true;
    TrackMouse(x, y);
  }
}

void WidgetManager::MouseDrag(int x, int y) {
  mMouseInWindow = true;
  mLastMouseX = x;
  mLastMouseY = y;
  if (mOverWidget && mOverWidget != mCapturedWidget) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
  Widget* captured = mCapturedWidget;
  if (!captured)
    return;
  Point p = captured->GetAbsPos();
  captured->MouseDrag(x - p.mX, y - p.mY);
  if (mCapturedWidget != captured)
    return; // the drag handler let go of it
  // During a drag only the captured widget can be hovered; it gets leave and enter as the pointer
  // crosses its edge.
  if (GetEnabledWidgetAt(x, y, nullptr, nullptr) == captured) {
    if (mOverWidget != captured) {
      mOverWidget = captured;
      EnterWidget(captured);
    }
  } else if (Widget* old = mOverWidget) {
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
}

void WidgetManager::MouseDown(int x, int y, int clickCount) {
  int bit = ButtonBit(clickCount);
  mDownButtons |= bit;
  TrackMouse(x, y);
  // A further button pressed during capture goes to the widget already holding it. The hit test is
  // repeated because handlers run by TrackMouse may have changed the tree.
  Widget* target = mCapturedWidget ? mCapturedWidget : GetEnabledWidgetAt(x, y, nullptr, nullptr);
  mCapturedButtons |= bit;
  mCapturedWidget = target;
  if (target) {
    if (target->WantsFocus())
      SetFocus(target);
    target->mIsDown = true;
    Point p = target->GetAbsPos();
    target->MouseDown(x - p.mX, y - p.mY, clickCount);
  }
}

void WidgetManager::MouseUp(int x, int y, int clickCount) {
  int bit = ButtonBit(clickCount);
  mDownButtons &= ~bit;
  Widget* captured = mCapturedWidget;
  // Capture lasts until the last captured button is up: with bits 3, releasing right leaves 1 and
  // the widget keeps it. It is let go before the handler runs. A release whose bit was already
  // cleared reaches no widget.
  if (captured && (mCapturedButtons & bit)) {
    mCapturedButtons &= ~bit;
    if (mCapturedButtons == 0)
      mCapturedWidget = nullptr;
    captured->mIsDown = false;
    Point p = captured->GetAbsPos();
    captured->MouseUp(x - p.mX, y - p.mY, clickCount);
  } else {
    mCapturedButtons &= ~bit;
    if (mCapturedButtons == 0 && !captured)
      mCapturedWidget = nullptr;
  }
  TrackMouse(x, y);
}

void WidgetManager::MouseExit() {
  mMouseInWindow = false;
  if (Widget* old = mOverWidget) {
    LeaveWidget(old);
    mOverWidget = nullptr;
  }
}

void WidgetManager::MouseWheel(int delta) {
  if (mFocusWidget)
    mFocusWidget->MouseWheel(delta);
}

void WidgetManager::KeyDown(int key) {
  // The table covers 0 to 254; other codes skip it but still reach the focus widget.
  if (key >= 0 && key <= 254)
    mKeyDown[key] = true;
  if (mFocusWidget)
    mFocusWidget->KeyDown(key);
}

void WidgetManager::KeyUp(int key) {
  if (key >= 0 && key <= 254)
    mKeyDown[key] = false;
  // The table is updated first, so the key does not stay marked as down even though the widget is
  // not told.
  if (key == 9 && mKeyDown[17])
    return;
  if (mFocusWidget)
    mFocusWidget->KeyUp(key);
}

void WidgetManager::KeyChar(char16_t ch) {
  if (ch == 9 && mKeyDown[17])
    return;
  if (mFocusWidget)
    mFocusWidget->KeyChar(ch);
}

void WidgetManager::SetFocus(Widget* widget) {
  if (widget == mFocusWidget)
    return;
  if (mFocusWidget)
    mFocusWidget->LostFocus();
  // A widget not attached to this manager leaves the focus empty. If the application is inactive,
  // GotFocus waits for AppGotFocus.
  if (widget && widget->mWidgetManager == this) {
    mFocusWidget = widget;
    if (mAppHasFocus)
      widget->GotFocus();
  } else {
    mFocusWidget = nullptr;
  }
}

void WidgetManager::AppGotFocus() {
  if (mAppHasFocus)
    return;
  mAppHasFocus = true;
  if (mFocusWidget)
    mFocusWidget->GotFocus();
}

void WidgetManager::AppLostFocus() {
  if (!mAppHasFocus)
    return;
  mDownButtons = 0;
  // Held keys are released while the focus widget is still active, before its LostFocus.
  // mFocusWidget itself is kept so AppGotFocus can resume it.
  for (int key = 0; key <= 254; ++key)
    if (mKeyDown[key])
      KeyUp(key);
  mAppHasFocus = false;
  if (mFocusWidget)
    mFocusWidget->LostFocus();
}

// Sends one MouseUp for each bit in mask, at the last mouse point: mask 5 gives click counts 1 and
// then 3. Callers clear the capture first, so the handlers find it free.
void WidgetManager::ReleaseHeldButtons(Widget* widget, int mask) {
  static const int kBits[3] = {1, 2, 4};
  static const int kCounts[3] = {1, -1, 3};
  for (int i = 0; i < 3; ++i) {
    if (!(mask & kBits[i]))
      continue;
    widget->mIsDown = false;
    Point p = widget->GetAbsPos();
    widget->MouseUp(mLastMouseX - p.mX, mLastMouseY - p.mY, kCounts[i]);
  }
}

void WidgetManager::ReleaseMouseCapture() {
  if (mCapturedWidget && mCapturedButtons) {
    Widget* w = mCapturedWidget;
    int mask = mCapturedButtons;
    mCapturedButtons = 0;
    mCapturedWidget = nullptr;
    ReleaseHeldButtons(w, mask);
  }
  // Also covers a press that hit no widget, where buttons are recorded without a captured widget.
  mCapturedButtons = 0;
  mCapturedWidget = nullptr;
}

// Matches this widget alone, not its children. Each pointer is cleared before the handler it leads
// to. Modal-layer records are handled separately by ForgetInModalLayers.
void WidgetManager::ForgetWidget(Widget* widget) {
  if (!widget)
    return;
  if (mOverWidget == widget) {
    mOverWidget = nullptr;
    LeaveWidget(widget);
  }
  if (mCapturedWidget == widget) {
    mCapturedWidget = nullptr;
    int mask = mCapturedButtons;
    mCapturedButtons = 0;
    ReleaseHeldButtons(widget, mask);
  }
  if (mFocusWidget == widget) {
    mFocusWidget = nullptr;
    widget->LostFocus();
  }
  if (mBaseModalWidget == widget)
    mBaseModalWidget = nullptr;
  // A queued overlay of a widget that leaves must not be drawn after it is deleted.
  for (QueuedOverlay& o : mOverlays)
    if (o.mWidget == widget)
      o.mWidget = nullptr;
}

// mModalWidget is kept, so RemoveModalLayer can still match and pop the layer by address after its
// widget has left.
void WidgetManager::ForgetInModalLayers(Widget* widget) {
  for (ModalLayer& layer : mModalLayers) {
    if (layer.mPrevBaseModalWidget == widget)
      layer.mPrevBaseModalWidget = nullptr;
    if (layer.mPrevFocusWidget == widget)
      layer.mPrevFocusWidget = nullptr;
  }
}

void WidgetManager::AddModalLayer(Widget* modal) { AddModalLayerWithFlags(modal, mDefaultModalFlagsMod); }

void WidgetManager::AddModalLayerWithFlags(Widget* modal, const FlagsMod& belowModal) {
  // Saved before SetBaseModal, which overwrites the base and flags and may drop the focus.
  mModalLayers.push_back(ModalLayer{modal, mBaseModalWidget, mFocusWidget, mBelowModalFlagsMod});
  SetBaseModal(modal, belowModal);
}

void WidgetManager::SetBaseModal(Widget* modal, const FlagsMod& belowModal) {
  mBaseModalWidget = modal;
  mBelowModalFlagsMod = belowModal;
  // With no modal widget nothing lies below one (IsBelow would call everything below).
  if (!modal)
    return;
  if ((belowModal.mRemoveFlags & WIDGETFLAGS_ALLOW_MOUSE) && mOverWidget &&
      IsBelow(mOverWidget, modal)) {
    Widget* old = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(old);
  }
  if ((belowModal.mRemoveFlags & WIDGETFLAGS_ALLOW_MOUSE) && mCapturedWidget &&
      IsBelow(mCapturedWidget, modal)) {
    Widget* w = mCapturedWidget;
    mCapturedWidget = nullptr;
    int mask = mCapturedButtons;
    mCapturedButtons = 0;
    // Sends the missing releases, so a widget now shut off from the mouse does not remain pressed.
    ReleaseHeldButtons(w, mask);
  }
  if ((belowModal.mRemoveFlags & WIDGETFLAGS_ALLOW_FOCUS) && mFocusWidget &&
      IsBelow(mFocusWidget, modal)) {
    Widget* w = mFocusWidget;
    mFocusWidget = nullptr;
    w->LostFocus();
  }
}

// Only the top layer can be removed. A null previous modal makes the loop go on: with layers A, B,
// C and B already forgotten, removing C also pops B's record and brings back A.
void WidgetManager::RemoveModalLayer(Widget* modal) {
  if (mModalLayers.empty() || mModalLayers.back().mModalWidget != modal)
    return;
  for (;;) {
    ModalLayer layer = mModalLayers.back();
    bool stop = layer.mPrevBaseModalWidget != nullptr || mModalLayers.size() == 1;
    SetBaseModal(layer.mPrevBaseModalWidget, layer.mPrevBelowModalFlagsMod);
    // Earlier focus returns only if nothing holds it now, so a focus chosen in the meantime is
    // kept.
    if (!mFocusWidget) {
      mFocusWidget = layer.mPrevFocusWidget;
      if (mFocusWidget)
        mFocusWidget->GotFocus();
    }
    mModalLayers.pop_back();
    if (stop || mModalLayers.empty())
      return;
  }
}

} // namespace Lumo
