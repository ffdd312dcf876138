/*
 * Drives the window, input, timer, message box and clipboard calls through a fake host. Tests push
 * host events, and Pump turns them into messages, returns those taken from the queue and delivers
 * them to the window. The window procedure records what it receives in gSent, which also shows
 * messages that are sent directly and so never appear in Pump's result. A test therefore checks
 * the returned list for queued messages and gSent for sent ones. The clock is the host's own and
 * moves only when a test advances it.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "PlatformFixture.h"

namespace {

// Shared by all tests in this group, because a plain window procedure has no access to the
// fixture; SetUp empties it.
std::vector<MSG> gSent; // what reached the test window's procedure

LRESULT TestProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Recording comes before the default processing, which may itself send messages: WM_SYSCOMMAND
  // is thus listed ahead of the WM_CLOSE it leads to.
  gSent.push_back(MSG{h, msg, wp, lp, 0, POINT{0, 0}});
  return DefWindowProcW(h, msg, wp, lp);
}

class WinUserTest : public PlatformFixture {
protected:
  // The base SetUp has to run first, since the window is created on the host it provides. The
  // second clearing at the end drops the messages of the creation, so each test sees only what it
  // causes itself.
  void SetUp() override {
    PlatformFixture::SetUp();
    gSent.clear();
    WNDCLASSW wc{};
    // Without this style Windows gives a window no double-click messages, and the click test
    // expects them.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TestProc;
    wc.lpszClassName = u"TestWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    wnd = CreateWindowExW(0, u"TestWindow", u"t", WS_POPUP | WS_CAPTION, 10, 20, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    hostId = Lumo::HostWindowOf(wnd);
    ASSERT_NE(hostId, 0u);
    gSent.clear();
  }

  // Makes an event aimed at the test window; the caller fills in the fields its type needs.
  Lumo::HostEvent Event(Lumo::HostEvent::Type t) {
    Lumo::HostEvent e;
    e.type = t;
    e.window = hostId;
    return e;
  }
  // The ctrl and alt flags describe the modifiers held during this key event. They press nothing
  // by themselves, so tests push separate events for VK_CONTROL and VK_MENU.
  void Key(bool down, uint8_t vk, bool ctrl = false, bool alt = false) {
    auto e = Event(down ? Lumo::HostEvent::KeyDown : Lumo::HostEvent::KeyUp);
    e.vk = vk;
    e.ctrl = ctrl;
    e.alt = alt;
    host->Push(e);
  }
  // Keeps the ids within lo and hi, both included, in their original order. The defaults run from
  // WM_KEYDOWN, 0x100, to WM_MOUSEWHEEL, 0x20A, so timers at 0x113 pass as well.
  static std::vector<UINT> Ids(const std::vector<MSG>& ms, UINT lo = 0x100, UINT hi = 0x20A) {
    std::vector<UINT> r;
    for (const MSG& m : ms)
      if (m.message >= lo && m.message <= hi)
        r.push_back(m.message);
    return r;
  }

  HWND wnd = nullptr;
  uint32_t hostId = 0;
};

TEST_F(WinUserTest, CreationSendsCreateAndMakesAHostWindowOfTheClientSize) {
  gSent.clear();
  // The class was registered as TestWindow; the lower-case spelling shows that class names ignore
  // case.
  HWND w = CreateWindowExW(0, u"testwindow", u"x", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(gSent.empty());
  EXPECT_EQ(gSent.front().message, WM_CREATE);
  auto& rec = host->windows.at(Lumo::HostWindowOf(w));
  EXPECT_EQ(rec.desc.width, 320);
  EXPECT_EQ(rec.desc.height, 200);
  EXPECT_TRUE(rec.shown);
  // A window without frame, popup style or visibility needs no host window.
  HWND hidden = CreateWindowExW(0, u"TestWindow", u"h", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(hidden, nullptr);
  EXPECT_EQ(Lumo::HostWindowOf(hidden), 0u);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WinUserTest, KeysBecomeKeyAndCharMessagesAsTranslateMessageMakesThem) {
  struct Case {
    const char* what;
    uint8_t vk;
    bool ctrl, alt;
    UINT downMsg;
    UINT charMsg; // 0: no character
    WPARAM ch;
  } cases[] = {
      {"plain letter (text comes separately)", 'A', false, false, WM_KEYDOWN, 0, 0},
      {"backspace", VK_BACK, false, false, WM_KEYDOWN, WM_CHAR, 8},
      {"tab", VK_TAB, false, false, WM_KEYDOWN, WM_CHAR, 9},
      {"enter", VK_RETURN, false, false, WM_KEYDOWN, WM_CHAR, 13},
      {"escape", VK_ESCAPE, false, false, WM_KEYDOWN, WM_CHAR, 27},
      {"ctrl+c", 'C', true, false, WM_KEYDOWN, WM_CHAR, 3},
      {"ctrl+z", 'Z', true, false, WM_KEYDOWN, WM_CHAR, 26},
      {"alt+enter", VK_RETURN, false, true, WM_SYSKEYDOWN, WM_SYSCHAR, 13},
      {"ctrl+alt+d is no system key", 'D', true, true, WM_KEYDOWN, 0, 0},
      {"f10 is a system key", VK_F10, false, false, WM_SYSKEYDOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The modifiers go down first and are pumped away, so the list checked below holds only the
    // messages of the key itself.
    if (c.ctrl)
      Key(true, VK_CONTROL, true, c.alt);
    if (c.alt)
      Key(true, VK_MENU, c.ctrl, true);
    Pump();
    Key(true, c.vk, c.ctrl, c.alt);
    std::vector<MSG> ms = Pump();
    ASSERT_FALSE(ms.empty());
    EXPECT_EQ(ms[0].message, c.downMsg);
    EXPECT_EQ(ms[0].wParam, c.vk);
    // Control characters are the letter's low five bits: 'C' is 0x43 and gives 3, 'Z' is 0x5A and
    // gives 26.
    if (c.charMsg) {
      ASSERT_EQ(ms.size(), 2u);
      EXPECT_EQ(ms[1].message, c.charMsg);
      EXPECT_EQ(ms[1].wParam, c.ch);
    } else {
      EXPECT_EQ(ms.size(), 1u);
    }
    // Everything is released before the next case, including modifiers that were not pressed, so
    // no key state carries over.
    Key(false, c.vk);
    Key(false, VK_CONTROL);
    Key(false, VK_MENU);
    Pump();
  }
}

TEST_F(WinUserTest, AQuickCtrlCArrivingAtOnceStillMakesItsControlCharacter) {
  // All four events are turned into messages before the first one is taken: the key
  // state TranslateMessage reads is the one of the message, not of the newest event.
  Key(true, VK_CONTROL, true);
  Key(true, 'C', true);
  Key(false, 'C', true);
  Key(false, VK_CONTROL);
  std::vector<MSG> ms = Pump();
  std::vector<UINT> ids = Ids(ms);
  // The character stands directly behind the key that made it, ahead of both key releases,
  // although those were already queued.
  EXPECT_EQ(ids, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP}));
  ASSERT_EQ(ms.size(), 5u);
  EXPECT_EQ(ms[2].wParam, 3u);
  // Once all messages have been taken, the state follows the last one and Ctrl is up.
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

TEST_F(WinUserTest, TextBecomesOneCharPerUnitAfterItsKey) {
  Key(true, 'E');
  auto t = Event(Lumo::HostEvent::Text);
  // The second character lies beyond U+FFFF and takes two units: 0x1F600 less 0x10000 is 0xF600,
  // whose upper bits give 0xD83D and lower ten bits 0xDE00. With 0xE9 and the key press that makes
  // four messages.
  t.text = u"\u00e9\U0001F600";
  host->Push(t);
  std::vector<MSG> ms = Pump();
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[0].message, WM_KEYDOWN);
  EXPECT_EQ(ms[1].wParam, 0xE9u);
  EXPECT_EQ(ms[2].wParam, 0xD83Du);
  EXPECT_EQ(ms[3].wParam, 0xDE00u);
}

TEST_F(WinUserTest, AltF4ClosesThroughDefaultProcessing) {
  Key(true, VK_MENU, false, true);
  Key(true, VK_F4, false, true);
  Pump();
  EXPECT_FALSE(IsWindow(wnd)) << "the default for WM_CLOSE destroys the window";
  bool sawClose = false;
  // WM_CLOSE is looked for in the record of the procedure, because default processing sends it
  // rather than queueing it.
  for (const MSG& m : gSent)
    sawClose = sawClose || m.message == WM_CLOSE;
  EXPECT_TRUE(sawClose);
}

TEST_F(WinUserTest, ClicksMapToDownUpDoubleClickAsWindowsOrdersThem) {
  // Click counts 1, 2 and 3 give down, double click and down again, since Windows has no triple
  // click. The third press is not released, so no fourth button-up follows. Buttons 1, 2 and 3 are
  // left, right and middle.
  std::vector<UINT> expect = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                              WM_RBUTTONDBLCLK, WM_MBUTTONDOWN};
  int clicks[] = {1, 2, 3};
  for (int c : clicks) {
    auto d = Event(Lumo::HostEvent::MouseDown);
    d.button = 1;
    d.clicks = c;
    host->Push(d);
    if (c < 3) {
      auto u = Event(Lumo::HostEvent::MouseUp);
      u.button = 1;
      host->Push(u);
    }
  }
  auto r = Event(Lumo::HostEvent::MouseDown);
  r.button = 2;
  r.clicks = 2;
  host->Push(r);
  auto m = Event(Lumo::HostEvent::MouseDown);
  m.button = 3;
  m.clicks = 1;
  host->Push(m);
  std::vector<UINT> got = Ids(Pump(), WM_MOUSEMOVE, WM_MOUSEWHEEL);
  EXPECT_EQ(got, expect);
}

TEST_F(WinUserTest, CapturedMouseReportsNegativeClientCoordinates) {
  // Capture sends mouse events to this window even when the event names no window, as the move
  // below does.
  SetCapture(wnd);
  EXPECT_TRUE(host->captured);
  auto e = Event(Lumo::HostEvent::MouseMove);
  e.window = 0; // outside every window
  e.x = -40;
  e.y = -3;
  host->Push(e);
  std::vector<MSG> ms = Pump();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].hwnd, wnd);
  // Coordinates travel as signed 16-bit halves of lParam: -40 is stored as 0xFFD8 and must be
  // widened with its sign, or it would read as 65496.
  EXPECT_EQ(GET_X_LPARAM(ms[0].lParam), -40);
  EXPECT_EQ(GET_Y_LPARAM(ms[0].lParam), -3);
  ReleaseCapture();
  EXPECT_FALSE(host->captured);
}

TEST_F(WinUserTest, WindowStateEventsAreSentAsWindowsSendsThem) {
  host->Push(Event(Lumo::HostEvent::FocusGained));
  host->Push(Event(Lumo::HostEvent::Minimized));
  host->Push(Event(Lumo::HostEvent::Restored));
  auto mv = Event(Lumo::HostEvent::Moved);
  mv.x = 33;
  mv.y = 44;
  host->Push(mv);
  host->Push(Event(Lumo::HostEvent::FocusLost));
  Pump();
  // Only these three messages are compared, so others sent along with them do not disturb the
  // order. WM_MOVE carries its position in lParam, which is why its entry here shows 0.
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const MSG& m : gSent)
    if (m.message == WM_ACTIVATEAPP || m.message == WM_SIZE || m.message == WM_MOVE)
      got.emplace_back(m.message, m.wParam);
  std::vector<std::pair<UINT, WPARAM>> expect = {
      {WM_ACTIVATEAPP, 1}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_MOVE, 0}, {WM_ACTIVATEAPP, 0}};
  EXPECT_EQ(got, expect);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WinUserTest, TimerComesWhenDueAndOnlyWhenNothingElseWaits) {
  SetTimer(wnd, 100, 10, nullptr);
  EXPECT_TRUE(Pump().empty()) << "not due yet";
  // 35 ms cover three periods of 10 ms, yet missed periods are not made up for: one message comes.
  host->now += 35;
  PostMessageW(wnd, WM_USER, 0, 0);
  std::vector<MSG> ms = Pump();
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].message, WM_USER);
  EXPECT_EQ(ms[1].message, WM_TIMER) << "one timer message for 35 ms, after the posted one";
  EXPECT_EQ(ms[1].wParam, 100u);
  // across the 32-bit wrap of the clock
  host->now = 0xFFFFFFF8u;
  // Setting the same id on the same window replaces the timer, so it now counts from 0xFFFFFFF8.
  // It is due at 2, after the wrap, and 12 ms later the clock reads 4; comparing the plain values
  // would go wrong here.
  SetTimer(wnd, 100, 10, nullptr);
  host->now += 12;
  ms = Pump();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].message, WM_TIMER);
  EXPECT_EQ(GetTickCount(), 4u);
  DestroyWindow(wnd);
  host->now += 100;
  EXPECT_TRUE(Pump().empty()) << "the timer dies with its window";
}

TEST_F(WinUserTest, CloseBoxSendsSysCommandThenClose) {
  // Only a request is pushed; the closing itself comes from default processing of the system
  // command.
  host->Push(Event(Lumo::HostEvent::CloseRequested));
  Pump();
  ASSERT_GE(gSent.size(), 2u);
  EXPECT_EQ(gSent[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(gSent[0].wParam, SC_CLOSE);
  EXPECT_EQ(gSent[1].message, WM_CLOSE);
}

TEST_F(WinUserTest, MessageBoxAnswersFromTheHostOrTheHeadlessSetting) {
  // The answer is the position of the button, counted from 0: in a Yes/No box 1 is No.
  host->boxAnswers = {1};
  EXPECT_EQ(MessageBoxW(wnd, u"Keep it?", u"Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].caption, "Question");
  EXPECT_EQ(host->boxes[0].owner, hostId);
  // the owner is disabled while its box is up
  std::vector<WPARAM> enables;
  for (const MSG& m : gSent)
    if (m.message == WM_ENABLE)
      enables.push_back(m.wParam);
  // The owner is disabled before the box and enabled again after it, in this order.
  EXPECT_EQ(enables, (std::vector<WPARAM>{0, 1}));

  host->boxAnswerDefault = -1; // no display: the box cannot be shown
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDYES) << "the default button";
  host->settings["LUMO_HEADLESS_MESSAGEBOX"] = "IDNO";
  // Counted before the next two calls, neither of which may reach the host.
  size_t shown = host->boxes.size();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDNO);
  // IDNO is still set, but a box with only OK cannot return it, so its default button is used.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK) << "an answer the box lacks";
  EXPECT_EQ(host->boxes.size(), shown) << "the setting answers without showing anything";
}

TEST_F(WinUserTest, ClipboardKeepsLatin1TextThroughUtf8) {
  ASSERT_TRUE(OpenClipboard(wnd));
  EmptyClipboard();
  // Five bytes hold the four characters and the terminator. After SetClipboardData the memory
  // belongs to the system, so the test does not free it.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(h), "caf\xE9", 5);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  EXPECT_EQ(host->clipboard, "caf\xC3\xA9");

  host->clipboard = "\xE2\x82\xAC 5 \xC3\xA9"; // the euro sign has no Latin-1 byte
  ASSERT_TRUE(OpenClipboard(wnd));
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  // The three UTF-8 bytes of the euro sign become a single '?', not one for each byte.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "? 5 \xE9");
  CloseClipboard();
}

TEST_F(WinUserTest, RegisteredMessagesAreStableAndCaseBlind) {
  UINT a = RegisterWindowMessageW(u"NotifyPellam Orinth");
  // Windows gives registered messages the range from 0xC000 up, apart from the fixed ids and
  // WM_USER.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("notifypellam orinth"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
}

} // namespace
