#pragma once
// The one interface through which the platform fronts (platform/win32, ddraw, dsound,
// ...) reach the machine. A host only converts and forwards; the fronts keep the
// platform's behaviour. Every optional operation has a safe default here, so fronts
// never test for a missing one. Two hosts exist: SdlHost (the real one, also headless
// under SDL's dummy driver) and FakeHost (tests: virtual clock, scripted input).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace Lumo {

// One machine event, already in the platform's terms (client coordinates, virtual-key
// codes, click counts as the system's double-click rule gives them).
struct HostEvent {
  enum Type : uint8_t {
    None,
    MouseMove,      // x, y (client)
    MouseDown,      // x, y, button, clicks (1 single, 2 double, 3 triple ...)
    MouseUp,        // x, y, button
    MouseWheel,     // wheel in 1/120 notches (positive away from the user)
    KeyDown,        // vk, repeat, modifiers
    KeyUp,          // vk, modifiers
    Text,           // text (UTF-16), modifiers
    FocusGained,
    FocusLost,
    Minimized,
    Restored,
    Maximized,
    Moved,          // x, y (screen position of the client area)
    Exposed,
    CloseRequested, // the window's close box
    DisplayChanged,
    SessionEnd,     // the session (or a signal) asks the program to end
  };
  Type type = None;
  uint32_t window = 0; // host window id (0: not tied to a window)
  uint32_t time = 0;   // host ticks
  int x = 0, y = 0;
  int button = 0; // 1 left, 2 right, 3 middle
  int clicks = 0;
  int wheel = 0;
  uint8_t vk = 0;
  bool repeat = false;
  bool shift = false, ctrl = false, alt = false;
  std::u16string text;
};

struct HostWindowDesc {
  std::u16string title;
  int x = 0, y = 0;          // screen position of the client area
  int width = 0, height = 0; // client size
  bool decorated = true;
  bool fullscreen = false;
  bool visible = false;
};

enum class HostCursor { Arrow, IBeam, Wait, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hand };

// Buttons and icons of a host message box.
enum class HostBoxButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class HostBoxIcon { None, Error, Question, Warning, Information };

class Host {
public:
  virtual ~Host() = default;
  virtual const char* Name() const = 0;

  // One 32-bit wrapping millisecond clock for every tick count of the program.
  virtual uint32_t Ticks() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Sleeps up to ms like Sleep, but a Wake (from any thread) ends the wait early; a
  // Wake that came before the call ends it at once. True when woken.
  virtual bool SleepUnlessWoken(uint32_t ms) {
    Sleep(ms);
    return false;
  }
  virtual void Wake() {}
  // The next waiting event, without blocking.
  virtual bool NextEvent(HostEvent& out) = 0;
  // Drops the input events waiting now (after a modal box).
  virtual void DiscardInput() {}

  // Windows. Id 0 means no window could be made.
  virtual uint32_t CreateWindow(const HostWindowDesc&) { return 0; }
  virtual void DestroyWindow(uint32_t) {}
  virtual void ShowWindow(uint32_t, bool /*show*/) {}
  virtual void MinimizeWindow(uint32_t) {}
  virtual void RestoreWindow(uint32_t) {}
  virtual void RaiseWindow(uint32_t) {}
  virtual void SetWindowTitle(uint32_t, std::u16string_view) {}
  // Screen position of the client area.
  virtual bool GetWindowPosition(uint32_t, int& /*x*/, int& /*y*/) { return false; }
  // Frame thickness around the client area (left, top, right, bottom).
  virtual bool GetWindowBorders(uint32_t, RECT& /*frame*/) { return false; }
  virtual bool HasKeyboardFocus(uint32_t) { return false; }
  virtual bool IsMinimized(uint32_t) { return false; }
  // The desktop's usable area and full size in screen coordinates.
  virtual RECT WorkArea() { return RECT{0, 0, 1024, 768}; }
  virtual SIZE ScreenSize() { return SIZE{1024, 768}; }
  virtual int DesktopBitsPerPixel() { return 32; }
  virtual int DisplayRefreshRate() { return 0; } // 0: unknown

  // Mouse: global pointer position and the window under it (0 for none).
  virtual bool GetGlobalMouse(int& /*x*/, int& /*y*/) { return false; }
  virtual uint32_t WindowUnderMouse() { return 0; }
  virtual void CaptureMouse(bool) {}

  // Cursors: opaque non-zero handles; 0 when none could be made.
  virtual uintptr_t CreateSystemCursor(HostCursor) { return 0; }
  // Monochrome 1-bit planes in the SDL sense (data 1 = black, mask 1 = opaque).
  virtual uintptr_t CreateMonoCursor(const uint8_t* /*data*/, const uint8_t* /*mask*/, int /*w*/,
                                     int /*h*/, int /*hotX*/, int /*hotY*/) {
    return 0;
  }
  virtual void FreeCursor(uintptr_t) {}
  virtual void SetCursor(uintptr_t) {}
  virtual void ShowCursor(bool) {}

  // Where text is being typed, in the window's client coordinates, so that an input
  // method shows its candidates there.
  virtual void SetTextInputRect(uint32_t /*window*/, const RECT& /*client*/) {}

  // Clipboard text in UTF-8.
  virtual bool SetClipboardText(const std::string& /*utf8*/) { return false; }
  virtual bool GetClipboardText(std::string& /*utf8*/) { return false; }

  // A modal box; the index of the chosen button (0 first), or -1 when no box can be
  // shown here (no display). Texts in UTF-8.
  virtual int ShowMessageBox(uint32_t /*owner*/, const std::string& /*caption*/,
                             const std::string& /*text*/, HostBoxButtons, HostBoxIcon) {
    return -1;
  }

  // Whether a library of the in-process table can be used on this machine.
  virtual bool LibraryAvailable(std::string_view /*name*/) { return true; }

  // The registry's backing store: its whole file. The default keeps it in
  // $XDG_CONFIG_HOME/Vorlin/Pellam Orinth/registry, written to a temporary file,
  // flushed and renamed.
  virtual bool LoadRegistry(std::string& bytes);
  virtual bool StoreRegistry(const std::string& bytes);

  // A named setting (the environment by default); empty when absent.
  virtual std::string Setting(const char* name);

  // Opens an http or https address in the user's browser.
  virtual bool OpenUrl(const std::string&) { return false; }

  // Lets the desktop's screensaver and display power-off start (or keeps them off).
  virtual void SetScreenSaverAllowed(bool) {}
  // The desktop's screensaver: its timeout in seconds (0: none), whether it is
  // enabled and whether it runs now. The default: none, so nothing ever goes idle.
  virtual int ScreenSaverTimeout() { return 0; }
  virtual bool ScreenSaverActive() { return false; }
  virtual bool ScreenSaverRunning() { return false; }

  // Plays a short system sound (the menu-command click), asynchronously.
  virtual void PlaySystemSound(const std::string& /*name*/) {}

  // Shows a finished frame of 32-bit 0xAARRGGBB pixels in the window, scaled into
  // the client rectangle dest. Main thread only.
  virtual bool PresentFrame(uint32_t /*window*/, const uint32_t* /*pixels*/, int /*width*/,
                            int /*height*/, int /*pitchBytes*/, const RECT& /*dest*/) {
    return false;
  }

  // Shows a frame in a display surface's own format (16 bits per pixel, 5-6-5 or 5-5-5
  // by the masks, or 32 bits X8R8G8B8), scaled into the client rectangle dest. Main
  // thread only. `changed` lists the parts of the frame (in its pixels) that differ
  // from the frame presented to this window before: a count of 0 when the picture is
  // the same, -1 when unknown (all of it). False when the host cannot; the caller then
  // converts and uses PresentFrame.
  virtual bool PresentSurface(uint32_t /*window*/, const void* /*pixels*/, int /*bitsPerPixel*/,
                              uint32_t /*redMask*/, uint32_t /*greenMask*/, uint32_t /*blueMask*/,
                              int /*width*/, int /*height*/, int /*pitchBytes*/, const RECT& /*dest*/,
                              const RECT* /*changed*/ = nullptr, int /*changedCount*/ = -1) {
    return false;
  }
};

// The process's host, chosen once at start-up. Until one is installed, the first use
// starts the host the setting LUMO_HOST names ("sdl" or "fake"), else "sdl".
Host& GetHost();
// Replaces the host (tests); returns the previous one.
std::unique_ptr<Host> SetHost(std::unique_ptr<Host> host);
// Makes a host by name; null for an unknown name.
std::unique_ptr<Host> CreateHostByName(std::string_view name);

// Full path of the registry file of the default store.
std::string RegistryFilePath();

} // namespace Lumo
