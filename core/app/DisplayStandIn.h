#pragma once
// A display that keeps the screen as 32-bit pixels in memory and shows each frame in
// the main window through the host. It stands in until the DirectDraw display is
// wired in: Init succeeds for any live window and reports the host's refresh rate.

#include <cstdint>
#include <vector>

#include "core/app/AppDisplay.h"

namespace Lumo {

class DisplayStandIn : public AppDisplay {
public:
  DisplayStandIn(int width, int height) : mWidth(width), mHeight(height) {}

  int Init(HWND window, bool windowed) override;
  bool Redraw(Rect* clip) override;
  std::string GetErrorText() override { return mError; }
  int GetRefreshRate() override { return mRefresh; }
  int GetMillisecondsPerFrame() override { return 1000 / mRefresh; }
  int GetDrawWidth() override { return mWidth; }
  int GetDrawHeight() override { return mHeight; }
  bool SetCursorImage(Image* image) override;
  void SetCursorPosition(int x, int y) override {
    ScopedLock lock(mLock);
    mCursorX = x;
    mCursorY = y;
  }
  void GetCursorPosition(int& x, int& y) override {
    ScopedLock lock(mLock);
    x = mCursorX;
    y = mCursorY;
  }
  void SetCursorRequested(int x, int y) override { SetCursorPosition(x, y); }
  bool RefreshRateUnreliable() override { return mUnreliable; }

  std::vector<uint32_t> mPixels;

private:
  int mWidth, mHeight;
  HWND mWindow = nullptr;
  bool mWindowed = true;
  int mRefresh = 60;
  bool mUnreliable = false;
  Image* mCursorImage = nullptr;
  int mCursorX = 0, mCursorY = 0;
  std::string mError;
};

} // namespace Lumo
