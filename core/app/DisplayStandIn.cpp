/*
 * Init checks the window and the size, takes over the refresh rate and fills mPixels; Redraw hands
 * that buffer to the host and returns false while it is empty. Both hold mLock, which also guards
 * the cursor position.
 */
#include "core/app/DisplayStandIn.h"

#include "platform/host/Host.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

std::string AppDisplay::ResultName(int code) {
  switch (code) {
  case RESULT_OK: return "RESULT_OK";
  case RESULT_FAIL: return "RESULT_FAIL";
  case RESULT_DD_CREATE_FAIL: return "RESULT_DD_CREATE_FAIL";
  case RESULT_SURFACE_FAIL: return "RESULT_SURFACE_FAIL";
  case RESULT_EXCLUSIVE_FAIL: return "RESULT_EXCLUSIVE_FAIL";
  case RESULT_DISPCHANGE_FAIL: return "RESULT_DISPCHANGE_FAIL";
  case RESULT_INVALID_COLORDEPTH: return "RESULT_INVALID_COLORDEPTH";
  default: return "RESULT_UNKNOWN";
  }
}

int DisplayStandIn::Init(HWND window, bool windowed) {
  ScopedLock lock(mLock);
  // A live window handle is not enough: presenting needs a host window behind it.
  if (!IsWindow(window) || HostWindowOf(window) == 0) {
    mError = "Init: no window to present to";
    return RESULT_SURFACE_FAIL;
  }
  if (mWidth <= 0 || mHeight <= 0) {
    mError = "Init: empty game area";
    return RESULT_SURFACE_FAIL;
  }
  mWindow = window;
  mWindowed = windowed;
  int rate = GetHost().DisplayRefreshRate();
  // 60 and 100 themselves are accepted; 59 or 144 gives 60 with the flag set. A reported 0
  // therefore never reaches the division in GetMillisecondsPerFrame.
  mUnreliable = rate < 60 || rate > 100;
  mRefresh = mUnreliable ? 60 : rate;
  // a dark frame with a lighter border, so a fresh window shows it is alive
  mPixels.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), 0xFF1C2A3Au);
  for (int x = 0; x < mWidth; ++x) {
    mPixels[static_cast<size_t>(x)] = 0xFF6A8AAAu;
    // The bottom row: at 640 x 480 it starts at index 479 * 640 = 306560.
    mPixels[static_cast<size_t>(mHeight - 1) * mWidth + x] = 0xFF6A8AAAu;
  }
  for (int y = 0; y < mHeight; ++y) {
    mPixels[static_cast<size_t>(y) * mWidth] = 0xFF6A8AAAu;
    mPixels[static_cast<size_t>(y) * mWidth + mWidth - 1] = 0xFF6A8AAAu;
  }
  return RESULT_OK;
}

bool DisplayStandIn::Redraw(Rect*) {
  ScopedLock lock(mLock);
  uint32_t host = HostWindowOf(mWindow);
  if (!host || mPixels.empty())
    return false;
  RECT dest{0, 0, mWidth, mHeight};
  return GetHost().PresentFrame(host, mPixels.data(), mWidth, mHeight, mWidth * 4, dest);
}

bool DisplayStandIn::SetCursorImage(Image* image) {
  // Compares pointers, so new pixels in the same image object do not count as a change.
  if (image == mCursorImage)
    return false;
  mCursorImage = image;
  return true;
}

} // namespace Lumo
