/*
 * Plays the host for unit tests purely from its own fields, so a test sets the state, runs the
 * code under test and reads the result back. Events pass through one queue: Push stamps them,
 * NextEvent hands them out oldest first, and SetFocusWindow adds the focus changes that showing,
 * hiding or raising a window brings about. Window and cursor handles come from counters that start
 * at 1, which leaves 0 free to mean none.
 */
#include "platform/host/fake/FakeHost.h"

#include <algorithm>

namespace Lumo {

namespace {
// Folds ASCII letters only; other bytes stay as they are, so the result doesn't depend on the
// locale.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}
} // namespace

bool FakeHost::NextEvent(HostEvent& out) {
  if (events.empty())
    return false;
  out = std::move(events.front());
  events.pop_front();
  return true;
}

void FakeHost::DiscardInput() {
  // The events that stay, such as focus changes, keep their order.
  std::erase_if(events, [](const HostEvent& e) {
    switch (e.type) {
    case HostEvent::MouseMove:
    case HostEvent::MouseDown:
    case HostEvent::MouseUp:
    case HostEvent::MouseWheel:
    case HostEvent::KeyDown:
    case HostEvent::KeyUp:
    case HostEvent::Text: return true;
    default: return false;
    }
  });
}

void FakeHost::SetFocusWindow(uint32_t id) {
  if (id == focusWindow)
    return;
  // what a window manager reports when the focus moves
  if (focusWindow) {
    // The loss is queued before the gain: going from window 1 to 2 gives FocusLost for 1, then
    // FocusGained for 2. Going to 0 gives only the loss.
    HostEvent e;
    e.type = HostEvent::FocusLost;
    e.window = focusWindow;
    Push(e);
  }
  focusWindow = id;
  if (id) {
    HostEvent e;
    e.type = HostEvent::FocusGained;
    e.window = id;
    Push(e);
  }
}

void FakeHost::Push(HostEvent e) {
  // Time 0 stands for not given, so a script can't queue an event at time 0 itself.
  if (e.time == 0)
    e.time = now;
  events.push_back(std::move(e));
}

uint32_t FakeHost::CreateWindow(const HostWindowDesc& d) {
  if (failCreateWindow)
    return 0;
  // Reached only on success, so a refused window uses up no id.
  uint32_t id = nextWindow++;
  Window w;
  w.desc = d;
  w.shown = d.visible;
  windows[id] = w;
  if (d.visible && focusOnShow)
    SetFocusWindow(id);
  return id;
}

void FakeHost::DestroyWindow(uint32_t id) {
  auto it = windows.find(id);
  // The record stays in the map, marked dead, so a test can still inspect it; GetWindowPosition
  // fails for it from now on.
  if (it != windows.end())
    it->second.alive = false;
  if (focusWindow == id)
    focusWindow = 0; // a destroyed window tells nobody
}

void FakeHost::ShowWindow(uint32_t id, bool show) {
  auto it = windows.find(id);
  if (it == windows.end())
    return;
  it->second.shown = show;
  if (show && focusOnShow)
    SetFocusWindow(id);
  if (!show && focusWindow == id)
    SetFocusWindow(0);
}

void FakeHost::MinimizeWindow(uint32_t id) {
  auto it = windows.find(id);
  if (it != windows.end())
    it->second.minimized = true;
}

void FakeHost::RestoreWindow(uint32_t id) {
  auto it = windows.find(id);
  if (it != windows.end())
    it->second.minimized = false;
}

void FakeHost::SetWindowTitle(uint32_t id, std::u16string_view t) {
  auto it = windows.find(id);
  if (it != windows.end())
    it->second.desc.title = std::u16string(t);
}

bool FakeHost::GetWindowPosition(uint32_t id, int& x, int& y) {
  auto it = windows.find(id);
  if (it == windows.end() || !it->second.alive)
    return false;
  x = it->second.desc.x;
  y = it->second.desc.y;
  return true;
}

bool FakeHost::IsMinimized(uint32_t id) {
  auto it = windows.find(id);
  return it != windows.end() && it->second.minimized;
}

uintptr_t FakeHost::CreateSystemCursor(HostCursor c) {
  uintptr_t h = nextCursor++;
  cursors[h] = "system:" + std::to_string(static_cast<int>(c));
  return h;
}

uintptr_t FakeHost::CreateMonoCursor(const uint8_t*, const uint8_t*, int w, int h, int hx, int hy) {
  uintptr_t id = nextCursor++;
  cursors[id] = "mono:" + std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(hx) +
                "," + std::to_string(hy);
  return id;
}

int FakeHost::ShowMessageBox(uint32_t owner, const std::string& caption, const std::string& text,
                             HostBoxButtons buttons, HostBoxIcon icon) {
  // Recorded before the answer is chosen, so scripted and default answers alike leave a trace.
  boxes.push_back(Box{owner, caption, text, buttons, icon});
  if (boxAnswers.empty())
    return boxAnswerDefault;
  int a = boxAnswers.front();
  boxAnswers.pop_front();
  return a;
}

bool FakeHost::LibraryAvailable(std::string_view name) {
  // Both this and SetLibraryMissing fold the name, so "DDraw.dll" and "ddraw.dll" are the same
  // entry.
  return missingLibraries.count(Lower(name)) == 0;
}

void FakeHost::SetLibraryMissing(const std::string& name, bool missing) {
  if (missing)
    missingLibraries.insert(Lower(name));
  else
    missingLibraries.erase(Lower(name));
}

std::string FakeHost::Setting(const char* name) {
  auto it = settings.find(name);
  return it == settings.end() ? std::string() : it->second;
}

} // namespace Lumo
