// Screensaver mode's input filter and the idle state of a windowed game.
#include <algorithm>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

using VerifyScreenSavePwdFunc = BOOL (*)(HWND);

// The filter asks this after its own switch has passed on activations, so the messages it matches
// there are losses of focus.
bool IsActivation(UINT msg) { return msg == WM_ACTIVATE || msg == WM_ACTIVATEAPP || msg == WM_NCACTIVATE; }

} // namespace

// True means the message is consumed and result is the answer for Windows; false lets WindowProc
// carry on with it. The filter runs before all other handling in screensaver mode.
bool LumoAppBase::ScreensaverMessageFilter(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // This holds while the password dialog is open and after the saver has decided to end. Without
  // it the WM_CLOSE posted below would come back here and be treated as a new request to end.
  if (mSaverClosing)
    return false;
  bool ends = false;
  switch (msg) {
  case WM_CREATE:
    if (!mSaverCreateSeen) {
      mSaverCreateSeen = true;
      // The starting position is the baseline for WM_MOUSEMOVE, so a move message at an unchanged
      // position does not count as movement.
      GetCursorPos(&mSaverMouse);
      // Only Windows 95, 98 and Me ask the program for the saver's password.
      if (IsWin9x()) {
        HKEY key = nullptr;
        DWORD use = 0, size = sizeof use, type = 0;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
          // A missing value or one of another type counts as no password.
          if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<BYTE*>(&use), &size) !=
                  ERROR_SUCCESS ||
              type != REG_DWORD)
            use = 0;
          RegCloseKey(key);
        }
        if (use) {
          mSaverPasswordLib = LoadLibraryA("PASSWORD.CPL");
          if (mSaverPasswordLib)
            mSaverVerifyPassword = GetProcAddress(mSaverPasswordLib, "VerifyScreenSavePwd");
          // On these systems the flag keeps Ctrl+Alt+Del and Alt+Tab from getting past the saver.
          // It is taken back once the password is accepted.
          SystemParametersInfoA(SPI_SCREENSAVERRUNNING, TRUE, nullptr, 0);
        }
      }
    }
    return false;
  case WM_SYSCOMMAND:
    // Windows uses the low four bits of wParam itself, so they are masked off before comparing.
    switch (wp & 0xFFF0) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
    case SC_CLOSE:
    case SC_SCREENSAVE: result = 0; return true;
    default: return false;
    }
  case WM_MOUSEMOVE: {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // Converted to screen coordinates to match what GetCursorPos stored. Windows also sends move
    // messages when nothing moved, so only a changed position is counted.
    ClientToScreen(hwnd, &p);
    if (p.x != mSaverMouse.x || p.y != mSaverMouse.y) {
      ++mSaverMoves;
      mSaverMouse = p;
    }
    // The first three changes of position are swallowed and the fourth ends the saver, so a nudge
    // of the desk does not.
    if (mSaverMoves < 4) {
      result = 0;
      return true;
    }
    ends = true;
    break;
  }
  case WM_ACTIVATE:
  case WM_ACTIVATEAPP:
  case WM_NCACTIVATE:
    if (wp != 0)
      return false;
    ends = true;
    break;
  case WM_CLOSE:
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN: ends = true; break;
  default: return false;
  }
  if (!ends || hwnd != mHWnd)
    return false;

  // The monitor waking from power saving moves the mouse and the focus: for a second
  // after it, such messages are swallowed (the close too, or the program would end).
  if ((IsActivation(msg) || msg == WM_CLOSE || msg == WM_MOUSEMOVE) && mLastMonitorPowerTick != 0 &&
      static_cast<DWORD>(GetTickCount() - mLastMonitorPowerTick) < 1000) {
    // The unsigned difference survives the wrap of the tick count: a tick of 0xFFFFFF00 and a
    // present of 0x100 give 512 ms. Keys and buttons are not held back by this test.
    result = 0;
    return true;
  }
  if (mSaverVerifyPassword && mInitialized) {
    if (mDDInterface)
      mDDInterface->FlipToGDISurface();
    // With this set, WindowProc gives messages default processing instead of queueing them for the
    // game while the dialog runs.
    mSysPopupActive = true;
    mSaverClosing = true;
    BOOL ok = reinterpret_cast<VerifyScreenSavePwdFunc>(mSaverVerifyPassword)(hwnd);
    mSaverClosing = false;
    mSysPopupActive = false;
    ResetTiming();
    if (!ok) {
      // After a refused password the saver goes on, and it takes four new moves to end it again.
      GetCursorPos(&mSaverMouse);
      mSaverMoves = 0;
      result = 0;
      return true;
    }
    SystemParametersInfoA(SPI_SCREENSAVERRUNNING, FALSE, nullptr, 0);
    FreeLibrary(mSaverPasswordLib);
    mSaverPasswordLib = nullptr;
    mSaverVerifyPassword = nullptr;
  }
  // Set before posting, so that the close passes the filter and reaches the queue.
  mSaverClosing = true;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return false;
}

void LumoAppBase::CheckScreensaverIdle(DWORD now) {
  // A demo being played back is watched, not used: nobody gives it input, and it
  // must run to its end.
  if (!mIsPhysWindowed || mIsScreenSaver || mPlayingDemoBuffer)
    return;
  if (!mIdleSettingsRead || static_cast<DWORD>(now - mLastIdleSettingsCheck) >= 10000) {
    mIdleSettingsRead = true;
    mLastIdleSettingsCheck = now;
    int timeout = 0;
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    mSaverActive = active != FALSE;
    // The game goes idle two seconds before the system's saver is due: a timeout of 600 s gives
    // 598000 ms. The lower bound keeps a timeout of 0 to 2 s at one second.
    mIdleLimit = static_cast<DWORD>(std::max(timeout - 2, 1)) * 1000;
    // Idle must end here, because the return for an inactive saver further down skips the code
    // that would end it.
    if (!mSaverActive && mIdle) {
      mIdle = false;
      mWidgetManager->InvalidateAll();
    }
  }
  if (mGetLastInputInfo) {
    LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
    // Input can arrive after now was taken. Such a time is cut to now, or the unsigned difference
    // below would wrap to a huge idle time.
    if (reinterpret_cast<BOOL (*)(LASTINPUTINFO*)>(mGetLastInputInfo)(&info))
      mLastInputTime = static_cast<int32_t>(info.dwTime - now) < 0 ? info.dwTime : now;
  }
  if (!mSaverActive)
    return;
  DWORD idle = now - mLastInputTime;
  if (mIdle) {
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    if (running)
      return;
    if (idle < mIdleLimit) {
      mIdle = false;
      mWidgetManager->InvalidateAll();
    }
  } else if (idle > mIdleLimit) {
    mIdle = true;
  }
}

} // namespace Lumo
