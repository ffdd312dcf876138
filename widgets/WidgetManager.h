#pragma once
// The root of the widget tree and the one object the application drives it through:
// the update and draw passes, the overlay queue, geometry and mouse mapping, input
// routing (hover, capture, focus, the key-down table) and the modal-layer stack.

#include <climits>
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "graphics/FrameRecorder.h"
#include "widgets/Widget.h"

namespace Lumo {

class Graphics;
class Image;
class LumoAppBase;

// An overlay asked for while drawing; drawn after the widgets, in ascending priority.
struct QueuedOverlay {
  Widget* mWidget = nullptr;
  int mPriority = 0;
};

// What a modal layer replaced, restored when it is removed.
struct ModalLayer {
  Widget* mModalWidget = nullptr; // compared only, never followed
  Widget* mPrevBaseModalWidget = nullptr;
  Widget* mPrevFocusWidget = nullptr;
  FlagsMod mPrevBelowModalFlagsMod;
};

class WidgetManager : public WidgetContainer {
public:
  explicit WidgetManager(LumoAppBase* app);
  ~WidgetManager() override;

  // Passes.
  virtual bool UpdateFrame();
  virtual bool UpdateFrameF(float fraction);
  virtual bool DrawScreen();
  virtual void DrawWidgetsTo(Graphics* g);

  // Geometry: the manager's size is screen width + 2 x screen x by screen height +
  // 2 x screen y; MapMousePoint turns a window client point into manager coordinates.
  virtual void Resize(const Rect& windowRect, const Rect& screenRect);
  virtual void MapMousePoint(int& x, int& y);

  // Input from the application, points in manager coordinates.
  virtual void MouseMove(int x, int y);
  virtual void MouseDown(int x, int y, int clickCount);
  virtual void MouseUp(int x, int y, int clickCount);
  virtual void MouseExit();
  virtual void MouseWheel(int delta);
  virtual void KeyDown(int key);
  virtual void KeyUp(int key);
  virtual void KeyChar(char16_t ch);
  virtual void AppGotFocus();
  virtual void AppLostFocus();
  virtual void ReleaseMouseCapture();

  // For widgets and the application's dialogs.
  void SetFocus(Widget* widget) override;
  void ForgetWidget(Widget* widget) override;
  void RecheckMouse();
  void TrackMouse(int x, int y);
  Widget* GetWidgetAt(int x, int y, int* localX, int* localY);
  Widget* GetEnabledWidgetAt(int x, int y, int* localX, int* localY);
  void AddModalLayer(Widget* modal);
  void AddModalLayerWithFlags(Widget* modal, const FlagsMod& belowModal);
  void RemoveModalLayer(Widget* modal);
  void QueueOverlay(Widget* widget, int priority);
  void FlushOverlays(int limit);
  void InitModalFlags(ModalFlags& flags);
  int GetWidgetFlags() const { return mDefaultWidgetFlags; }

  // Internal steps of the routing.
  void EnterWidget(Widget* widget);
  void LeaveWidget(Widget* widget);
  void SetBaseModal(Widget* modal, const FlagsMod& belowModal);
  void ReleaseHeldButtons(Widget* widget, int mask);
  void MouseDrag(int x, int y);
  // Clears the references the modal-layer records hold to a widget leaving the tree.
  void ForgetInModalLayers(Widget* widget);

  Graphics* mCurrentGraphics = nullptr;
  LumoAppBase* mApp;
  Image* mImage = nullptr; // the screen image
  // Keeps each draw pass's drawing and runs only what differs from the pass before;
  // mLast says what the last pass changed.
  std::unique_ptr<FrameRecorder> mRecorder = std::make_unique<FrameRecorder>();
  std::vector<QueuedOverlay> mOverlays;
  int mLowestOverlayPriority = INT_MAX;
  bool mAppHasFocus = true;
  Widget* mFocusWidget = nullptr;
  Widget* mCapturedWidget = nullptr;
  Widget* mOverWidget = nullptr;
  Widget* mBaseModalWidget = nullptr;
  FlagsMod mBelowModalFlagsMod;
  FlagsMod mDefaultModalFlagsMod{0, WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS};
  std::vector<ModalLayer> mModalLayers;
  Rect mScreenRect;
  Rect mWindowRect;
  bool mMouseInWindow = false;
  int mLastMouseX = 0, mLastMouseY = 0;
  int mCapturedButtons = 0; // 1 left, 2 right, 4 middle
  int mDownButtons = 0;     // the buttons held, same bits
  bool mKeyDown[255] = {};
  int mDefaultWidgetFlags = WIDGETFLAGS_UPDATE | WIDGETFLAGS_DRAW | WIDGETFLAGS_CLIP |
                            WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS;
};

} // namespace Lumo
