// The main loop: loop steps, the timing step with its normal and smooth modes,
// updates, frames and presenting, the loading and cursor threads and deferred
// widget deletion.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/CrashCatcher.h"
#include "core/debug/DemoRecorder.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
// Keeps the loop nesting depth right on every return of a step.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};
} // namespace

// Does nothing after a shutdown. The clocks are set before the loop starts, and the loading thread
// is joined before OnRunEnd and SaveSettings.
void LumoAppBase::Run() {
  if (mShutdown)
    return;
  StartCursorThread();
  if (mAutoStartLoadingThread)
    StartLoadingThread();
  ShowWindow(mHWnd, SW_SHOWNORMAL);
  SetFocus(mHWnd);
  // Asks for a timer resolution of 1 ms, which the short sleeps of the loop rely on. It has to be
  // matched by timeEndPeriod below.
  timeBeginPeriod(1);
  DWORD t0 = timeGetTime();
  mRunStart = t0;
  mRunning = true;
  mLastModeChangeTime = mLastInputTime = mLastTimerTime = t0;
  // Set a second back so that the first DrawFrame counts as due even if nothing was drawn.
  mLastDrawTick = t0 - 1000;
  mNextDrawTick.store(t0);
  mLastIdleCheck = t0;

  RunMainLoop();

  // Outside the steps the depth is back at its outer level, so widgets queued by the last steps
  // can go now.
  RunDeferredDeletes();
  mRunning = false;
  WaitForLoadingThread();

  DWORD elapsed = timeGetTime() - t0;
  OutputDebugStringA(StrFormat("Seconds       = %g\r\n", elapsed / 1000.0).c_str());
  OutputDebugStringA(StrFormat("Sleep Count   = %d\r\n", mSleepCount).c_str());
  OutputDebugStringA(StrFormat("Update Count  = %d\r\n", mUpdateCount).c_str());
  OutputDebugStringA(StrFormat("Draw Count    = %d\r\n", mDrawCount.load()).c_str());
  OutputDebugStringA(StrFormat("Draw Time     = %d\r\n", mDrawTime).c_str());
  OutputDebugStringA(StrFormat("Screen Blt    = %d\r\n", mScreenBltTime).c_str());
  if (mDrawTime + mScreenBltTime > 0)
    OutputDebugStringA(
        StrFormat("Avg FPS       = %d\r\n", mDrawCount.load() * 1000 / (mDrawTime + mScreenBltTime)).c_str());
  timeEndPeriod(1);
  OnRunEnd();
  SaveSettings();
}

// The request to leave nested loops is cleared only here, at the top. Until then RunLoopStep
// returns false, so each inner loop ends in turn.
void LumoAppBase::RunMainLoop() {
  while (!mShutdown) {
    if (mExitToTop)
      mExitToTop = false;
    RunLoopIteration();
  }
}

bool LumoAppBase::RunLoopIteration() {
  for (;;) {
    bool updated = false;
    if (!RunLoopStep(&updated))
      return false;
    if (updated)
      return true;
  }
}

// One step of a small state machine in mUpdateAppState: 0 handles messages, 1 updates, draws or
// waits, 2 finishes an update, and 3 ends the round and becomes 0 on the next call. Returns false
// only when the loops are to be left.
bool LumoAppBase::RunLoopStep(bool* updated) {
  if (updated)
    *updated = false;
  if (mExitToTop)
    return false;
  if (mUpdateAppState == 3)
    mUpdateAppState = 0;
  DepthGuard depth(mUpdateAppDepth);

  if (mUpdateAppState == 0) {
    MSG msg;
    while (!mShutdown && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // What the cursor thread drew goes out here.
    if (mDDInterface)
      mDDInterface->PresentPending();
    if (mPlayingDemoBuffer)
      DemoRecorder::Of(this).ReplayDemoCommands();
    // While queued messages are being handled the state stays 0, so they are worked off before the
    // timing goes on.
    if (!HandleQueuedMessage())
      mUpdateAppState = 1;
    return true;
  }

  if (mStepMode == 2) {
    LoopSleep(static_cast<DWORD>(mUpdateInterval));
    mUpdateAppState = 3;
    return true;
  }
  // The mode changes to 2 before the update, so one request gives one update and one frame. Mode 2
  // then only waits and returns to the messages, where the next key press can arrive.
  if (mStepMode == 1) {
    mStepMode = 2;
    TryUpdate();
    PartialUpdate(1.0f);
    DrawFrame();
    return true;
  }

  // Comparing the counter also covers steps that run several updates.
  int before = mUpdateCount;
  AdvanceTiming(true);
  if (updated)
    *updated = mUpdateCount != before;
  return true;
}

// Adds the time since the last call, at most up to 200 ms in total, so a stall of 5 seconds is not
// followed by 5 seconds of updates. The unsigned difference stays right when the tick counter
// wraps around. A last time of 0 means the clock has not started yet.
void LumoAppBase::AddElapsedTime() {
  DWORD t = timeGetTime();
  if (mLastTime == 0) {
    mLastTime = t;
    return;
  }
  mUpdateFTimeAcc = std::min(mUpdateFTimeAcc + static_cast<double>(static_cast<DWORD>(t - mLastTime)), 200.0);
  mLastTime = t;
}

// A wake-up does not end the wait: pending output is presented and the rest of the time is slept.
void LumoAppBase::LoopSleep(DWORD ms) {
  DWORD start = timeGetTime();
  for (;;) {
    DWORD spent = timeGetTime() - start;
    if (spent >= ms)
      return;
    if (!GetHost().SleepUnlessWoken(ms - spent))
      return;
    if (mDDInterface)
      mDDInterface->PresentPending();
  }
}

void LumoAppBase::ResetTiming() {
  mUpdateFTimeAcc = 0;
  mLastTime = timeGetTime();
}

// Handles states 1 and 2 of the loop. It returns false only when it would have to wait and
// allowSleep is false.
bool LumoAppBase::AdvanceTiming(bool allowSleep) {
  if (mShutdownRequested.exchange(false))
    BeginShutdown();

  if (mIdle) {
    // Idle: nothing runs, but messages are still pumped, the idle check still comes
    // once a second, and the loop sleeps instead of spinning.
    DWORD now = timeGetTime();
    if (static_cast<DWORD>(now - mLastIdleCheck) > 1000) {
      mLastIdleCheck = now;
      CheckScreensaverIdle(now);
    }
    // Asked again because the check above may have ended the idle state.
    if (mIdle) {
      // Time spent idle is dropped, so leaving the idle state does not set off a burst of updates.
      ResetTiming();
      mUpdateAppState = 3;
      if (allowSleep)
        LoopSleep(100);
      return true;
    }
  }

  // In smooth operation the pace comes from presenting rather than from the clock, so it needs a
  // last frame that was really presented and a display that waits for the screen.
  bool smooth = !mPlayingDemoBuffer && mSmoothMode && !mLastDrawWasEmpty && !mVSyncBroken &&
                (!mIsPhysWindowed || (mWaitForVSync && !mSoftVSyncWait));
  // In double: integer division would make every rate from 60 to 100 Hz one update
  // per frame and slow the game down.
  double step, fraction;
  int rate = mSyncRefreshRate > 0 ? mSyncRefreshRate : 100;
  // With an interval of 10 ms and a 60 Hz screen, a step lasts 16.67 ms and stands for 1.667
  // updates. Without smooth mode a step is one update.
  if (mSmoothMode) {
    step = 1000.0 / rate / mUpdateMultiplier;
    fraction = 1000.0 / (static_cast<double>(mUpdateInterval) * rate);
  } else {
    step = mUpdateInterval / mUpdateMultiplier;
    fraction = 1.0;
  }

  if (mPlayingDemoBuffer && DemoRecorder::Of(this).AdvancePlayback(allowSleep))
    return true;
  if (mUpdateMultiplier <= 0) {
    // Nothing can run: finish the step so messages are still pumped, and wait.
    RunDeferredDeletes();
    mUpdateAppState = 3;
    if (allowSleep)
      LoopSleep(static_cast<DWORD>(mUpdateInterval));
    return true;
  }

  DWORD now = timeGetTime();
  int slept = 0;
  // In smooth operation the time is added only after a present, in DrawFrame.
  if (!smooth)
    AddElapsedTime();

  bool toDraw = false;
  if (mUpdateAppState == 1) {
    ++mUpdatesSinceDraw;
    // Forces a frame when updates use up all the time: at normal speed every tenth pass draws, at
    // quarter speed every third, since 2.5 is rounded up.
    int forced = static_cast<int>(std::ceil(mUpdateMultiplier * 10));
    if (mUpdatesSinceDraw >= forced && mLoadingCompletionHandled) {
      toDraw = true;
    } else {
      // Once the last frame is out, smooth operation updates at once. With a frame still pending
      // it waits for three quarters of a step, 12 ms at 60 Hz.
      bool skipWait = smooth && !mHasPendingDraw;
      double threshold = smooth ? static_cast<double>(static_cast<int>(step * 0.75)) : step;
      if (!skipWait && mUpdateFTimeAcc < threshold) {
        toDraw = true;
      } else {
        // Checks whether presenting really holds the loop back. With a 10 ms interval it times 100
        // updates, which should take about a second. Three runs in a row of at most 800 ms set
        // mVSyncBroken, which ends smooth operation.
        if (!mPlayingDemoBuffer && mUpdateMultiplier == 1.0) {
          ++mVSyncBrokenTestUpdates;
          if (mVSyncBrokenTestUpdates >= (mUpdateInterval + 999) / mUpdateInterval) {
            if (static_cast<DWORD>(now - mVSyncBrokenTestStartTick) > 800) {
              mVSyncBrokenCount = 0;
            } else if (++mVSyncBrokenCount >= 3) {
              mVSyncBroken = true;
            }
            mVSyncBrokenTestStartTick = now;
            mVSyncBrokenTestUpdates = 0;
          }
        }
        if (TryUpdate())
          mUpdateAppState = 2;
        mHasPendingDraw = true;
      }
    }
  } else if (mUpdateAppState == 2) {
    mUpdateAppState = 3;
    // The part beyond one update is saved up until it makes a whole one. At 1.667 updates per step
    // the sum goes 0.667, then 1.333, which runs one extra update and leaves 0.333: about five
    // updates in three frames.
    mPendingUpdatesAcc += fraction - 1.0;
    RunDeferredDeletes();
    while (mPendingUpdatesAcc >= 1.0) {
      if (mPlayingDemoBuffer)
        DemoRecorder::Of(this).ReplayDemoCommands();
      ++mUpdatesSinceDraw;
      if (!TryUpdate())
        break;
      RunDeferredDeletes();
      mPendingUpdatesAcc -= 1.0;
    }
    PartialUpdate(static_cast<float>(fraction));
    RunDeferredDeletes();
    mUpdateFTimeAcc -= step;
    // Takes off a little more than the step, but not below 0, so small surpluses do not pile up.
    if (smooth)
      mUpdateFTimeAcc = std::max(mUpdateFTimeAcc - 0.2, 0.0);
  }

  if (toDraw) {
    mUpdateAppState = 3;
    mUpdatesSinceDraw = 0;
    if (mHasPendingDraw) {
      DrawFrame();
    } else {
      // Rounded up: a remainder under 1 ms waits for the update instead of spinning.
      int ms = static_cast<int>(std::ceil(step - mUpdateFTimeAcc));
      // With a step of 10 ms and 3.4 ms saved up, this waits 7 ms.
      if (ms > 0) {
        if (!allowSleep)
          return false;
        ++mSleepCount;
        LoopSleep(static_cast<DWORD>(ms));
        slept = ms;
      }
    }
  }

  // While loading runs, the main thread rests about twice as long as it worked: 20 ms of work
  // gives 40 ms of sleep, at most 250. Sleep already taken in this step is deducted.
  if (mYieldMainThread) {
    int worked = static_cast<int>(static_cast<DWORD>(timeGetTime() - now)) - slept;
    int extra = std::min(worked * 2 - slept, 250);
    if (extra >= 0) {
      if (!allowSleep)
        return false;
      LoopSleep(static_cast<DWORD>(extra));
    }
  }
  RunDeferredDeletes();
  return true;
}

// Returns false, with nothing updated, when the application is idle or playback still has a
// command due.
bool LumoAppBase::TryUpdate() {
  if (mIdle)
    return false;
  // Playback runs an update only when no command is due, and applies the end of
  // loading where the recorded run did.
  if (mPlayingDemoBuffer && !DemoRecorder::Of(this).PlaybackMayUpdate())
    return false;
  // The acquire load pairs with the release store at the end of LoadingThreadProc, so what the
  // thread wrote is visible before OnLoadingCompleted uses it.
  if (!mLoadingCompletionHandled && mLoadingThreadCompleted.load(std::memory_order_acquire) &&
      (!mPlayingDemoBuffer || DemoRecorder::Of(this).LoadingEventReplayed())) {
    mLoadingCompletionHandled = true;
    mYieldMainThread = false;
    OnLoadingCompleted();
    if (mRecordingDemoBuffer)
      DemoRecorder::Of(this).RecordLoadingCompleted();
  }
  RunOneUpdate();
  return true;
}

// The count goes up even while minimized, so the loop still sees that an update took place. Unused
// shared images are released here, between updates and frames.
void LumoAppBase::RunOneUpdate() {
  ++mUpdateCount;
  if (!mMinimized && mWidgetManager && mWidgetManager->UpdateFrame())
    ++mUpdatesChanged;
  if (mMusicInterface)
    mMusicInterface->Update();
  ReleaseUnusedSharedImages();
}

void LumoAppBase::PartialUpdate(float fraction) {
  if (mSmoothMode && !mMinimized && mWidgetManager)
    mWidgetManager->UpdateFrameF(fraction);
}

// Returns true only when a frame was sent to PresentScreen. The other exits clear the pending
// frame and mark the draw as empty, which also switches AdvanceTiming back to the clock.
bool LumoAppBase::DrawFrame() {
  // Nothing is drawn on a lost display; the call goes straight to PresentScreen, which tries to
  // recover it.
  if (mDisplayLost) {
    PresentScreen(nullptr);
    mHasPendingDraw = false;
    mLastDrawWasEmpty = true;
    return false;
  }
  UpdateOverlays();
  DWORD now = timeGetTime();
  if (static_cast<DWORD>(now - mLastIdleCheck) > 1000) {
    mLastIdleCheck = now;
    CheckScreensaverIdle(now);
  }
  if (mIdle) {
    mHasPendingDraw = false;
    mLastDrawWasEmpty = true;
    return false;
  }
  // While this is set, PresentScreen refuses to run, so a half-drawn screen is not shown.
  mInDraw = true;
  DWORD drawStart = timeGetTime();
  bool drawn = mWidgetManager && mWidgetManager->DrawScreen();
  // A pass that drew every pixel as it was leaves nothing to present.
  if (drawn && !mWidgetManager->mRecorder->mLast.changed)
    drawn = false;
  int drawTime = static_cast<int>(timeGetTime() - drawStart);
  mInDraw = false;

  now = timeGetTime();
  // An unchanged screen is still presented once a second, or when the cursor image changed. The
  // signed differences stay right when the tick counter wraps around.
  bool want = drawn || static_cast<int32_t>(now - mLastDrawTick) >= 1000 || mCursorImageChanged;
  if (!want || static_cast<int32_t>(now - mNextDrawTick.load()) < 0) {
    mHasPendingDraw = false;
    mLastDrawWasEmpty = true;
    return false;
  }
  ++mDrawCount;
  mLastDrawWasEmpty = false;
  mDrawTime += drawTime;
  mFPSTime += drawTime;
  ++mFPSCount;
  DrawOverlays();

  // Waits out the rest of the screen period: with 16 ms per frame and the last frame 10 ms ago, it
  // sleeps 6 ms.
  if (mWaitForVSync && mIsPhysWindowed && mSoftVSyncWait) {
    int period = mDDInterface ? mDDInterface->GetMillisecondsPerFrame() : 16;
    int since = static_cast<int>(static_cast<DWORD>(now - mLastDrawTick));
    if (since < period)
      Sleep(static_cast<DWORD>(period - since));
  }

  DWORD presentStart = timeGetTime();
  mLastDrawTick = presentStart;
  PresentScreen(nullptr);
  AddElapsedTime();
  DWORD end = timeGetTime();
  mScreenBltTime = static_cast<int>(end - presentStart);

  // During loading, frames are kept at least 50 ms apart to leave time to the loading thread; a
  // draw of 30 ms makes it 65. A time already past is moved up to now, so missed frames are not
  // made up.
  if (LoadingThreadRunning()) {
    uint32_t next = mNextDrawTick.load() + static_cast<uint32_t>(std::max(drawTime, 15) + 35);
    if (static_cast<int32_t>(next - end) < 0)
      next = end;
    mNextDrawTick.store(next);
  } else {
    mNextDrawTick.store(end);
  }
  mHasPendingDraw = false;
  mCursorImageChanged = false;
  return true;
}

// Presents, or recovers a lost display. Each early return of the recovery leaves mDisplayLost set,
// so the next DrawFrame tries again.
void LumoAppBase::PresentScreen(Rect* clip) {
  if (mInDraw || mShutdown || mIdle || !mDDInterface)
    return;
  bool ok;
  {
    ScopedLock lock(mDDInterface->GetLock());
    ok = mDDInterface->Redraw(clip);
  }
  if (ok) {
    if (mDisplayLost) {
      mDisplayLost = false;
      mLastRecoverTime = 0;
    }
    ++mPresentCount;
    return;
  }
  mDisplayLost = true;
  WINDOWPLACEMENT wp{};
  GetWindowPlacement(mHWnd, &wp);
  DWORD now = GetTickCount();
  // An active window tries each time, an inactive one at most once a second and only in a window.
  // A minimized one does not try.
  bool attempt = (mActive || (static_cast<DWORD>(now - mLastRecoverTime) > 1000 && mIsPhysWindowed)) &&
                 wp.showCmd != SW_SHOWMINIMIZED && !mMinimized;
  if (attempt) {
    mLastRecoverTime = now;
    // The old screen image must not be used while the display is set up again. The pointer is
    // filled in once that has worked.
    mWidgetManager->mImage = nullptr;
    // An application area as large as the desktop's client area or larger cannot stay in a window,
    // so it goes to full screen, or shuts down if a window is forced.
    if (mIsWindowed && (mWidth >= GetSystemMetrics(SM_CXFULLSCREEN) || mHeight >= GetSystemMetrics(SM_CYFULLSCREEN))) {
      if (!mForceWindowed) {
        mForceFullscreen = true;
        SetWindowedMode(false);
      } else {
        ShowFatalError(LookupString("PLEASE_SET_COLOR_DEPTH", u"Please set your desktop color depth to 16 bit."));
        BeginShutdown();
      }
      return;
    }
    int r = DisplayInit();
    if (mIsWindowed && r == AppDisplay::RESULT_INVALID_COLORDEPTH) {
      if (mActive) {
        SetWindowedMode(false);
        mForceFullscreen = true;
      }
      return;
    }
    if (r == AppDisplay::RESULT_3D_FAIL) {
      Set3DOn(false, true);
      return;
    }
    if (r != 0)
      return;
    // The images are set up again before everything is marked for redrawing. The display still
    // counts as lost until a later Redraw succeeds.
    ReinitAllImages();
    mWidgetManager->mImage = mDDInterface->GetScreenImage();
    mWidgetManager->InvalidateAll();
    mLastModeChangeTime = GetTickCount();
  }
  ++mPresentCount;
}

// Finished tasks as a share of all, such as 0.25 for 30 of 120, capped at 1.0. Without a started
// thread or a task count it is 0.
double LumoAppBase::GetLoadingProgress() const {
  if (mLoadingCompletionHandled)
    return 1.0;
  if (!mLoadingThreadStarted)
    return 0.0;
  int total = mNumLoadingThreadTasks.load();
  if (total <= 0)
    return 0.0;
  return std::min(static_cast<double>(mCompletedLoadingThreadTasks.load()) / total, 1.0);
}

// Works once; later calls do nothing. The main thread starts yielding before the new thread runs.
void LumoAppBase::StartLoadingThread() {
  if (mLoadingThreadStarted)
    return;
  mYieldMainThread = true;
  mLoadingThreadStarted = true;
  mLoadingThread = std::thread(&LumoAppBase::LoadingThreadProc, this);
}

void LumoAppBase::LoadingThreadProc() {
  CrashCatcher::PrepareThread(); // a stack overflow here is reported too
  LoadingThreadBody();
  OutputDebugStringA(StrFormat("Resource Loading Time: %d\r\n", static_cast<int>(GetTickCount() - mTimeLoaded)).c_str());
  // Has to stay the last step: once the flag is seen, the main thread treats the loaded data as
  // finished.
  mLoadingThreadCompleted.store(true, std::memory_order_release);
}

// Called on the loading thread itself it does nothing, since a thread cannot join itself.
void LumoAppBase::WaitForLoadingThread() {
  // joined, not polled: the thread's writes are all visible afterwards
  if (mLoadingThread.joinable() && mLoadingThread.get_id() != std::this_thread::get_id())
    mLoadingThread.join();
}

void LumoAppBase::StartCursorThread() {
  // A thread that has ended but was not joined also blocks a new start: assigning to a joinable
  // std::thread would terminate the program.
  if (mCursorThreadRunning || mCursorThread.joinable())
    return;
  mCursorThreadRunning = true;
  mCursorThread = std::thread(&LumoAppBase::CursorThreadProc, this);
}

// Runs until shutdown and looks at the mouse about every 10 ms, but not before the first frame has
// been drawn.
void LumoAppBase::CursorThreadProc() {
  CrashCatcher::PrepareThread();
  while (!mShutdown) {
    int x = mMouseClientX.load(), y = mMouseClientY.load();
    AppDisplay* display = mDDInterface;
    if (display && mDrawCount.load() > 0) {
      int cx, cy;
      display->GetCursorPosition(cx, cy);
      if (x != cx || y != cy) {
        DWORD now = GetTickCount();
        int wait = display->GetMillisecondsPerFrame() + 5;
        // Moves the cursor itself only when the main loop is late, with 16 ms per frame more than
        // 21 ms past the next draw time. Otherwise it leaves a request for the display.
        if (static_cast<int32_t>(now - mNextDrawTick.load()) > wait && !display->InRedraw()) {
          ScopedLock lock(display->GetLock());
          display->SetCursorPosition(x, y);
        } else {
          display->SetCursorRequested(x, y);
        }
      }
    }
    // real time, not the program's clock: the cursor is not game logic
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mCursorThreadRunning = false;
}

void LumoAppBase::DeferWidgetDelete(Widget* widget) {
  if (!widget)
    return;
  for (const auto& e : mDeferredDeletes)
    if (e.second == widget)
      return; // queued once, deleted once
  // The loop depth is stored with the widget, since code that still uses it may be waiting at that
  // depth.
  mDeferredDeletes.emplace_back(mUpdateAppDepth, widget);
}

void LumoAppBase::RunDeferredDeletes() {
  for (auto it = mDeferredDeletes.begin(); it != mDeferredDeletes.end();) {
    // Deletes only what was queued at this depth or deeper. A widget queued at depth 1 survives a
    // nested loop at depth 2 and goes when depth 1 is reached again.
    if (it->first >= mUpdateAppDepth) {
      Widget* w = it->second;
      // Taken off the list before the deletion, so the list does not hold a pointer to a deleted
      // widget.
      it = mDeferredDeletes.erase(it);
      delete w;
    } else {
      ++it;
    }
  }
}

} // namespace Lumo
