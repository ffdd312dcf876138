/*
 * Checks how window messages become game input: the window procedure queues most of them, and the
 * queue is then handled one message at a time. SetUp starts a windowed app and swaps its widget
 * manager for one that logs the calls it receives. A typical test sends messages, drains the queue
 * and compares the log or the app's state. Where a test looks before draining, it checks what the
 * window procedure does at once, such as queueing a close or clearing the active flag.
 */
#include "AppFixture.h"

namespace {

// Records what reaches the widgets.
class RecordingWidgets : public Lumo::WidgetManager {
public:
  using WidgetManager::WidgetManager;
  void MouseMove(int x, int y) override {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    WidgetManager::MouseMove(x, y);
  }
  void MouseDown(int x, int y, int c) override {
    log.push_back("down " + std::to_string(c));
    WidgetManager::MouseDown(x, y, c);
  }
  void MouseUp(int x, int y, int c) override {
    log.push_back("up " + std::to_string(c));
    WidgetManager::MouseUp(x, y, c);
  }
  // Only logged and not passed to the base class, as are characters and the gain of focus; the
  // other overrides log first and then let the base class do its work.
  void MouseWheel(int d) override { log.push_back("wheel " + std::to_string(d)); }
  void KeyDown(int k) override {
    log.push_back("key " + std::to_string(k));
    WidgetManager::KeyDown(k);
  }
  void KeyChar(char16_t c) override { log.push_back("char " + std::to_string(static_cast<int>(c))); }
  void AppLostFocus() override {
    log.push_back("lost");
    WidgetManager::AppLostFocus();
  }
  void AppGotFocus() override { log.push_back("got"); }
  std::vector<std::string> log;
};

class QueueTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    TestApp& a = Make();
    a.mIsWindowed = true;
    ASSERT_EQ(Start(a), -1);
    // The app's own manager is deleted and replaced after the start, so the app takes the
    // recording one over. It has seen no resize yet and needs its rectangles set here.
    delete a.mWidgetManager;
    widgets = new RecordingWidgets(&a);
    a.mWidgetManager = widgets;
    a.mWidgetManager->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
    a.mRunning = true;
    // Messages left from the start are handled and their log entries dropped, so each test begins
    // with an empty queue and an empty log.
    Drain();
    widgets->log.clear();
  }
  std::vector<UINT> Queued() const {
    std::vector<UINT> r;
    for (const auto& m : app->mDeferredMessages)
      r.push_back(m.message);
    return r;
  }
  RecordingWidgets* widgets = nullptr;
};

TEST_F(QueueTest, TimersAndDisplayChangesAreCoalescedAndNothingFollowsAClose) {
  Send(WM_TIMER, 100);
  Send(WM_TIMER, 100);
  Send(WM_DISPLAYCHANGE);
  Send(WM_TIMER, 100);
  Send(WM_SYSCOLORCHANGE);
  Send(WM_DISPLAYCHANGE);
  Send(WM_KEYDOWN, 'A');
  Send(WM_CLOSE);
  Send(WM_CLOSE);
  Send(WM_KEYDOWN, 'B');
  Send(WM_TIMER, 100);
  // The second timer directly follows another and is dropped; the third comes after a display
  // change and is kept. The colour change adds no entry, and the second display change is merged
  // although a timer lies between. Nothing is accepted after the first close.
  EXPECT_EQ(Queued(), (std::vector<UINT>{WM_TIMER, WM_DISPLAYCHANGE, WM_TIMER, WM_KEYDOWN, WM_CLOSE}));
  EXPECT_TRUE(IsWindow(app->mHWnd)) << "a close is queued, the window stays";
  // one message per step; the close ends the run in order
  EXPECT_TRUE(app->HandleQueuedMessage());
  Drain();
  EXPECT_TRUE(app->mShutdown);
  EXPECT_TRUE(app->mCloseHandled);
}

TEST_F(QueueTest, TheTimerNoticesTheMouseLeavingAndAWindowMoveIsRemembered) {
  uint32_t id = Lumo::HostWindowOf(app->mHWnd);
  auto& w = host->windows.at(id);
  host->windowUnderMouse = id;
  host->mouseX = w.desc.x + 100;
  host->mouseY = w.desc.y + 100;
  Send(WM_TIMER, 100);
  Drain();
  EXPECT_TRUE(app->mMouseIn);
  // The window is 800 wide, so its last column is x + 799 and x + 800 already counts as outside.
  // No mouse message is sent; the timer has to find this out from the host's mouse position.
  host->mouseX = w.desc.x + 800; // right edge is outside
  Send(WM_TIMER, 100);
  Drain();
  EXPECT_FALSE(app->mMouseIn);

  ShowWindow(app->mHWnd, SW_SHOWNORMAL); // only a shown window's place is kept
  Lumo::HostEvent moved;
  moved.type = Lumo::HostEvent::Moved;
  moved.window = id;
  moved.x = 321;
  moved.y = 123;
  // The host's record of the window is moved along with the event, so both agree when the position
  // is read.
  w.desc.x = 321;
  w.desc.y = 123;
  host->Push(moved);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&m);
  Drain();
  EXPECT_EQ(app->mPreferredX, 321);
  EXPECT_EQ(app->mPreferredY, 123);
}

TEST_F(QueueTest, OnlyASessionEndThatHappensEndsTheGame) {
  // A wParam of FALSE means the session goes on after all. Neither check drains the queue, so the
  // shutdown has to happen within the message itself.
  Send(WM_ENDSESSION, FALSE); // cancelled
  EXPECT_FALSE(app->mShutdown);
  Send(WM_ENDSESSION, TRUE);
  EXPECT_TRUE(app->mShutdown);
}

TEST_F(QueueTest, ACloseDuringASystemPopupNeverDestroysTheWindow) {
  app->mIsPhysWindowed = false; // a popup over the full-screen display
  app->mSysPopupActive = true;
  Send(WM_CLOSE);
  EXPECT_TRUE(IsWindow(app->mHWnd));
  EXPECT_TRUE(app->mDeferredMessages.empty()) << "nothing is queued while the popup is up";
  // Leaving the popup turns the remembered request into a queued close, which then takes the
  // normal path.
  app->LeaveSystemPopup();
  EXPECT_EQ(Queued(), std::vector<UINT>{WM_CLOSE}) << "the request is kept for after the popup";
  EXPECT_TRUE(IsWindow(app->mHWnd));
}

TEST_F(QueueTest, MouseMessagesAreMappedClampedAndCounted) {
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(10, 20));
  // The coordinates are signed 16-bit words: -40 must not be read as 65496. It is clamped to 0,
  // and 5000 to 4095.
  Send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(static_cast<WORD>(-40), 5000));
  Send(WM_RBUTTONDBLCLK, 0, MAKELPARAM(1, 1));
  Send(WM_MBUTTONDOWN, 0, MAKELPARAM(1, 1));
  // The wheel distance is the signed high word, 120 to a notch, so -240 arrives as -2.
  Send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-240)) << 16, 0);
  Drain();
  // Each button message gives a move to its position first, then the button: 1 for left, -1 for
  // right, -2 for a right double click, 3 for middle. The wheel brings no move.
  std::vector<std::string> expect = {"move 10,20", "move 10,20", "down 1",  "move 10,20", "down -1",
                                     "move 0,4095", "up 1",      "move 1,1", "down -2",   "move 1,1",
                                     "down 3",     "wheel -2"};
  EXPECT_EQ(widgets->log, expect);
  EXPECT_TRUE(app->mMouseIn);
}

TEST_F(QueueTest, ALeftReleaseKeepsTheCaptureWhileTheRightButtonIsHeld) {
  // The wParam carries no button flags here, so which buttons are held has to be tracked from the
  // messages themselves.
  Send(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Send(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Drain();
  EXPECT_EQ(GetCapture(), app->mHWnd);
  Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Drain();
  EXPECT_EQ(GetCapture(), app->mHWnd);
  Send(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  Drain();
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(QueueTest, TheCaptureGoesWithTheLastCapturedButtonNotTheLastHeldOne) {
  Send(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Drain();
  // The manager lets go of the left button's capture (a modal layer, a removed
  // widget) while the button is still held.
  app->mWidgetManager->ReleaseMouseCapture();
  ASSERT_NE(app->mWidgetManager->mDownButtons, 0);
  // The right button takes a new capture and gives it up again. The left one is still held at that
  // point, so a release that waited for all buttons to be up would leave the system capture set.
  Send(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Send(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  Drain();
  EXPECT_EQ(GetCapture(), nullptr) << "the system capture does not outlive the manager's";
}

TEST_F(QueueTest, AltEnterTogglesTheModeAndNeverReachesTheWidgets) {
  size_t inits = app->display->inits.size();
  // Bit 29 of lParam says that Alt is down, which tells Alt+Enter from a plain Enter.
  Send(WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
  Drain();
  EXPECT_FALSE(app->mIsWindowed);
  EXPECT_EQ(app->display->inits.size(), inits + 1);
  // Each entry is the windowed flag of one display initialisation; false means the display came up
  // in full screen.
  EXPECT_EQ(app->display->inits.back(), false);
  for (const auto& s : widgets->log)
    EXPECT_NE(s, "key 13");
  // and back
  Send(WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
  Drain();
  EXPECT_TRUE(app->mIsWindowed);
}

TEST_F(QueueTest, MaximisingSwitchesToFullScreen) {
  Send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
  Drain();
  EXPECT_FALSE(app->mIsWindowed);
}

TEST_F(QueueTest, KeysReachTheWidgetsUnlessTheHookEatsThem) {
  Send(WM_KEYDOWN, 'A');
  Send(WM_CHAR, 'a');
  Drain();
  EXPECT_EQ(widgets->log, (std::vector<std::string>{"key 65", "char 97"}));
  // These two characters are eaten by the hook, while the unrelated x passes.
  EXPECT_TRUE(app->SwallowSysChar(u'R'));
  EXPECT_TRUE(app->SwallowSysChar(u'\r'));
  EXPECT_FALSE(app->SwallowSysChar(u'x'));
}

TEST_F(QueueTest, FocusLossMutesAndPausesAndFocusGainUndoesBoth) {
  app->mActive = true;
  app->mHasFocus = true;
  // The start may have left mutes behind; both counters begin at zero so that the counts below are
  // exact.
  app->mMuteCount = app->mAutoMuteCount = 0;
  app->SetSfxVolume(0.7);
  app->SetMusicVolume(0.6);
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_FALSE(app->mActive) << "set at once by the window procedure";
  Drain();
  EXPECT_TRUE(app->IsMuted());
  EXPECT_EQ(app->sound->applied.back(), 0.0);
  EXPECT_EQ(app->music->applied.back(), 0.0);
  EXPECT_EQ(app->log.back(), "FocusLost");
  EXPECT_EQ(widgets->log, std::vector<std::string>{"lost"});

  // minimising while inactive mutes once more; both come undone in turn
  Send(WM_SIZE, SIZE_MINIMIZED);
  Drain();
  // One mute comes from the focus loss and one from minimising. Restoring and regaining focus each
  // take one back, and only at 0 are the remembered 0.7 and 0.6 applied again.
  EXPECT_EQ(app->mMuteCount, 2);
  Send(WM_SIZE, SIZE_RESTORED);
  Send(WM_ACTIVATEAPP, 1);
  Drain();
  EXPECT_FALSE(app->IsMuted());
  EXPECT_EQ(app->sound->applied.back(), 0.7);
  EXPECT_EQ(app->music->applied.back(), 0.6);
  EXPECT_EQ(app->log.back(), "FocusGained");
}

TEST_F(QueueTest, MutesCountAndVolumesSetWhileMutedWaitForTheUnmute) {
  app->mMuteCount = app->mAutoMuteCount = 0;
  app->Mute(false);
  app->Mute(false);
  app->Unmute(false);
  EXPECT_TRUE(app->IsMuted());
  // Two mutes less one unmute leave a count of 1, so 0.4 is remembered while 0.0 stays applied;
  // the next unmute brings the count to 0 and applies it.
  app->SetMusicVolume(0.4);
  EXPECT_EQ(app->music->applied.back(), 0.0);
  app->Unmute(false);
  EXPECT_EQ(app->music->applied.back(), 0.4);
  app->Unmute(false); // at 0: only re-applies
  EXPECT_EQ(app->mMuteCount, 0);
}

TEST_F(QueueTest, CursorKindsOutsideTheTableGiveTheArrow) {
  app->mMouseIn = true;
  for (int kind : {-5, 13, 1000}) {
    // The address is not a real image, so it must be neither kept nor read; a kind used as an
    // index unchecked would write outside the table.
    app->SetSoftwareCursorImage(kind, reinterpret_cast<Lumo::Image*>(0x10)); // ignored
    app->SetCursorKind(kind);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << kind;
  }
  app->SetCursorKind(Lumo::CURSOR_HAND);
  EXPECT_EQ(GetCursor(), app->mHandCursor);
  // Hiding takes both: the window system's cursor becomes null and the host is told to stop
  // showing its own.
  app->SetCursorKind(Lumo::CURSOR_NONE);
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_FALSE(host->cursorShown);
}

} // namespace
