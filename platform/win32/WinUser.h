/*
 * Gives code written against user32 the structures, constants and signatures it needs, served by
 * the program's own window system. A window class supplies the WNDPROC, CreateWindowExW makes a
 * window of that class, and the main loop carries each MSG from PeekMessageW through
 * TranslateMessage to DispatchMessageW, which leads back to that procedure. Calls that pass text
 * have separate W and A functions, while many others map the A name to the W one by macro. The
 * Lumo functions at the end link windows to host windows and let tests reset the shared state.
 */
#pragma once
// user32 as the program uses it: window classes and windows, the posted-message queue
// with PeekMessage / TranslateMessage / DispatchMessage (the host's events become the
// WM_* messages Windows would send, with its wParam and lParam), timers, mouse capture,
// keyboard state, cursors, placement and metrics, registered messages, message boxes
// and the clipboard. Everything runs on the main thread except PostMessage and
// MessageBox, which may be called from any thread.

#include <cstdint>
#include <string>

#include "platform/win32/WinTypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// Fields stand in the Win32 order, which positional initialisers rely on. lpfnWndProc receives the
// messages of every window created from the class.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// Differs from WNDCLASSW in its two string pointers alone. The WNDPROC type is the same, so one
// procedure can serve classes registered either way.
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// In Win32, lParam of WM_CREATE points to this structure, and lpCreateParams holds the last
// argument of CreateWindowExW. That is the usual way to hand an object to its window procedure.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, the reverse of the CreateWindowExW arguments, so a
  // positional initialiser in argument order would swap them.
  int cy, cx, y, x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// Win32 callers set length to the structure's size before GetWindowPlacement. rcNormalPosition is
// the restored rectangle, even while the window is minimised or maximised.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct LASTINPUTINFO {
  UINT cbSize;
  DWORD dwTime;
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
// PeekMessageW reports this like any other message, unlike GetMessage, which returns zero for it.
// A peeking loop must therefore compare message with WM_QUIT itself; wParam carries the code given
// to PostQuitMessage.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
// lParam packs client x in the low word and y in the high word, both signed. During capture they
// can be negative: a low word of 0xFFFB is -5, and reading it unsigned gives 65531.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button and move messages, lParam here holds screen coordinates. The high word of
// wParam is the signed rotation and the low word the MK_ flags.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND (compare wParam & 0xFFF0)
constexpr WPARAM SC_MINIMIZE = 0xF020;
// The low four bits are used by the system, so 0xF032 also means maximise: masked with 0xFFF0 it
// gives 0xF030, while a direct comparison would miss it.
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_NEXTWINDOW = 0xF040;
constexpr WPARAM SC_PREVWINDOW = 0xF050;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
// WM_SETCURSOR hit test
constexpr WORD HTCLIENT = 1;
// mouse key state in wParam
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
// Rotation for one wheel notch. A wParam of 0xFF880000 has the high word 0xFF88, or -120, which is
// one notch towards the user.
constexpr int WHEEL_DELTA = 120;

// Virtual keys.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
// Function keys are consecutive, so key n is VK_F1 + n - 1: F10 is 0x70 + 9 = 0x79.
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;
constexpr int VK_F12 = 0x7B;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, 0x00800000 and 0x00400000. A style has a caption when both are set, so compare the
// masked value with WS_CAPTION instead of testing for nonzero.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr UINT CS_DBLCLKS = 0x0008;
// This is the smallest int, so test for it before doing arithmetic on a position or size; negating
// it overflows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Negative indexes name the window's built-in slots; in Win32, zero and above are byte offsets
// into the cbWndExtra storage.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// A marker value, not a real window, so compare it before treating a handle as a pointer. It is a
// macro because reinterpret_cast is not allowed in a constant expression.
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF)))

// GetSystemMetrics
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_TABLETPC = 86;
// SystemParametersInfo
constexpr UINT SPI_GETSCREENSAVETIMEOUT = 0x000E; // int seconds
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;  // BOOL
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_SCREENSAVERRUNNING = 0x0061;    // set: BOOL in uiParam
constexpr UINT SPI_GETSCREENSAVERRUNNING = 0x0072; // BOOL

// Cursors
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
// Carries a 16-bit id inside a pointer, so a name below 0x10000 must never be read as text. The
// WORD cast drops higher bits: 65537 becomes 1.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)

// MessageBox
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
// Icon values are not independent flags: 0x30 contains the bits of both 0x10 and 0x20. Mask with
// 0xF0 and compare; MB_YESNO | MB_ICONWARNING is 0x34, which gives 0x30.
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Clipboard formats
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

// Classes and windows.
ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
#define SetWindowLongPtrA SetWindowLongPtrW
#define GetWindowLongPtrA GetWindowLongPtrW
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
HWND SetFocus(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Messages.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
#define DefWindowProcA DefWindowProcW
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The message is handled after this returns, so anything lp points to must live until then. The
// result tells whether it was queued, not what the procedure answered.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
#define SendMessageA SendMessageW
#define PostMessageA PostMessageW
void PostQuitMessage(int code);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
#define PeekMessageA PeekMessageW
// The message is const, so a typed character arrives as a separate WM_CHAR and not as a change to
// this one. Call it before DispatchMessageW.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
#define DispatchMessageA DispatchMessageW
// The id is known at run time, so it cannot be a case label; compare it with an if.
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

// Timers.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, void* proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Mouse and keyboard.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* p);
BOOL ScreenToClient(HWND hwnd, POINT* p);
BOOL ClientToScreen(HWND hwnd, POINT* p);
HWND WindowFromPoint(POINT p);
// In Win32 the high bit means the key is down, which makes the SHORT negative, and the low bit is
// the toggle state of keys such as VK_CAPITAL.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// Cursors.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Both planes hold one bit per pixel, so a 32 by 32 cursor needs 4 * 32 = 128 bytes in each. AND 1
// with XOR 0 leaves the screen pixel unchanged.
HCURSOR CreateCursor(HINSTANCE instance, int hotX, int hotY, int width, int height,
                     const void* andPlane, const void* xorPlane);
BOOL DestroyCursor(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Win32 keeps a display count and returns its new value; the cursor shows while it is zero or
// more, so hide and show calls must balance.
int ShowCursor(BOOL show);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// System information.
int GetSystemMetrics(int index);
// The type behind data depends on action: an int for the timeout, a BOOL for the active and
// running queries, a RECT for the work area.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
#define SystemParametersInfoA SystemParametersInfoW

// Message boxes.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The system caret: one at a time, made hidden; while shown, the host is told where
// it is, so input methods place their candidates at it.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* p);
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);

// Clipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// In Win32 a successful call passes ownership of the handle to the clipboard, so the caller must
// not free it. Open and empty the clipboard first.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);

namespace Lumo {
// The host window behind a window (0 for none), and the window of a host window.
uint32_t HostWindowOf(HWND hwnd);
// The reverse of HostWindowOf. Host windows are 32-bit ids, not HWND values, so convert with this
// pair and do not cast.
HWND WindowOfHost(uint32_t hostWindow);
// Forgets every window, class, timer, queued message and key state (tests).
void ResetWindowSystem();
// Messages posted and not yet taken.
size_t PostedMessageCount();
} // namespace Lumo
