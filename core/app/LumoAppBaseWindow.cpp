// The window procedure of both windows, the deferred-message queue, focus and
// minimising, and the bracket around system popups.
#include <cstring>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// WindowProc stores these messages and HandleQueuedMessage acts on them later, so widgets are not
// called from inside the window procedure. The range covers mouse moves and the left, right and
// middle buttons; a middle double click lies just past its end and is not queued.
bool IsQueuedMessage(UINT msg) {
  switch (msg) {
  case WM_ACTIVATEAPP:
  case WM_MOVE:
  case WM_SIZE:
  case WM_CLOSE:
  case WM_SYSCOLORCHANGE:
  case WM_DISPLAYCHANGE:
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_CHAR:
  case WM_SYSKEYDOWN:
  case WM_SYSKEYUP:
  case WM_TIMER:
  case WM_MOUSEWHEEL: return true;
  default: return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP;
  }
}

// Client coordinates kept to what a demo can record (12 bits each), so a live run
// and its replay see the same point.
int ClampCoord(int v) { return v < 0 ? 0 : v > 4095 ? 4095 : v; }

// The letter of the developer-keys chord (Ctrl+Alt+letter); a setting.
int DeveloperChordKey() {
  // Virtual key codes of letters are the capitals, so "k" becomes 'K'. An empty setting, a longer
  // one or one that is no letter falls back to 'D'.
  std::string s = GetHost().Setting("LUMO_DEVKEYS_CHORD");
  if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z')
    return s[0] - 'a' + 'A';
  if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z')
    return s[0];
  return 'D';
}

} // namespace

LRESULT LumoAppBase::WindowProcThunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* app = reinterpret_cast<LumoAppBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!app) {
    // The window is attached to the application only after its creation; the
    // screensaver filter must see the creation itself.
    LRESULT r = 0;
    if (msg == WM_CREATE && gAppBase && gAppBase->IsScreensaverMode() &&
        gAppBase->ScreensaverMessageFilter(hwnd, msg, wp, lp, r))
      return r;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return app->WindowProc(hwnd, msg, wp, lp);
}

LRESULT LumoAppBase::DefaultProcessing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Messages that need an answer at once are dealt with in the first switch. Queued kinds update a
// few flags here and then wait for HandleQueuedMessage. The screensaver filter and the playback
// dialog come first, so what they consume reaches neither the game nor a recording.
LRESULT LumoAppBase::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT filtered = 0;
  if (mIsScreenSaver && ScreensaverMessageFilter(hwnd, msg, wp, lp, filtered))
    return filtered;
  if (mPlaybackDialog && hwnd == mHWnd && RoutePlaybackDialogInput(msg, wp, lp))
    return 0;

  switch (msg) {
  case WM_DESTROY:
    OutputDebugStringA(StrFormat("DESTROYED HWND: %d\r\n", static_cast<int>(reinterpret_cast<intptr_t>(hwnd))).c_str());
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_ENABLE:
    mIsDisabled = wp == 0;
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_PAINT:
    if (mInitialized && !mCrashed) {
      PAINTSTRUCT ps;
      // BeginPaint marks the area as painted. It is called even when the game is not running yet,
      // as Windows would otherwise keep sending WM_PAINT.
      BeginPaint(hwnd, &ps);
      if (mRunning)
        PresentScreen(nullptr);
      EndPaint(hwnd, &ps);
      return 0;
    }
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_QUERYOPEN:
    // Answering 0 refuses to restore the minimised window.
    if (!CanRestore())
      return 0;
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_ENDSESSION:
    // A cancelled session end leaves the game running.
    if (wp != 0)
      BeginShutdown();
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_SETCURSOR:
    if (!mCrashed)
      ApplyCursor();
    // A nonzero answer stops further processing, so the default does not put the class cursor back
    // over the one just applied.
    return 1;
  case WM_ERASEBKGND: return 1;
  case WM_NCLBUTTONDOWN: {
    LRESULT r = DefaultProcessing(hwnd, msg, wp, lp);
    // Dragging the window by its caption keeps the default processing busy until the button is
    // released. The reset keeps that time from counting as game time.
    ResetTiming();
    return r;
  }
  case WM_SYSCHAR:
    if (SwallowSysChar(static_cast<char16_t>(wp)))
      return 0;
    return DefaultProcessing(hwnd, msg, wp, lp);
  case WM_SYSCOMMAND: {
    WPARAM cmd = wp & 0xFFF0;
    if (cmd == SC_MONITORPOWER) {
      // Noted even when the request is refused below, because ScreensaverMessageFilter measures
      // its one-second grace period from this tick.
      mLastMonitorPowerTick = GetTickCount();
      if (mAllowMonitorPowersave && mLoadingCompletionHandled)
        return DefaultProcessing(hwnd, msg, wp, lp);
      return 0;
    }
    // The system's saver may start only over a windowed game that has finished loading; returning
    // 0 blocks it.
    if (cmd == SC_SCREENSAVE) {
      if (mLoadingCompletionHandled && mIsPhysWindowed)
        return DefaultProcessing(hwnd, msg, wp, lp);
      return 0;
    }
    return DefaultProcessing(hwnd, msg, wp, lp);
  }
  default: break;
  }

  if (IsQueuedMessage(msg)) {
    // mActive changes at once, while the focus handling built on it waits for the queue. During
    // playback real focus changes are ignored.
    if (msg == WM_ACTIVATEAPP && hwnd == mHWnd && !mPlayingDemoBuffer)
      mActive = wp != 0;
    if (mSysPopupActive) {
      // The default for a close would destroy the window under the display: keep
      // the request and act on it once the popup is gone.
      if (msg == WM_CLOSE) {
        mCloseDuringPopup = true;
        return 0;
      }
      return DefaultProcessing(hwnd, msg, wp, lp);
    }
    bool keyDown = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    bool keyUp = msg == WM_KEYUP || msg == WM_SYSKEYUP;
    if (keyDown || keyUp) {
      if (wp == VK_CONTROL)
        mCtrlDown = keyDown;
      if (wp == VK_MENU)
        mAltDown = keyDown;
      // A key that the hook takes is never queued, so neither the widgets nor a recording see it.
      if (keyDown && OnKeyDownHook(static_cast<int>(wp), mCtrlDown, mAltDown))
        return 0;
    }
    // In playback HandleQueuedMessage skips its message switch, so live keys for the developer and
    // for playback control have to be handled here.
    if (mPlayingDemoBuffer && msg == WM_KEYDOWN)
      HandleDeveloperKey(static_cast<int>(wp));
    if (mPlayingDemoBuffer && msg == WM_CHAR)
      DemoRecorder::Of(this).HandlePlaybackKey(static_cast<char16_t>(wp));

    // Nothing is queued behind a close: the game is about to shut down.
    bool lastIsClose = !mDeferredMessages.empty() && mDeferredMessages.back().message == WM_CLOSE;
    if (!lastIsClose) {
      bool drop = false;
      // Timers in a row collapse into one, so a slow main loop does not find a backlog of them.
      if (msg == WM_TIMER && !mDeferredMessages.empty() && mDeferredMessages.back().message == WM_TIMER)
        drop = true;
      // Both messages lead to the same full refresh, so one anywhere in the queue is enough.
      if (msg == WM_SYSCOLORCHANGE || msg == WM_DISPLAYCHANGE)
        for (const auto& m : mDeferredMessages)
          if (m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE)
            drop = true;
      if (!drop)
        mDeferredMessages.push_back(DeferredMessage{hwnd, msg, wp, lp});
    }

    switch (msg) {
    case WM_SIZE:
      mPhysMinimized = wp == SIZE_MINIMIZED;
      return DefaultProcessing(hwnd, msg, wp, lp);
    case WM_SYSKEYDOWN:
      // The default turns Alt+F4 into a close request. Other system keys stop here, so that Alt or
      // F10 does not open the window menu and stall the game.
      if (wp == VK_F4)
        return DefaultProcessing(hwnd, msg, wp, lp);
      return 0;
    // The default would destroy the window at once. The shutdown starts when the queued copy is
    // reached.
    case WM_CLOSE: OnCloseRequested(); return 0;
    default: return DefaultProcessing(hwnd, msg, wp, lp);
    }
  }

  // Zero means that no notify message is set; without the first test WM_NULL would match it.
  if (msg != 0 && msg == mNotifyGameMessage && hwnd == mHWnd) {
    OnNotifyMessage(wp, lp);
    return 0;
  }
  return DefaultProcessing(hwnd, msg, wp, lp);
}

// Handles one message per call and returns whether more are waiting. The message is copied and
// removed first, so a nested call can't handle it twice.
bool LumoAppBase::HandleQueuedMessage() {
  if (mDeferredMessages.empty())
    return false;
  DeferredMessage m = mDeferredMessages.front();
  mDeferredMessages.pop_front();
  bool isMouse = m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP;
  int mx = 0, my = 0;
  if (isMouse) {
    mx = ClampCoord(GET_X_LPARAM(m.lParam));
    my = ClampCoord(GET_Y_LPARAM(m.lParam));
  }
  // Recorded before it is acted on, so the demo has the message whatever its handling leads to.
  if (mRecordingDemoBuffer && !mShutdown)
    DemoRecorder::Of(this).RecordQueuedMessage(m.hwnd, m.message, m.wParam, mx, my);

  if (!mPlayingDemoBuffer) {
    switch (m.message) {
    case WM_ACTIVATEAPP:
      if (m.hwnd == mHWnd && !mCrashed && !mShutdown) {
        UpdateFocusState();
        if (mActive && !mIsWindowed)
          mWidgetManager->InvalidateAll();
        // A pending URL launch counts as launched once the game lost the focus.
        if (!mActive)
          CheckUrlWatchdog(GetTickCount(), true);
      }
      break;
    case WM_MOVE:
      if (m.hwnd == mHWnd && mIsWindowed) {
        WINDOWPLACEMENT wp{};
        // The preferred position follows the window only in its normal state; minimising or
        // maximising leaves the last one in place.
        if (GetWindowPlacement(mHWnd, &wp) && (wp.showCmd == SW_SHOWNORMAL || wp.showCmd == SW_SHOW)) {
          mPreferredX = wp.rcNormalPosition.left;
          mPreferredY = wp.rcNormalPosition.top;
        }
      }
      break;
    case WM_SIZE: {
      bool minimized = m.wParam == SIZE_MINIMIZED;
      // Only a real change counts. A repeated WM_SIZE would otherwise mute or unmute once too
      // often and upset the count.
      if (m.hwnd == mHWnd && !mShutdown && minimized != mMinimized) {
        mMinimized = minimized;
        if (minimized) {
          if (mMuteOnLostFocus)
            Mute(true);
        } else {
          if (mMuteOnLostFocus)
            Unmute(true);
          mWidgetManager->InvalidateAll();
        }
      }
      UpdateFocusState();
      // Maximising the window is taken as a wish for fullscreen.
      if (m.wParam == SIZE_MAXIMIZED)
        SetWindowedMode(false);
      break;
    }
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
      mWidgetManager->SystemColorsChangedAll();
      mWidgetManager->InvalidateAll();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Input is dated by the last timer tick, not by a fresh reading of the clock.
      mLastInputTime = mLastTimerTime;
      int key = static_cast<int>(m.wParam);
      if (m.message == WM_SYSKEYDOWN && key == VK_RETURN) {
        // Alt+Enter switches the mode unless a forced flag pins it; either way it
        // never reaches the widgets.
        if (!mForceFullscreen && !mForceWindowed) {
          SetWindowedMode(!mIsWindowed);
          // The key-ups can get lost while the mode changes, which would leave Alt held down.
          ClearHeldKeys();
        }
        break;
      }
      // The modifiers come from the widget manager, whose state follows the queue. mCtrlDown and
      // mAltDown are set on arrival and may already be ahead of this message.
      if (key == DeveloperChordKey() && mWidgetManager->mKeyDown[VK_CONTROL] && mWidgetManager->mKeyDown[VK_MENU]) {
        PlaySoundA("c:\\windows\\media\\Windows XP Menu Command.wav", nullptr, SND_ASYNC | SND_FILENAME);
        mDebugKeysEnabled = !mDebugKeysEnabled;
      }
      if (mDebugKeysEnabled && HandleDeveloperKey(key))
        break;
      mWidgetManager->KeyDown(key);
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      mLastInputTime = mLastTimerTime;
      mWidgetManager->KeyUp(static_cast<int>(m.wParam));
      break;
    case WM_CHAR:
      mLastInputTime = mLastTimerTime;
      mWidgetManager->KeyChar(static_cast<char16_t>(m.wParam));
      break;
    case WM_TIMER:
      if (!mCrashed && mRunning) {
        DWORD now = GetTickCount();
        // More than 500 ms between handled timers marks a stall, after which CheckUrlWatchdog
        // waits for five steady seconds before it judges by elapsed time.
        if (static_cast<DWORD>(now - mLastTimerTime) > 500)
          mLastBigDelayTime = now;
        mLastTimerTime = now;
        CheckUrlWatchdog(now, false);
        POINT p{0, 0};
        GetCursorPos(&p);
        HWND under = WindowFromPoint(p);
        POINT origin{0, 0};
        ClientToScreen(mHWnd, &origin);
        int dw = mDDInterface ? mDDInterface->GetDisplayWidth() : mWidth;
        int dh = mDDInterface ? mDDInterface->GetDisplayHeight() : mHeight;
        // The cursor is inside only if this window is topmost at that point and the point lies in
        // the display area. The right and bottom edges are excluded: with an origin of 100 and a
        // width of 640, 739 is inside and 740 is not.
        bool inside = under == mHWnd && p.x >= origin.x && p.y >= origin.y && p.x < origin.x + dw &&
                      p.y < origin.y + dh;
        if (inside != mMouseIn) {
          if (mRecordingDemoBuffer)
            DemoRecorder::Of(this).RecordMouseInWindow(inside);
          if (!inside) {
            int x = p.x - origin.x, y = p.y - origin.y;
            mWidgetManager->MapMousePoint(x, y);
            mWidgetManager->MouseExit();
          }
          mMouseIn = inside;
          ApplyCursor();
        }
      }
      break;
    case WM_MOUSEWHEEL:
      // The high word is signed: 0xFF88 is -120 and gives -1. Less than a full notch rounds to 0.
      mWidgetManager->MouseWheel(static_cast<int8_t>(static_cast<int16_t>(HIWORD(m.wParam)) / WHEEL_DELTA));
      break;
    default:
      if (isMouse && !mCrashed) {
        mMouseClientX = mx;
        mMouseClientY = my;
        int x = mx, y = my;
        mWidgetManager->MapMousePoint(x, y);
        mLastInputTime = mLastTimerTime;
        // The move goes ahead of any button event, so the manager knows the position before the
        // press or release.
        mWidgetManager->MouseMove(x, y);
        if (!mMouseIn) {
          mMouseIn = true;
          ApplyCursor();
        }
        // The system capture goes when no other button of the manager's capture is left.
        auto releaseUnlessHeld = [&](int bit) {
          // The released button's own bit is masked out, as MouseUp has yet to run. With left and
          // right captured the mask is 3: releasing left leaves 2 and keeps the capture, and
          // releasing right then leaves 0 and ends it.
          if ((mWidgetManager->mCapturedButtons & ~bit) == 0)
            ReleaseCapture();
        };
        switch (m.message) {
        // The capture keeps mouse messages coming when the button is released outside the window.
        case WM_LBUTTONDOWN: SetCapture(mHWnd); mWidgetManager->MouseDown(x, y, 1); break;
        case WM_LBUTTONDBLCLK: SetCapture(mHWnd); mWidgetManager->MouseDown(x, y, 2); break;
        case WM_RBUTTONDOWN: SetCapture(mHWnd); mWidgetManager->MouseDown(x, y, -1); break;
        case WM_RBUTTONDBLCLK: SetCapture(mHWnd); mWidgetManager->MouseDown(x, y, -2); break;
        case WM_MBUTTONDOWN: SetCapture(mHWnd); mWidgetManager->MouseDown(x, y, 3); break;
        case WM_LBUTTONUP: releaseUnlessHeld(1); mWidgetManager->MouseUp(x, y, 1); break;
        case WM_RBUTTONUP: releaseUnlessHeld(2); mWidgetManager->MouseUp(x, y, -1); break;
        case WM_MBUTTONUP: releaseUnlessHeld(4); mWidgetManager->MouseUp(x, y, 3); break;
        default: break;
        }
      }
      break;
    }
  }

  // Outside the switch, so that closing also works during demo playback. Either window can end the
  // program.
  if (m.message == WM_CLOSE && (m.hwnd == mHWnd || m.hwnd == mInvisHWnd)) {
    mCloseHandled = true;
    BeginShutdown();
  }
  return !mDeferredMessages.empty();
}

// Focus means active and not minimised. The early return keeps the mute count and the focus
// callbacks paired when activation and size messages report the same change.
void LumoAppBase::UpdateFocusState() {
  bool focus = mActive && !mMinimized;
  if (focus == mHasFocus)
    return;
  mHasFocus = focus;
  if (focus) {
    if (mMuteOnLostFocus)
      Unmute(true);
    mWidgetManager->AppGotFocus();
    OnFocusGained();
  } else {
    if (mMuteOnLostFocus)
      Mute(true);
    mWidgetManager->AppLostFocus();
    OnFocusLost();
    ReleaseCapture();
    mWidgetManager->ReleaseMouseCapture();
  }
}

// Only a fullscreen DirectDraw display needs the GDI surface in front for a dialog to be visible.
// In windowed mode the flag is not set here, and messages keep going into the queue.
void LumoAppBase::EnterSystemPopup() {
  if (!mIsPhysWindowed && mDDInterface && mDDInterface->HasDirectDraw()) {
    mDDInterface->FlipToGDISurface();
    mSysPopupActive = true;
  }
}

void LumoAppBase::LeaveSystemPopup() {
  if (!mIsPhysWindowed)
    mSysPopupActive = false;
  // The time spent in the popup must not count as game time, and keys released there never reached
  // the game, so both states are reset.
  ResetTiming();
  ClearHeldKeys();
  if (mWidgetManager->mDownButtons) {
    mWidgetManager->ReleaseMouseCapture();
    ReleaseCapture();
  }
  if (mCloseDuringPopup && !mSysPopupActive) {
    // Cleared before the call, so the close is replayed once. mSysPopupActive must already be
    // false, or WindowProc would just store the request again.
    mCloseDuringPopup = false;
    if (mHWnd)
      WindowProc(mHWnd, WM_CLOSE, 0, 0);
  }
}

// Key state is held twice, by the widget manager and by the window procedure; both must be cleared
// together.
void LumoAppBase::ClearHeldKeys() {
  std::memset(mWidgetManager->mKeyDown, 0, sizeof mWidgetManager->mKeyDown);
  mCtrlDown = mAltDown = false;
}

// These are the characters of Alt+R and Alt+Enter. The default would look for a menu shortcut and
// beep.
bool LumoAppBase::SwallowSysChar(char16_t c) { return c == u'r' || c == u'R' || c == u'\r'; }

} // namespace Lumo
