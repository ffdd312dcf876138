// The system caret. Nothing is drawn for it: its only effect here is the host's
// text-input rectangle, which follows the caret while it is shown.

#include <mutex>

#include "platform/host/Host.h"
#include "platform/win32/WinUser.h"

namespace {

struct Caret {
  HWND owner = nullptr;
  int width = 0, height = 0;
  int x = 0, y = 0;
  int hideCount = 1; // made hidden; shown at 0
  bool told = false; // the host has the current place
  int toldX = 0, toldY = 0;
};

std::mutex gCaretMutex;
Caret gCaret;

// Tells the host where a shown caret is, once for each place.
void TellHost() {
  if (!gCaret.owner || gCaret.hideCount > 0)
    return;
  if (gCaret.told && gCaret.toldX == gCaret.x && gCaret.toldY == gCaret.y)
    return;
  uint32_t window = Lumo::HostWindowOf(gCaret.owner);
  if (!window)
    return;
  gCaret.told = true;
  gCaret.toldX = gCaret.x;
  gCaret.toldY = gCaret.y;
  Lumo::GetHost().SetTextInputRect(
      window, RECT{gCaret.x, gCaret.y, gCaret.x + gCaret.width, gCaret.y + gCaret.height});
}

} // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd))
    return FALSE;
  std::lock_guard<std::mutex> lock(gCaretMutex);
  gCaret = Caret{};
  gCaret.owner = hwnd;
  gCaret.width = width > 0 ? width : 0;
  gCaret.height = height > 0 ? height : 0;
  return TRUE;
}

BOOL DestroyCaret() {
  std::lock_guard<std::mutex> lock(gCaretMutex);
  if (!gCaret.owner)
    return FALSE;
  gCaret = Caret{};
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  std::lock_guard<std::mutex> lock(gCaretMutex);
  if (!gCaret.owner)
    return FALSE;
  gCaret.x = x;
  gCaret.y = y;
  TellHost();
  return TRUE;
}

BOOL GetCaretPos(POINT* p) {
  std::lock_guard<std::mutex> lock(gCaretMutex);
  if (!p || !gCaret.owner)
    return FALSE;
  p->x = gCaret.x;
  p->y = gCaret.y;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gCaretMutex);
  if (!gCaret.owner || (hwnd && hwnd != gCaret.owner) || gCaret.hideCount == 0)
    return FALSE;
  --gCaret.hideCount;
  gCaret.told = false;
  TellHost();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gCaretMutex);
  if (!gCaret.owner || (hwnd && hwnd != gCaret.owner))
    return FALSE;
  ++gCaret.hideCount;
  return TRUE;
}
