#pragma once
// The host of the unit tests: a virtual clock that Sleep moves forward, scripted
// events, in-memory windows, registry and clipboard, scripted message-box answers and
// switches that make libraries missing. Nothing here touches the machine.

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/Host.h"

namespace Lumo {

class FakeHost : public Host {
public:
  struct Window {
    HostWindowDesc desc;
    bool shown = false;
    bool minimized = false;
    bool alive = true;
  };
  struct Box {
    uint32_t owner;
    std::string caption, text;
    HostBoxButtons buttons;
    HostBoxIcon icon;
  };

  const char* Name() const override { return "fake"; }

  uint32_t Ticks() override { return now.load(); }
  void Sleep(uint32_t ms) override {
    now += ms;
    sleptTotal += ms;
    ++sleepCalls;
  }
  bool SleepUnlessWoken(uint32_t ms) override {
    if (woken.exchange(false))
      return true;
    Sleep(ms);
    return false;
  }
  void Wake() override {
    woken = true;
    ++wakes;
  }
  bool NextEvent(HostEvent& out) override;
  void DiscardInput() override;

  uint32_t CreateWindow(const HostWindowDesc& d) override;
  void DestroyWindow(uint32_t id) override;
  void ShowWindow(uint32_t id, bool show) override;
  void MinimizeWindow(uint32_t id) override;
  void RestoreWindow(uint32_t id) override;
  void RaiseWindow(uint32_t id) override { SetFocusWindow(id); }
  void SetWindowTitle(uint32_t id, std::u16string_view t) override;
  bool GetWindowPosition(uint32_t id, int& x, int& y) override;
  bool GetWindowBorders(uint32_t, RECT& frame) override {
    frame = borders;
    return true;
  }
  bool HasKeyboardFocus(uint32_t id) override { return id != 0 && id == focusWindow; }
  bool IsMinimized(uint32_t id) override;
  RECT WorkArea() override { return workArea; }
  SIZE ScreenSize() override { return screenSize; }
  int DesktopBitsPerPixel() override { return desktopBpp; }
  int DisplayRefreshRate() override { return refreshRate; }

  bool GetGlobalMouse(int& x, int& y) override {
    x = mouseX;
    y = mouseY;
    return true;
  }
  uint32_t WindowUnderMouse() override { return windowUnderMouse; }
  void CaptureMouse(bool on) override { captured = on; }

  uintptr_t CreateSystemCursor(HostCursor c) override;
  uintptr_t CreateMonoCursor(const uint8_t* data, const uint8_t* mask, int w, int h, int hx,
                             int hy) override;
  void FreeCursor(uintptr_t c) override { cursors.erase(c); }
  void SetCursor(uintptr_t c) override { currentCursor = c; }
  void ShowCursor(bool on) override { cursorShown = on; }

  void SetTextInputRect(uint32_t window, const RECT& r) override {
    textInputRects.emplace_back(window, r);
  }

  bool SetClipboardText(const std::string& utf8) override {
    clipboard = utf8;
    return true;
  }
  bool GetClipboardText(std::string& utf8) override {
    utf8 = clipboard;
    return true;
  }

  int ShowMessageBox(uint32_t owner, const std::string& caption, const std::string& text,
                     HostBoxButtons buttons, HostBoxIcon icon) override;

  bool LibraryAvailable(std::string_view name) override;

  bool LoadRegistry(std::string& bytes) override {
    bytes = registry;
    return registryPresent;
  }
  bool StoreRegistry(const std::string& bytes) override {
    if (failRegistryStore)
      return false;
    registry = bytes;
    registryPresent = true;
    ++registryStores;
    return true;
  }

  std::string Setting(const char* name) override;

  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return openUrlResult;
  }

  void SetScreenSaverAllowed(bool on) override { screenSaverAllowed.push_back(on); }
  int ScreenSaverTimeout() override { return screenSaverTimeout; }
  bool ScreenSaverActive() override { return screenSaverActive; }
  bool ScreenSaverRunning() override { return screenSaverRunning; }
  void PlaySystemSound(const std::string& name) override { systemSounds.push_back(name); }

  bool PresentFrame(uint32_t window, const uint32_t*, int w, int h, int, const RECT&) override {
    ++presents;
    lastPresentWindow = window;
    lastPresentW = w;
    lastPresentH = h;
    return presentResult;
  }
  // A surface is taken as it is (nothing is shown, so nothing is converted); a
  // refused present goes the converting way and is counted there.
  bool PresentSurface(uint32_t window, const void*, int, uint32_t, uint32_t, uint32_t, int w, int h,
                      int, const RECT&, const RECT* changed, int changedCount) override {
    if (!presentResult)
      return false;
    ++presents;
    lastChangedCount = changedCount;
    lastChanged.assign(changed, changed && changedCount > 0 ? changed + changedCount : changed);
    lastPresentWindow = window;
    lastPresentW = w;
    lastPresentH = h;
    return true;
  }

  // Script: queue an event (its time is the clock when pushed unless given).
  void Push(HostEvent e);
  void SetLibraryMissing(const std::string& name, bool missing = true);
  // Moves the keyboard focus and queues the focus events a window manager sends.
  void SetFocusWindow(uint32_t id);

  // State, open to the tests.
  std::atomic<uint32_t> now{1000}; // read by worker threads too
  std::atomic<bool> woken{false};
  std::atomic<int> wakes{0};
  std::vector<bool> screenSaverAllowed; // every change asked for
  int screenSaverTimeout = 0;
  bool screenSaverActive = false, screenSaverRunning = false;
  std::vector<std::string> systemSounds;
  uint64_t sleptTotal = 0;
  int sleepCalls = 0;
  std::deque<HostEvent> events;
  std::map<uint32_t, Window> windows;
  uint32_t nextWindow = 1;
  bool failCreateWindow = false;
  uint32_t focusWindow = 0;
  bool focusOnShow = true;
  RECT workArea{0, 0, 1920, 1040};
  SIZE screenSize{1920, 1080};
  RECT borders{0, 0, 0, 0};
  int desktopBpp = 32;
  int refreshRate = 60;
  int mouseX = 0, mouseY = 0;
  uint32_t windowUnderMouse = 0;
  bool captured = false;
  std::map<uintptr_t, std::string> cursors; // handle -> what it is
  uintptr_t nextCursor = 1;
  uintptr_t currentCursor = 0;
  bool cursorShown = true;
  std::string clipboard;
  std::vector<std::pair<uint32_t, RECT>> textInputRects; // every placement asked for
  std::vector<Box> boxes;
  std::deque<int> boxAnswers; // button indices; empty: the first button
  int boxAnswerDefault = 0;
  std::set<std::string> missingLibraries; // lower-case names
  std::string registry;
  bool registryPresent = false;
  bool failRegistryStore = false;
  int registryStores = 0;
  std::map<std::string, std::string> settings;
  std::vector<std::string> openedUrls;
  bool openUrlResult = true;
  int presents = 0;
  uint32_t lastPresentWindow = 0;
  int lastPresentW = 0, lastPresentH = 0;
  // What the last surface present said had changed (-1: unknown, all of it).
  int lastChangedCount = -1;
  std::vector<RECT> lastChanged;
  bool presentResult = true;
};

} // namespace Lumo
