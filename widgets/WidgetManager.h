#pragma once
// The one widget manager: input routing (mouse capture, focus, the widget under the
// mouse), the key-down table, modal layers, and the update and draw passes over the
// top-level widgets.

#include <vector>

#include "core/Rect.h"
#include "widgets/Widget.h"

namespace Lumo {

class Image;
class LumoAppBase;

class WidgetManager : public WidgetContainer {
public:
  explicit WidgetManager(LumoAppBase* app);
  ~WidgetManager() override;

  // The manager's size becomes screen width + 2 x screen x by screen height + 2 x
  // screen y; both rectangles are kept for MapMousePoint and drawing.
  virtual void Resize(const Rect& windowRect, const Rect& screenRect);
  // x' = (x - window x) x screen width / window width + screen x; y likewise.
  virtual void MapMousePoint(int& x, int& y);

  virtual void MouseMove(int x, int y);
  virtual void MouseDown(int x, int y, int clickCount);
  virtual void MouseUp(int x, int y, int clickCount);
  virtual void MouseWheel(int delta);
  virtual void MouseExit();
  virtual void KeyDown(int key);
  virtual void KeyUp(int key);
  virtual void KeyChar(char16_t c);
  virtual void AppGotFocus();
  virtual void AppLostFocus();
  virtual void ReleaseMouseCapture();

  // One update pass; true when something became dirty.
  virtual bool UpdateFrame();
  virtual void UpdateFrameF(float fraction);
  // Draws the dirty visible top-level widgets; true when anything was drawn.
  virtual bool DrawScreen();

  virtual void AddModalLayer(Widget* modal);
  virtual void RemoveModalLayer(Widget* modal);

  void RemoveWidget(Widget* widget) override;
  void SetFocus(Widget* widget);
  // Drops every reference the manager holds to the widget and its subtree.
  void ForgetSubtree(Widget* widget);

  LumoAppBase* mApp;
  Image* mImage = nullptr; // the screen image (the display's)
  bool mKeyDown[255] = {};
  int mDownButtons = 0; // 1 left, 2 right, 4 middle
  int mLastMouseX = 0, mLastMouseY = 0;
  bool mMouseIn = false;
  Widget* mFocusWidget = nullptr;
  Widget* mOverWidget = nullptr;
  Widget* mCaptureWidget = nullptr;
  std::vector<Widget*> mModalLayers;
  Rect mWindowRect, mScreenRect;

protected:
  Widget* WidgetAt(int x, int y);
  bool Allowed(Widget* w) const;
};

} // namespace Lumo
