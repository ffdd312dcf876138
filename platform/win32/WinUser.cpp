/*
 * Implements the window, message, input, cursor, message box and clipboard calls of user32 on top
 * of the host interface. PeekMessageW drives it: it drains the host's events through Translate,
 * which posts input to one process-wide queue and sends state changes straight to window
 * procedures, and then it hands out a queued message, a due timer or a pending paint.
 * DispatchMessageW passes the result on to the window's procedure, and DefWindowProcW supplies the
 * default behaviour, such as the chain from a close request to DestroyWindow. The tables are
 * shared under one recursive mutex, which is released before a window procedure is called. Host
 * windows and Win32 handles are separate numbers, joined by gHostToWindow.
 */
#include "platform/win32/WinUser.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/Host.h"
#include "platform/win32/MessageBroadcast.h"
#include "platform/win32/WinBase.h"

namespace {

using Lumo::GetHost;
using Lumo::HostEvent;

// Copied whole into each window made from it, so unregistering the class leaves existing windows
// working.
struct ClassRec {
  std::u16string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
};

// State of one window. Position and size describe the client area; the outer rectangle is worked
// out from gBorders when a caller asks for it. A host of 0 means the window exists only in these
// tables.
struct WindowRec {
  HWND hwnd = nullptr;
  ClassRec cls;
  std::u16string title;
  WNDPROC proc = nullptr;
  LONG_PTR user = 0;
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cw = 0, ch = 0; // client area, screen coordinates
  bool visible = false;
  bool minimized = false;
  bool enabled = true;
  bool paint = false;
  bool hasMouse = false;
  int mouseX = 0, mouseY = 0; // last client position from the host
  uint32_t host = 0;
  std::thread::id thread;
};

// No message is queued when a timer runs out. PeekMessageW compares last with the clock and makes
// the WM_TIMER on the spot.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  DWORD last;
};

// An HCURSOR is a pointer to one of these, so SetCursor and DestroyCursor may only be given
// handles made by LoadCursorW or CreateCursor.
struct CursorRec {
  uintptr_t host = 0;
};

// Recursive because functions that hold it call others that lock it again, as PostMessageW does
// with Post.
std::recursive_mutex gMutex; // every table below
std::map<uintptr_t, ClassRec> gClassesByAtom;
// Must change together with gClassesByAtom: a lookup by name takes the atom from here and then
// indexes the other table without a check.
std::map<std::u16string, ATOM> gClassAtoms; // folded name
ATOM gNextAtom = 0xC100;
// Keyed by handle value. Handles are given out in rising order, so walking the map visits the
// windows in order of creation.
std::map<uintptr_t, WindowRec> gWindows;
uintptr_t gNextWindow = 0x10;
std::map<uint32_t, uintptr_t> gHostToWindow;
// One queue for the whole process, not one per thread: whichever thread peeks takes the next
// matching message.
std::deque<MSG> gQueue;
std::vector<Timer> gTimers;
HWND gCapture = nullptr;
HWND gFocus = nullptr;
// Bit 0x80 means held, bit 0x01 flips at each new press, as for Caps Lock. From 0x00 a press gives
// 0x81, the release 0x01, the next press 0x80 and its release 0x00.
uint8_t gKeys[256] = {};     // as the host events arrive
uint8_t gSyncKeys[256] = {}; // as the messages are taken: what GetKeyState and
                             // TranslateMessage see, as on Windows
WPARAM gButtons = 0;
std::map<uintptr_t, HCURSOR> gSystemCursors;
HCURSOR gCursor = nullptr;
int gShowCount = 0;
// Folded names of registered messages. The position is the message number less 0xC000, so entries
// must not be moved or removed while the numbers are in use.
std::vector<std::u16string> gRegistered;
RECT gBorders{0, 0, 0, 0};
bool gHaveBorders = false;

// clipboard
bool gClipOpen = false;
// Text given to SetClipboardData waits here until CloseClipboard passes it to the host. The two
// flags below, not empty strings, tell whether a format was set.
std::string gClipPendingText;
std::u16string gClipPendingWide;
bool gClipHasText = false, gClipHasWide = false;
// The block last returned by GetClipboardData. It belongs to the clipboard code, which frees it
// when a later call finds text.
HGLOBAL gClipOut = nullptr;

// Lets one message box show at a time. It is separate from gMutex so that other threads can go on
// using the window tables while a box is up.
std::mutex gBoxMutex;

// Lowers A to Z only; other letters, accented ones included, must match exactly.
std::u16string Fold(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char16_t>(c - 'A' + 'a');
  return r;
}

// Takes each byte as one Latin-1 character. The uint8_t step prevents sign extension: byte 0xE9
// becomes U+00E9, not U+FFE9. Null gives an empty string.
std::u16string Widen(LPCSTR s) {
  std::u16string r;
  if (s)
    for (; *s; ++s)
      r += static_cast<char16_t>(static_cast<uint8_t>(*s));
  return r;
}

// Copies up to the terminator and turns null into an empty string, so callers need no null test of
// their own.
std::u16string WideOf(LPCWSTR s) {
  std::u16string r;
  if (s)
    for (; *s; ++s)
      r += *s;
  return r;
}

// Windows passes small integers in name pointers. Null counts as one as well, so callers that need
// a real string test for null separately.
bool IsIntResource(const void* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// The caller must hold gMutex, and the pointer is good only until that window is erased. After
// sending a message, look the window up again.
WindowRec* Find(HWND h) {
  auto it = gWindows.find(reinterpret_cast<uintptr_t>(h));
  return it == gWindows.end() ? nullptr : &it->second;
}

WNDPROC ProcOf(HWND h) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* w = Find(h);
  return w ? w->proc : nullptr;
}

// A snapshot of the handles, so the caller can send messages without the lock. Windows destroyed
// on the way are harmless, since SendMessageW finds no procedure for them and returns 0.
std::vector<HWND> AllWindows() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  std::vector<HWND> r;
  for (auto& [id, w] : gWindows)
    r.push_back(w.hwnd);
  return r;
}

// Stamps the message with the current tick and leaves its point at 0, 0. With front set it
// overtakes everything queued, which TranslateMessage needs to keep a character right behind its
// key.
void Post(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool front = false) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  MSG m{h, msg, wp, lp, GetHost().Ticks(), POINT{0, 0}};
  if (front)
    gQueue.push_front(m);
  else
    gQueue.push_back(m);
}

// Clamps before packing, because cutting to 16 bits would change the sign: 40000 becomes 32767
// instead of -25536.
LPARAM PackPoint(int x, int y) {
  auto clamp16 = [](int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; };
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(clamp16(x))),
                    static_cast<WORD>(static_cast<int16_t>(clamp16(y))));
}

// Builds the key flags from gKeys, the state as events arrive, not from the state of messages
// already taken.
WPARAM MouseKeys() {
  WPARAM k = gButtons;
  if (gKeys[VK_SHIFT] & 0x80)
    k |= MK_SHIFT;
  if (gKeys[VK_CONTROL] & 0x80)
    k |= MK_CONTROL;
  return k;
}

// Learns the frame size from the first visible captioned window that reports one, then keeps it
// for all. Until then gBorders is zero and outer and client rectangles coincide. The caller must
// hold gMutex.
void Borders() {
  if (gHaveBorders)
    return;
  for (auto& [id, w] : gWindows) {
    if (w.host && w.visible && (w.style & WS_CAPTION) == WS_CAPTION) {
      RECT b;
      if (GetHost().GetWindowBorders(w.host, b) && (b.top > 0 || b.left > 0)) {
        gBorders = b;
        gHaveBorders = true;
        return;
      }
    }
  }
}

// The tick of the latest key or mouse input that reached the process (0: none yet).
std::atomic<uint32_t> gLastInputTick{0};

// The host's events as Windows' messages: input is posted, state changes are sent.
void Translate(const HostEvent& e) {
  // Choice of target: the host's window first; for mouse events the capturing window overrides it;
  // key, text and wheel events without a known window go to the focused one. The lock covers just
  // this choice, so the sends below run without it.
  HWND w = nullptr;
  bool isMouse = e.type == HostEvent::MouseMove || e.type == HostEvent::MouseDown ||
                 e.type == HostEvent::MouseUp;
  bool isKey = e.type == HostEvent::KeyDown || e.type == HostEvent::KeyUp ||
               e.type == HostEvent::Text || e.type == HostEvent::MouseWheel;
  if (isMouse || isKey)
    gLastInputTick.store(GetHost().Ticks());
  bool dblClks = false;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    auto it = gHostToWindow.find(e.window);
    if (it != gHostToWindow.end())
      w = reinterpret_cast<HWND>(it->second);
    if (isMouse && gCapture)
      w = gCapture;
    if (isKey && !w)
      w = gFocus;
    if (WindowRec* r = Find(w)) {
      dblClks = (r->cls.style & CS_DBLCLKS) != 0;
      if (isMouse) {
        // GetCursorPos relies on this position while the pointer is over the window.
        r->hasMouse = true;
        r->mouseX = e.x;
        r->mouseY = e.y;
      }
    }
  }
  // Worked out before the switch changes gKeys, so the release of Alt or Ctrl still sees the key
  // as held.
  bool alt = (gKeys[VK_MENU] & 0x80) != 0 || e.alt;
  bool ctrl = (gKeys[VK_CONTROL] & 0x80) != 0 || e.ctrl;
  switch (e.type) {
  case HostEvent::MouseMove:
    if (!w)
      return;
    // Sent, not posted, so the cursor is set before the move is queued. The low word tells where
    // the pointer is, the high word which message caused it.
    SendMessageW(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Post(w, WM_MOUSEMOVE, MouseKeys(), PackPoint(e.x, e.y));
    return;
  case HostEvent::MouseDown: {
    if (!w)
      return;
    // Button 1 is left and 2 is right; any other number is treated as the middle one.
    UINT down = e.button == 1 ? WM_LBUTTONDOWN : e.button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    // Set before MouseKeys is called, because a button-down message must list its own button among
    // those held.
    gButtons |= e.button == 1 ? MK_LBUTTON : e.button == 2 ? MK_RBUTTON : MK_MBUTTON;
    // Odd clicks go down, even ones are double clicks (DOWN, UP, DBLCLK, UP, DOWN ...).
    UINT msg = (dblClks && e.clicks >= 2 && e.clicks % 2 == 0) ? down + 2 : down;
    SendMessageW(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, msg));
    Post(w, msg, MouseKeys(), PackPoint(e.x, e.y));
    return;
  }
  case HostEvent::MouseUp: {
    // Cleared before the window test, so a release that finds no window does not leave the button
    // held for good.
    gButtons &= ~(e.button == 1 ? MK_LBUTTON : e.button == 2 ? MK_RBUTTON : MK_MBUTTON);
    if (!w)
      return;
    UINT up = e.button == 1 ? WM_LBUTTONUP : e.button == 2 ? WM_RBUTTONUP : WM_MBUTTONUP;
    Post(w, up, MouseKeys(), PackPoint(e.x, e.y));
    return;
  }
  case HostEvent::MouseWheel: {
    if (!w)
      return;
    // Wheel messages carry screen coordinates, while the other mouse messages posted here carry
    // client ones.
    int gx = 0, gy = 0;
    GetHost().GetGlobalMouse(gx, gy);
    // Held keys go in the low word and the signed distance in the high one: a wheel value of -120
    // is stored there as 0xFF88.
    WPARAM wp = static_cast<WPARAM>(static_cast<WORD>(MouseKeys())) |
                (static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(e.wheel))) << 16);
    Post(w, WM_MOUSEWHEEL, wp, PackPoint(gx, gy));
    return;
  }
  case HostEvent::KeyDown: {
    // Auto-repeat arrives as further presses. Only a press from the released state flips the
    // toggle bit; otherwise holding Caps Lock would switch it on and off.
    bool wasDown = (gKeys[e.vk] & 0x80) != 0;
    gKeys[e.vk] = static_cast<uint8_t>(0x80 | (wasDown ? (gKeys[e.vk] & 1) : ((gKeys[e.vk] ^ 1) & 1)));
    if (e.vk == VK_MENU)
      alt = true;
    if (e.vk == VK_CONTROL)
      ctrl = true;
    if (!w)
      return;
    // Alt without Ctrl makes a system key, and so does F10 alone. Ctrl with Alt stays an ordinary
    // key, since AltGr is reported as that pair on Windows.
    bool sys = (alt && !ctrl) || e.vk == VK_F10;
    // Bits as in Windows: a repeat count of 1, bit 29 for Alt, bit 30 when the key was already
    // down.
    LPARAM lp = 1 | (alt ? (1 << 29) : 0) | ((e.repeat || wasDown) ? (1 << 30) : 0);
    Post(w, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, e.vk, lp);
    return;
  }
  case HostEvent::KeyUp: {
    // Drops the held bit and keeps the toggle bit.
    gKeys[e.vk] &= 1;
    if (!w)
      return;
    bool altUp = alt || e.vk == VK_MENU;
    bool sys = (altUp && !ctrl) || e.vk == VK_F10;
    // Bits 30 and 31 mark a key that was down and is now released. The value is built unsigned and
    // goes through int32_t when posted, so it arrives sign-extended, as a 32-bit LPARAM would.
    LPARAM lp = static_cast<LPARAM>(1 | (altUp ? (1u << 29) : 0u) | (1u << 30) | (1u << 31));
    Post(w, sys ? WM_SYSKEYUP : WM_KEYUP, e.vk, static_cast<LPARAM>(static_cast<int32_t>(lp)));
    return;
  }
  case HostEvent::Text:
    if (!w)
      return;
    // Ctrl+letter gives its control character through TranslateMessage, not here.
    if (ctrl && !alt)
      return;
    // One message per UTF-16 unit, so a character outside the basic plane arrives as two messages,
    // high surrogate first.
    for (char16_t c : e.text)
      Post(w, alt && !ctrl ? WM_SYSCHAR : WM_CHAR, c, 1);
    return;
  case HostEvent::FocusGained:
  case HostEvent::FocusLost: {
    if (!w)
      return;
    bool gained = e.type == HostEvent::FocusGained;
    {
      // A loss clears the focus only if it is still this window's. When the gain of another window
      // came first, that newer focus stays.
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      if (gained)
        gFocus = w;
      else if (gFocus == w)
        gFocus = nullptr;
    }
    if (!gained) { // keys held while the focus leaves are released
      // The releases happen in another program and never arrive here; without this the keys would
      // seem held when the focus returns.
      std::memset(gKeys, 0, sizeof gKeys);
      std::memset(gSyncKeys, 0, sizeof gSyncKeys);
    }
    SendMessageW(w, WM_ACTIVATE, gained ? 1 : 0, 0);
    for (HWND h : AllWindows())
      SendMessageW(h, WM_ACTIVATEAPP, gained ? 1 : 0, 0);
    return;
  }
  case HostEvent::Minimized:
  case HostEvent::Restored:
  case HostEvent::Maximized: {
    // The record is copied under the lock so that WM_SIZE can be sent after it is released.
    WindowRec copy;
    {
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      WindowRec* r = Find(w);
      if (!r)
        return;
      bool min = e.type == HostEvent::Minimized;
      // ShowWindow sets the flag before it calls the host, so the host's echo of that change ends
      // here and WM_SIZE is not sent twice.
      if (min == r->minimized && e.type != HostEvent::Maximized)
        return; // already told (ShowWindow sends its own)
      r->minimized = min;
      copy = *r;
    }
    WPARAM kind = e.type == HostEvent::Minimized ? SIZE_MINIMIZED
                  : e.type == HostEvent::Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(w, WM_SIZE, kind, kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(copy.cw, copy.ch));
    return;
  }
  case HostEvent::Moved: {
    {
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      WindowRec* r = Find(w);
      if (!r)
        return;
      r->x = e.x;
      r->y = e.y;
    }
    SendMessageW(w, WM_MOVE, 0, PackPoint(e.x, e.y));
    return;
  }
  case HostEvent::Exposed: {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Only marks the window. PeekMessageW makes the WM_PAINT once nothing else is waiting, so many
    // exposures lead to one paint.
    if (WindowRec* r = Find(w))
      r->paint = true;
    return;
  }
  case HostEvent::CloseRequested:
    // Takes the route of a click on the close box: the default handling of SC_CLOSE sends
    // WM_CLOSE, whose default destroys the window. The program can step in at either stage.
    if (w)
      SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  case HostEvent::DisplayChanged: {
    SIZE s = GetHost().ScreenSize();
    for (HWND h : AllWindows())
      SendMessageW(h, WM_DISPLAYCHANGE, GetHost().DesktopBitsPerPixel(),
                   MAKELPARAM(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
    return;
  }
  case HostEvent::SessionEnd:
    // Every window is asked before any is told. The answers are not looked at: the second round
    // follows whatever they are.
    for (HWND h : AllWindows())
      SendMessageW(h, WM_QUERYENDSESSION, 0, 0);
    for (HWND h : AllWindows())
      SendMessageW(h, WM_ENDSESSION, TRUE, 0);
    return;
  case HostEvent::None: return;
  }
}

// A null window matches messages for all windows, and the range 0 to 0 matches all numbers.
// Otherwise both ends of the range are included.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd)
    return false;
  if (lo == 0 && hi == 0)
    return true;
  return m.message >= lo && m.message <= hi;
}

// The desktop never asks a program whether its screensaver may start, so the first
// visible window is asked once a second, as Windows asks with SC_SCREENSAVE: default
// processing lets the saver start, an answer of its own keeps it off.
DWORD gLastScreenSaverAsk = 0;
bool gScreenSaverAsked = false;
// Cleared before the question is sent and set by DefWindowProcW. It still being false afterwards
// means that the window kept the message to itself.
bool gScreenSaverDefaulted = false;
int gScreenSaverState = -1; // -1 not told yet, 0 kept off, 1 allowed

void AskScreenSaver() {
  HWND target = nullptr;
  DWORD now = GetHost().Ticks();
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Unsigned subtraction stays right when the tick counter wraps. The separate flag lets the
    // very first question through without waiting.
    if (gScreenSaverAsked && now - gLastScreenSaverAsk < 1000)
      return;
    for (auto& [id, w] : gWindows)
      if (w.host && w.visible) {
        target = w.hwnd;
        break;
      }
    if (!target)
      return;
    gScreenSaverAsked = true;
    gLastScreenSaverAsk = now;
    gScreenSaverDefaulted = false;
  }
  // Sent without the lock, as the window procedure may call back into these functions.
  SendMessageW(target, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  int state;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    state = gScreenSaverDefaulted ? 1 : 0;
    // The host is told only when the answer changes, not once a second.
    if (state == gScreenSaverState)
      return;
    gScreenSaverState = state;
  }
  GetHost().SetScreenSaverAllowed(state == 1);
}

// An id without a case of its own gets the arrow, so an unknown cursor still shows something.
Lumo::HostCursor SystemCursorFor(uintptr_t id) {
  switch (id) {
  case 32513: return Lumo::HostCursor::IBeam;
  case 32514: return Lumo::HostCursor::Wait;
  case 32642: return Lumo::HostCursor::SizeNWSE;
  case 32643: return Lumo::HostCursor::SizeNESW;
  case 32644: return Lumo::HostCursor::SizeWE;
  case 32645: return Lumo::HostCursor::SizeNS;
  case 32646: return Lumo::HostCursor::SizeAll;
  case 32648: return Lumo::HostCursor::No;
  case 32649: return Lumo::HostCursor::Hand;
  default: return Lumo::HostCursor::Arrow;
  }
}

// Wide text wins when both formats were set, as it can hold more characters. With neither set the
// host is left alone, so opening the clipboard just to read does not erase it.
void CommitClipboard() {
  std::string utf8;
  if (gClipHasWide)
    utf8 = Lumo::Utf16ToUtf8(gClipPendingWide);
  else if (gClipHasText)
    utf8 = Lumo::Latin1ToUtf8(gClipPendingText);
  else
    return;
  GetHost().SetClipboardText(utf8);
}

// Registered in "user32.dll" as the program looks it up by name.
BOOL LastInputInfoOfProcess(LASTINPUTINFO* info) {
  // Windows requires the caller to fill in cbSize; a smaller structure is refused before anything
  // is written to it.
  if (!info || info->cbSize < sizeof(LASTINPUTINFO))
    return FALSE;
  uint32_t t = gLastInputTick.load();
  if (t == 0) {
    // No window and no input yet: counted from the first question.
    t = GetHost().Ticks();
    // Stored so that later questions count from the same moment instead of starting again.
    gLastInputTick.store(t);
  }
  info->dwTime = t;
  return TRUE;
}

// The comma expression yields true after the call, which makes the registration run while the
// globals are initialised. The constant itself carries no information.
const bool kLastInputRegistered =
    (Lumo::RegisterLibraryFunction("user32.dll", "GetLastInputInfo", &LastInputInfoOfProcess), true);

} // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IsIntResource(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // The folded name is the key, the name as given is kept in the record. A class "Main" therefore
  // blocks a later "MAIN".
  std::u16string key = Fold(WideOf(wc->lpszClassName));
  if (gClassAtoms.count(key)) {
    SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  // Atoms stay below 0x10000, so the returned value can be passed to CreateWindowExW in place of a
  // class name.
  ATOM a = gNextAtom++;
  ClassRec c;
  c.name = WideOf(wc->lpszClassName);
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  gClassesByAtom[a] = c;
  gClassAtoms[key] = a;
  return a;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || IsIntResource(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name = Widen(wc->lpszClassName);
  // Passes a pointer into the local string, which is enough because RegisterClassW copies the
  // name. The menu name is passed as null.
  WNDCLASSW w{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
              wc->hCursor, wc->hbrBackground, nullptr, name.c_str()};
  return RegisterClassW(&w);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  if (!name || IsIntResource(name))
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  auto it = gClassAtoms.find(Fold(WideOf(name)));
  if (it == gClassAtoms.end())
    return FALSE;
  gClassesByAtom.erase(it->second);
  gClassAtoms.erase(it);
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Filled in step by step and put into gWindows only after the host window exists, so a failure
  // before that leaves no half-made window behind.
  WindowRec rec;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    const ClassRec* cls = nullptr;
    // A class can be given as an atom or as a name; the atom is recognised by its small pointer
    // value.
    if (className && IsIntResource(className)) {
      auto it = gClassesByAtom.find(reinterpret_cast<uintptr_t>(className));
      cls = it == gClassesByAtom.end() ? nullptr : &it->second;
    } else if (className) {
      auto a = gClassAtoms.find(Fold(WideOf(className)));
      if (a != gClassAtoms.end())
        cls = &gClassesByAtom[a->second];
    }
    if (!cls) {
      SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    rec.cls = *cls;
    rec.proc = cls->proc;
    rec.title = WideOf(title);
    rec.style = style;
    rec.exStyle = exStyle;
    rec.thread = std::this_thread::get_id();
    // Skips 0xFFFF, which is HWND_BROADCAST and would send to every window.
    if (gNextWindow == 0xFFFF)
      ++gNextWindow;
    rec.hwnd = reinterpret_cast<HWND>(gNextWindow++);
    // Outer rectangle -> client rectangle.
    Borders();
    // WS_CAPTION consists of two bits in Windows, so the whole mask is compared; a border bit
    // alone does not make a frame.
    bool framed = (style & WS_CAPTION) == WS_CAPTION;
    RECT b = framed ? gBorders : RECT{0, 0, 0, 0};
    if (x == CW_USEDEFAULT)
      x = y = 0;
    if (width == CW_USEDEFAULT)
      width = height = 0;
    // With borders of 4 left, 30 top, 4 right and 4 bottom, an outer window at 100, 100 of 648 by
    // 514 gets a client area at 104, 130 of 640 by 480.
    rec.x = x + b.left;
    rec.y = y + b.top;
    rec.cw = width - b.left - b.right;
    rec.ch = height - b.top - b.bottom;
    rec.visible = (style & WS_VISIBLE) != 0;
  }
  // Windows without a frame, a popup style or visibility (a hidden helper window) need
  // no host window.
  if ((style & (WS_VISIBLE | WS_CAPTION | WS_POPUP)) != 0 && rec.cw > 0 && rec.ch > 0) {
    Lumo::HostWindowDesc d;
    d.title = rec.title;
    d.x = rec.x;
    d.y = rec.y;
    d.width = rec.cw;
    d.height = rec.ch;
    d.decorated = (style & WS_CAPTION) == WS_CAPTION;
    // A popup without a caption that is also topmost is taken as a request for full screen.
    d.fullscreen = !d.decorated && (style & WS_POPUP) && (exStyle & WS_EX_TOPMOST);
    d.visible = rec.visible;
    rec.host = GetHost().CreateWindow(d);
    uint32_t none = 0; // the time without input counts from the first window
    // Writes only if the tick is still 0, so a later window does not pass for fresh input.
    gLastInputTick.compare_exchange_strong(none, GetHost().Ticks());
    if (rec.host == 0) {
      SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
  }
  HWND h = rec.hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Entered before WM_CREATE is sent, because SendMessageW finds the procedure through this
    // table.
    gWindows[reinterpret_cast<uintptr_t>(h)] = rec;
    if (rec.host)
      gHostToWindow[rec.host] = reinterpret_cast<uintptr_t>(h);
  }
  CREATESTRUCTW cs{param, instance, menu, parent, rec.ch, rec.cw, rec.y, rec.x,
                   static_cast<LONG>(style), title, className, exStyle};
  // A handler refuses the window by returning -1. DestroyWindow then cleans up, so WM_DESTROY is
  // sent in that case too.
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return h;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // An atom must not be read as a string, so it is passed on unchanged and only real names are
  // widened.
  std::u16string cls = IsIntResource(className) ? std::u16string() : Widen(className);
  std::u16string t = Widen(title);
  LPCWSTR c = IsIntResource(className) ? reinterpret_cast<LPCWSTR>(className) : cls.c_str();
  return CreateWindowExW(exStyle, c, t.c_str(), style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  // Sent while the record still exists, so the handler can still use the window and its user data.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  uint32_t host = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Looked up afresh, because the handler may have removed the window during the send.
    WindowRec* r = Find(hwnd);
    if (!r)
      return TRUE; // destroyed while handling WM_DESTROY
    host = r->host;
    if (host)
      gHostToWindow.erase(host);
    gWindows.erase(reinterpret_cast<uintptr_t>(hwnd));
    // Timers and queued messages go with the window. WM_QUIT has a null window and so survives
    // this, which lets a WM_DESTROY handler call PostQuitMessage.
    std::erase_if(gTimers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(gQueue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    if (gCapture == hwnd) {
      gCapture = nullptr;
      GetHost().CaptureMouse(false);
    }
    if (gFocus == hwnd)
      gFocus = nullptr;
  }
  if (host)
    GetHost().DestroyWindow(host);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return Find(hwnd) ? TRUE : FALSE;
}

// Returns the former value. Since that may itself be 0, a 0 alone does not prove failure. Style
// changes are recorded here and not passed to the host.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r) {
    SetLastError(1400);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
  case GWLP_USERDATA: old = r->user; r->user = value; break;
  case GWL_STYLE: old = static_cast<LONG_PTR>(r->style); r->style = static_cast<DWORD>(value); break;
  case GWL_EXSTYLE: old = static_cast<LONG_PTR>(r->exStyle); r->exStyle = static_cast<DWORD>(value); break;
  case GWL_WNDPROC:
    old = reinterpret_cast<LONG_PTR>(r->proc);
    // Takes effect with the next message, as SendMessageW looks the procedure up each time.
    r->proc = reinterpret_cast<WNDPROC>(value);
    break;
  default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r)
    return 0;
  switch (index) {
  case GWLP_USERDATA: return r->user;
  case GWL_STYLE: return static_cast<LONG_PTR>(r->style | (r->visible ? WS_VISIBLE : 0));
  case GWL_EXSTYLE: return static_cast<LONG_PTR>(r->exStyle);
  case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(r->proc);
  default: return 0;
  }
}

// Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  uint32_t host;
  bool wasVisible, wasMin;
  int cw, ch;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    WindowRec* r = Find(hwnd);
    if (!r)
      return FALSE;
    host = r->host;
    wasVisible = r->visible;
    wasMin = r->minimized;
    cw = r->cw;
    ch = r->ch;
    // The record changes before the host is called, so events that come back from the host find
    // the new state and are not reported a second time.
    r->visible = cmd != SW_HIDE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED)
      r->minimized = true;
    else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)
      r->minimized = false;
  }
  if (cmd == SW_HIDE) {
    GetHost().ShowWindow(host, false);
    return wasVisible ? TRUE : FALSE;
  }
  GetHost().ShowWindow(host, true);
  if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
    GetHost().MinimizeWindow(host);
    // Sent only on a real change; minimizing a minimized window stays silent.
    if (!wasMin)
      SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && wasMin) {
    GetHost().RestoreWindow(host);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
  }
  // A window that was hidden needs its contents drawn, so it is marked for painting. It is looked
  // up again because WM_SIZE handlers may have destroyed it.
  if (!wasVisible) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (WindowRec* r = Find(hwnd))
      r->paint = true;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  return r && r->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  return r && r->minimized ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  uint32_t host;
  std::u16string t = WideOf(text);
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    WindowRec* r = Find(hwnd);
    if (!r)
      return FALSE;
    r->title = t;
    host = r->host;
  }
  GetHost().SetWindowTitle(host, t);
  return TRUE;
}

// Asks the host to raise the window and returns the focus held until now. gFocus itself changes
// when the host's FocusGained event passes through Translate, so GetActiveWindow can still give
// the old window right after this.
HWND SetFocus(HWND hwnd) {
  HWND old;
  uint32_t host;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    old = gFocus;
    WindowRec* r = Find(hwnd);
    if (!r)
      return old;
    host = r->host;
  }
  GetHost().RaiseWindow(host);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  SetFocus(hwnd);
  // Tells whether the window exists, not whether the desktop granted the raise.
  return IsWindow(hwnd);
}

HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gFocus;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  if (!wp)
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r)
    return FALSE;
  if (r->host) {
    int x, y;
    // Asks the host for the current position and stores it, so later coordinate conversions use it
    // as well. When the host cannot tell, the last known position stays.
    if (GetHost().GetWindowPosition(r->host, x, y)) {
      r->x = x;
      r->y = y;
    }
  }
  Borders();
  RECT b = (r->style & WS_CAPTION) == WS_CAPTION ? gBorders : RECT{0, 0, 0, 0};
  wp->length = sizeof(WINDOWPLACEMENT);
  wp->flags = 0;
  wp->showCmd = r->minimized ? SW_SHOWMINIMIZED : r->visible ? SW_SHOWNORMAL : SW_HIDE;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  // The reverse of the sum in CreateWindowExW: the borders are added around the client area again.
  wp->rcNormalPosition = RECT{r->x - b.left, r->y - b.top, r->x + r->cw + b.right, r->y + r->ch + b.bottom};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r || !rect)
    return FALSE;
  *rect = RECT{0, 0, r->cw, r->ch};
  return TRUE;
}

// Reuses GetWindowPlacement, so it also refreshes the stored position.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  WINDOWPLACEMENT wp;
  if (!rect || !GetWindowPlacement(hwnd, &wp))
    return FALSE;
  *rect = wp.rcNormalPosition;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
  if (!rect)
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  Borders();
  // Only captioned styles grow. Before a frame size is known the borders are zero and the
  // rectangle stays as it was.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    rect->left -= gBorders.left;
    rect->top -= gBorders.top;
    rect->right += gBorders.right;
    rect->bottom += gBorders.bottom;
  }
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    WindowRec* r = Find(hwnd);
    if (!r)
      return FALSE;
    // The result is whether the window was disabled before, so disabling an enabled window returns
    // FALSE.
    was = !r->enabled;
    if (r->enabled == (enable != 0))
      return was ? TRUE : FALSE;
    r->enabled = enable != 0;
  }
  // Only reached when the state changes, and after the lock is released.
  SendMessageW(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return was ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  return r && r->enabled ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_CLOSE: DestroyWindow(hwnd); return 0;
  case WM_SYSKEYDOWN:
    // Bit 29 says that Alt was held, so F4 counts only together with Alt.
    if (wp == VK_F4 && (lp & (1 << 29)))
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  case WM_SYSCOMMAND:
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing.
    switch (wp & 0xFFF0) {
    case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_SCREENSAVE: {
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      // The answer AskScreenSaver waits for: arriving here means that the program did not object.
      gScreenSaverDefaulted = true;
      break;
    }
    default: break;
    }
    return 0;
  case WM_PAINT: {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (WindowRec* r = Find(hwnd))
      r->paint = false;
    return 0;
  }
  case WM_QUERYOPEN:
  case WM_QUERYENDSESSION:
  // TRUE stands for consent here: the window may open, the session may end, the caption may
  // change.
  case WM_NCACTIVATE: return TRUE;
  default: return 0;
  }
}

// Calls the procedure directly on the calling thread, whichever thread created the window. An
// unknown window gives 0.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : AllWindows())
      SendMessageW(h, msg, wp, lp);
    return 0;
  }
  // ProcOf holds the lock for the lookup alone, so the procedure can call back or block without
  // stopping other threads.
  WNDPROC proc = ProcOf(hwnd);
  if (!proc)
    return 0;
  return proc(hwnd, msg, wp, lp);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // Posts one copy to each window, so each gets its own turn in the queue.
  if (hwnd == HWND_BROADCAST) {
    for (auto& [id, w] : gWindows)
      Post(w.hwnd, msg, wp, lp);
    // A registered message also reaches the other programs that registered it.
    if (msg >= 0xC000 && msg - 0xC000 < gRegistered.size())
      Lumo::BroadcastToProcesses(gRegistered[msg - 0xC000], wp, lp);
    return TRUE;
  }
  // A null window is allowed: the message is queued for the program's own loop, and
  // DispatchMessageW ignores it.
  if (hwnd && !Find(hwnd)) {
    SetLastError(1400);
    return FALSE;
  }
  Post(hwnd, msg, wp, lp);
  return TRUE;
}

// Queued behind what is already posted, so earlier messages are handled first. A peek restricted
// to one window does not return it.
void PostQuitMessage(int code) { Post(nullptr, WM_QUIT, static_cast<WPARAM>(code), 0); }

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  if (!msg)
    return FALSE;
  // Host events come first, and without the lock, as Translate may run window procedures. The
  // messages they post can then be returned by this same call.
  HostEvent e;
  while (GetHost().NextEvent(e))
    Translate(e);
  AskScreenSaver();
  // Fetched before the lock is taken; only the delivery to the windows below needs the tables.
  std::vector<Lumo::ReceivedBroadcast> arrived = Lumo::TakeBroadcasts();
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // What other programs broadcast: only messages registered here, never a system one.
  for (const auto& b : arrived)
    for (size_t i = 0; i < gRegistered.size(); ++i)
      if (gRegistered[i] == b.name)
        for (auto& [id, w] : gWindows)
          Post(w.hwnd, static_cast<UINT>(0xC000 + i), b.wParam, b.lParam);
  // Takes the oldest message that passes the filter; those skipped keep their places.
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (Matches(*it, hwnd, lo, hi)) {
      *msg = *it;
      // The key state moves only when a message is really removed, so GetKeyState matches what the
      // program has processed even if more keys are already queued.
      if (remove & PM_REMOVE) {
        gQueue.erase(it);
        UINT k = msg->message;
        if ((k == WM_KEYDOWN || k == WM_SYSKEYDOWN) && msg->wParam < 256) {
          uint8_t& s = gSyncKeys[msg->wParam];
          s = static_cast<uint8_t>(0x80 | ((s & 0x80) ? (s & 1) : ((s ^ 1) & 1)));
        } else if ((k == WM_KEYUP || k == WM_SYSKEYUP) && msg->wParam < 256) {
          gSyncKeys[msg->wParam] &= 1;
        }
      }
      return TRUE;
    }
  }
  // Nothing posted: a due timer, then a window that needs painting.
  DWORD now = GetHost().Ticks();
  for (Timer& t : gTimers) {
    // The signed difference survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
    // ticks.
    if (static_cast<int32_t>(now - t.last) >= static_cast<int32_t>(t.interval)) {
      MSG m{t.hwnd, WM_TIMER, t.id, 0, now, POINT{0, 0}};
      if (!Matches(m, hwnd, lo, hi))
        continue;
      // Counts from now, not from the due time, so intervals missed during a long pause give one
      // message and not a burst.
      if (remove & PM_REMOVE)
        t.last = now;
      *msg = m;
      return TRUE;
    }
  }
  for (auto& [id, w] : gWindows) {
    // The mark stays set when the message is returned. BeginPaint or the default WM_PAINT handling
    // must clear it, or the paint comes back with the next peek.
    if (w.paint && w.visible) {
      MSG m{w.hwnd, WM_PAINT, 0, 0, now, POINT{0, 0}};
      if (!Matches(m, hwnd, lo, hi))
        continue;
      *msg = m;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  int vk = static_cast<int>(msg->wParam);
  // Uses the state as of the messages taken, so a Ctrl released since then still counts for this
  // key.
  bool ctrl = (gSyncKeys[VK_CONTROL] & 0x80) != 0;
  bool alt = (gSyncKeys[VK_MENU] & 0x80) != 0;
  char16_t c = 0;
  // The characters the text input never delivers: control keys and Ctrl+letter.
  if (vk == VK_BACK)
    c = ctrl ? 0x7F : 0x08;
  else if (vk == VK_TAB)
    c = 0x09;
  else if (vk == VK_RETURN)
    c = ctrl ? 0x0A : 0x0D;
  else if (vk == VK_ESCAPE)
    c = 0x1B;
  else if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
    c = static_cast<char16_t>(vk - 'A' + 1);
  // Ordinary characters return FALSE here because the host's Text events post them; making them
  // here as well would double each letter.
  if (c == 0)
    return FALSE;
  // The character comes next, before anything queued after the key.
  Post(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, c, msg->lParam, true);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd)
    return 0;
  // WM_TIMER goes the same way as any other message.
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  std::u16string key = Fold(WideOf(name));
  // The same name gives the same number for as long as the table lives, without regard to ASCII
  // case.
  for (size_t i = 0; i < gRegistered.size(); ++i)
    if (gRegistered[i] == key)
      return static_cast<UINT>(0xC000 + i);
  // Limits the last number to 0xFFFE, which keeps the results within 16 bits.
  if (gRegistered.size() >= 0x3FFF)
    return 0;
  gRegistered.push_back(key);
  Lumo::ListenForBroadcasts();
  return static_cast<UINT>(0xC000 + gRegistered.size() - 1);
}

UINT RegisterWindowMessageA(LPCSTR name) {
  std::u16string w = Widen(name);
  return RegisterWindowMessageW(name ? w.c_str() : nullptr);
}

// Reports the whole client area as the part to paint and clears the mark. The returned device
// context is null, so drawing has to go another way.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (ps) {
    std::memset(ps, 0, sizeof *ps);
    if (r)
      ps->rcPaint = RECT{0, 0, r->cw, r->ch};
  }
  if (r)
    r->paint = false;
  return nullptr;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// The rectangle is not used: the whole window is marked. A hidden window keeps the mark until it
// is shown.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r)
    return FALSE;
  r->paint = true;
  return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, void*) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!Find(hwnd))
    return 0;
  if (ms < 10)
    ms = 10; // the system's smallest timer interval
  DWORD now = GetHost().Ticks();
  // Setting an existing id again replaces its interval and restarts the count instead of adding a
  // second timer.
  for (Timer& t : gTimers)
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = ms;
      t.last = now;
      return id;
    }
  gTimers.push_back(Timer{hwnd, id, ms, now});
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // There is no queued WM_TIMER to clear away, since PeekMessageW makes them on demand.
  size_t n = std::erase_if(gTimers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return n ? TRUE : FALSE;
}

HWND SetCapture(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  HWND old = gCapture;
  // An unknown or null window leaves the present capture as it is; ReleaseCapture is the way to
  // end it.
  if (!Find(hwnd))
    return old;
  gCapture = hwnd;
  GetHost().CaptureMouse(true);
  return old;
}

BOOL ReleaseCapture() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (gCapture) {
    gCapture = nullptr;
    GetHost().CaptureMouse(false);
  }
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gCapture;
}

BOOL GetCursorPos(POINT* p) {
  if (!p)
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // Over one of our windows the last position it was told is the truth (a full-screen
  // window shows its client area scaled); elsewhere the desktop pointer.
  uint32_t under = GetHost().WindowUnderMouse();
  auto it = gHostToWindow.find(under);
  if (under && it != gHostToWindow.end()) {
    WindowRec* r = Find(reinterpret_cast<HWND>(it->second));
    // Before the first mouse event the stored position means nothing, so the desktop pointer is
    // used. Otherwise a window at 100, 50 with the mouse at 10, 20 gives 110, 70.
    if (r && r->hasMouse) {
      *p = POINT{r->x + r->mouseX, r->y + r->mouseY};
      return TRUE;
    }
  }
  int x = 0, y = 0;
  if (!GetHost().GetGlobalMouse(x, y))
    return FALSE;
  *p = POINT{x, y};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r || !p)
    return FALSE;
  p->x -= r->x;
  p->y -= r->y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  if (!r || !p)
    return FALSE;
  p->x += r->x;
  p->y += r->y;
  return TRUE;
}

// The point is not used: the answer is the window under the mouse right now.
HWND WindowFromPoint(POINT) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  auto it = gHostToWindow.find(GetHost().WindowUnderMouse());
  return it == gHostToWindow.end() ? nullptr : reinterpret_cast<HWND>(it->second);
}

// Returns the state as of the messages taken: negative when held, lowest bit set when toggled on.
SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255)
    return 0;
  uint8_t s = gSyncKeys[vk];
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

// Reads the live state instead, so it can run ahead of GetKeyState. The lowest bit is always 0
// here.
SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255)
    return 0;
  return static_cast<SHORT>((gKeys[vk] & 0x80) ? 0x8000 : 0);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance || !IsIntResource(name))
    return nullptr; // the program has no cursor resources
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  // Each system cursor is made once and shared, so repeated loads return the same handle.
  auto it = gSystemCursors.find(id);
  if (it != gSystemCursors.end())
    return it->second;
  auto* c = new CursorRec;
  c->host = GetHost().CreateSystemCursor(SystemCursorFor(id));
  HCURSOR h = reinterpret_cast<HCURSOR>(c);
  gSystemCursors[id] = h;
  return h;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // The cast is enough because LoadCursorW refuses real strings without reading them.
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

HCURSOR CreateCursor(HINSTANCE, int hotX, int hotY, int width, int height, const void* andPlane,
                     const void* xorPlane) {
  // Widths must be whole bytes, as the planes hold eight pixels each: 32 by 32 needs 128 bytes per
  // plane.
  if (!andPlane || !xorPlane || width <= 0 || height <= 0 || width % 8 != 0 || width > 256 || height > 256)
    return nullptr;
  size_t n = static_cast<size_t>(width / 8) * static_cast<size_t>(height);
  std::vector<uint8_t> data(n), mask(n);
  auto* a = static_cast<const uint8_t*>(andPlane);
  auto* x = static_cast<const uint8_t*>(xorPlane);
  // Windows (AND, XOR): black 0 0, white 0 1, clear 1 0, inverted 1 1.
  for (size_t i = 0; i < n; ++i) {
    // Host planes by pixel (mask, data): black 1 1, white 1 0, clear 0 0, inverted 0 1. For white,
    // AND 0 and XOR 1 give mask ~0 = 1 and data ~(0 ^ 1) = 0.
    mask[i] = static_cast<uint8_t>(~a[i]);
    data[i] = static_cast<uint8_t>(~(a[i] ^ x[i]));
  }
  auto* c = new CursorRec;
  c->host = GetHost().CreateMonoCursor(data.data(), mask.data(), width, height, hotX, hotY);
  return reinterpret_cast<HCURSOR>(c);
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (!cursor)
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  for (auto& [id, h] : gSystemCursors)
    if (h == cursor)
      return TRUE; // shared system cursors stay
  // Forgets the current cursor first, so that ShowCursor and SetCursor do not keep a freed handle.
  if (gCursor == cursor)
    gCursor = nullptr;
  auto* c = reinterpret_cast<CursorRec*>(cursor);
  GetHost().FreeCursor(c->host);
  delete c;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  HCURSOR old = gCursor;
  gCursor = cursor;
  if (cursor) {
    GetHost().SetCursor(reinterpret_cast<CursorRec*>(cursor)->host);
    // A new cursor does not override the count: after ShowCursor(FALSE) it is set but stays
    // hidden.
    GetHost().ShowCursor(gShowCount >= 0);
  } else {
    GetHost().ShowCursor(false);
  }
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gCursor;
}

// Calls are counted, not switched: the cursor shows from 0 upwards, so two hides need two shows.
// Without a cursor set it stays hidden whatever the count.
int ShowCursor(BOOL show) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  gShowCount += show ? 1 : -1;
  GetHost().ShowCursor(gShowCount >= 0 && gCursor);
  return gShowCount;
}

HICON LoadIconW(HINSTANCE, LPCWSTR) { return nullptr; }
HICON LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }

int GetSystemMetrics(int index) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  Borders();
  switch (index) {
  case SM_CXSCREEN: return GetHost().ScreenSize().cx;
  case SM_CYSCREEN: return GetHost().ScreenSize().cy;
  case SM_CYCAPTION: return gBorders.top;
  case SM_CXFULLSCREEN: {
    RECT w = GetHost().WorkArea();
    return w.right - w.left;
  }
  case SM_CYFULLSCREEN: {
    RECT w = GetHost().WorkArea();
    // The caption height is taken off the work area, leaving the client height of a maximized
    // window.
    return w.bottom - w.top - gBorders.top;
  }
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK: return 4;
  case SM_TABLETPC: return GetHost().Setting("LUMO_TABLETPC") == "1" ? 1 : 0;
  default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
  if (!data)
    return FALSE;
  // The caller's buffer must have the type that belongs to the action, because it is written
  // through a cast without a size check.
  switch (action) {
  case SPI_GETWORKAREA: *static_cast<RECT*>(data) = GetHost().WorkArea(); return TRUE;
  case SPI_GETSCREENSAVETIMEOUT: *static_cast<int*>(data) = GetHost().ScreenSaverTimeout(); return TRUE;
  case SPI_GETSCREENSAVEACTIVE: *static_cast<BOOL*>(data) = GetHost().ScreenSaverActive() ? TRUE : FALSE; return TRUE;
  case SPI_GETSCREENSAVERRUNNING:
    *static_cast<BOOL*>(data) = GetHost().ScreenSaverRunning() ? TRUE : FALSE;
    return TRUE;
  default: return FALSE;
  }
}

namespace {

// Turns a configured answer into a button, but only one the box really has: "no" gives IDNO for a
// yes/no box and IDOK for a plain one. Numbers are accepted too, and unknown text reads as 0 and
// falls back to the first button.
int AnswerFor(UINT type, const std::string& setting) {
  UINT kind = type & 0xF;
  std::vector<int> ids;
  switch (kind) {
  case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
  case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
  case MB_YESNO: ids = {IDYES, IDNO}; break;
  default: ids = {IDOK}; break;
  }
  int want = 0;
  if (setting == "IDOK" || setting == "ok" || setting == "OK") want = IDOK;
  else if (setting == "IDCANCEL" || setting == "cancel") want = IDCANCEL;
  else if (setting == "IDYES" || setting == "yes") want = IDYES;
  else if (setting == "IDNO" || setting == "no") want = IDNO;
  else if (!setting.empty()) want = std::atoi(setting.c_str());
  for (int id : ids)
    if (id == want)
      return id;
  return ids[0]; // the default button
}

int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  std::lock_guard<std::mutex> boxLock(gBoxMutex);
  std::string headless = GetHost().Setting("LUMO_HEADLESS_MESSAGEBOX");
  auto toStderr = [&] { std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str()); };
  // With an answer configured no box appears: the text goes to stderr and the call returns at
  // once, so an unattended run does not hang.
  if (!headless.empty()) {
    toStderr();
    return AnswerFor(type, headless);
  }
  uint32_t host = 0;
  bool sameThread = false;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (WindowRec* r = Find(owner)) {
      host = r->host;
      // Remembered because the owner is disabled only by its own thread; EnableWindow would
      // otherwise run its procedure on a foreign one.
      sameThread = r->thread == std::this_thread::get_id();
    }
  }
  Lumo::HostBoxButtons buttons = Lumo::HostBoxButtons::Ok;
  switch (type & 0xF) {
  case MB_OKCANCEL: buttons = Lumo::HostBoxButtons::OkCancel; break;
  case MB_YESNOCANCEL: buttons = Lumo::HostBoxButtons::YesNoCancel; break;
  case MB_YESNO: buttons = Lumo::HostBoxButtons::YesNo; break;
  default: break;
  }
  Lumo::HostBoxIcon icon = Lumo::HostBoxIcon::None;
  switch (type & 0xF0) {
  case MB_ICONERROR: icon = Lumo::HostBoxIcon::Error; break;
  case MB_ICONQUESTION: icon = Lumo::HostBoxIcon::Question; break;
  case MB_ICONWARNING: icon = Lumo::HostBoxIcon::Warning; break;
  case MB_ICONINFORMATION: icon = Lumo::HostBoxIcon::Information; break;
  default: break;
  }
  // The owner is disabled while its box is up, and input aimed at it meanwhile is lost.
  if (sameThread)
    EnableWindow(owner, FALSE);
  int chosen = GetHost().ShowMessageBox(host, caption, text, buttons, icon);
  if (sameThread) {
    // Enabled before the leftover input is thrown away, so clicks made behind the box do not reach
    // the owner afterwards.
    EnableWindow(owner, TRUE);
    GetHost().DiscardInput();
  }
  // A negative result means that the host gave no choice; the text then goes to stderr and the
  // first button is the answer.
  if (chosen < 0) {
    toStderr();
    return AnswerFor(type, "");
  }
  // One row per button set, indexed by the button chosen. Shorter sets repeat their last answer,
  // so an index of 2 in a yes/no box still gives IDNO.
  static const int kIds[4][3] = {{IDOK, IDOK, IDOK}, {IDOK, IDCANCEL, IDCANCEL},
                                 {IDYES, IDNO, IDNO}, {IDYES, IDNO, IDCANCEL}};
  int row = buttons == Lumo::HostBoxButtons::Ok ? 0 : buttons == Lumo::HostBoxButtons::OkCancel ? 1
            : buttons == Lumo::HostBoxButtons::YesNo ? 2 : 3;
  return kIds[row][chosen > 2 ? 2 : chosen];
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return ShowBox(owner, Lumo::Utf16ToUtf8(WideOf(text)), Lumo::Utf16ToUtf8(WideOf(caption)), type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return ShowBox(owner, Lumo::Latin1ToUtf8(text ? text : ""), Lumo::Latin1ToUtf8(caption ? caption : ""), type);
}

// A single flag guards the clipboard for the whole process, so a second open fails until
// CloseClipboard, even from the same window.
BOOL OpenClipboard(HWND) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (gClipOpen)
    return FALSE;
  gClipOpen = true;
  gClipHasText = gClipHasWide = false;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!gClipOpen)
    return FALSE;
  // Only here does new text reach the host, after all formats have been set, so the better one can
  // be chosen.
  CommitClipboard();
  gClipHasText = gClipHasWide = false;
  gClipOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!gClipOpen) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  gClipHasText = gClipHasWide = false;
  gClipPendingText.clear();
  gClipPendingWide.clear();
  // Empties the host's clipboard at once, without waiting for CloseClipboard.
  GetHost().SetClipboardText("");
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!gClipOpen || !data) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  size_t n = GlobalSize(data);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(data));
  if (!p)
    return nullptr;
  if (format == CF_TEXT) {
    gClipPendingText.clear();
    // Stops at the first zero or at the end of the block, so text without a terminator is not read
    // past its end.
    for (size_t i = 0; i < n && p[i]; ++i)
      gClipPendingText += static_cast<char>(p[i]);
    gClipHasText = true;
  } else if (format == CF_UNICODETEXT) {
    gClipPendingWide.clear();
    // Puts each unit together from two bytes, low one first. The test on i + 1 leaves out an odd
    // last byte.
    for (size_t i = 0; i + 1 < n; i += 2) {
      char16_t c = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
      if (!c)
        break;
      gClipPendingWide += c;
    }
    gClipHasWide = true;
  }
  GlobalUnlock(data);
  // After success the caller must neither use nor free the block; the returned handle only signals
  // success. On the failures above the block stays the caller's.
  GlobalFree(data); // the clipboard owns the block now
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!gClipOpen) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  std::string utf8;
  // Reads from the host, so text set since OpenClipboard is not seen until the clipboard has been
  // closed.
  if (!GetHost().GetClipboardText(utf8) || utf8.empty())
    return nullptr;
  // The former result becomes invalid here, so callers must copy the text before asking again.
  if (gClipOut)
    GlobalFree(gClipOut);
  if (format == CF_UNICODETEXT) {
    std::u16string w = Lumo::Utf8ToUtf16(utf8);
    gClipOut = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * 2);
    auto* d = static_cast<uint8_t*>(GlobalLock(gClipOut));
    for (size_t i = 0; i < w.size(); ++i) {
      d[2 * i] = static_cast<uint8_t>(w[i] & 0xFF);
      d[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
  } else if (format == CF_TEXT) {
    // The text passes through Latin-1, the same reading of bytes that Widen uses.
    std::string t = Lumo::Utf8ToLatin1(utf8);
    gClipOut = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
    std::memcpy(GlobalLock(gClipOut), t.c_str(), t.size() + 1);
  } else {
    gClipOut = nullptr;
  }
  if (gClipOut)
    GlobalUnlock(gClipOut);
  return gClipOut;
}

namespace Lumo {

// Gives 0 both for an unknown window and for one that has no host window.
uint32_t HostWindowOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  WindowRec* r = Find(hwnd);
  return r ? r->host : 0;
}

HWND WindowOfHost(uint32_t hostWindow) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  auto it = gHostToWindow.find(hostWindow);
  return it == gHostToWindow.end() ? nullptr : reinterpret_cast<HWND>(it->second);
}

// Clears the tables without sending WM_DESTROY or closing host windows. The counters for atoms and
// window handles run on, so a handle kept from before does not match a new window.
void ResetWindowSystem() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  gClassesByAtom.clear();
  gClassAtoms.clear();
  gWindows.clear();
  gHostToWindow.clear();
  gQueue.clear();
  gTimers.clear();
  gCapture = gFocus = nullptr;
  std::memset(gKeys, 0, sizeof gKeys);
  std::memset(gSyncKeys, 0, sizeof gSyncKeys);
  gButtons = 0;
  for (auto& [id, h] : gSystemCursors)
    delete reinterpret_cast<CursorRec*>(h);
  gSystemCursors.clear();
  gCursor = nullptr;
  gShowCount = 0;
  gRegistered.clear();
  gScreenSaverAsked = false;
  gScreenSaverState = -1;
  // Makes Borders measure again, as another host may draw other frames.
  gHaveBorders = false;
  gBorders = RECT{0, 0, 0, 0};
  gClipOpen = false;
  gClipHasText = gClipHasWide = false;
  gLastInputTick.store(0);
}

// Counts queued messages only; due timers and pending paints do not show up here.
size_t PostedMessageCount() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gQueue.size();
}

} // namespace Lumo
