#pragma once
// The real host over SDL 2: windows, input, cursors, clipboard, message boxes and
// frame presentation. Runs headless under SDL's dummy video driver. All calls are made
// on the main thread except Ticks and Sleep.

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/host/Host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace Lumo {

struct X11ScreenSaverState;

class SdlHost : public Host {
public:
  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  const char* Name() const override { return "sdl"; }
  bool VideoAvailable() const { return mVideo; }
  // The SDL window behind a host window id (null when none), for the display.
  SDL_Window* GetSdlWindow(uint32_t id) const;

  uint32_t Ticks() override;
  void Sleep(uint32_t ms) override;
  bool SleepUnlessWoken(uint32_t ms) override;
  void Wake() override;
  bool NextEvent(HostEvent& out) override;
  void DiscardInput() override;

  uint32_t CreateWindow(const HostWindowDesc& d) override;
  void DestroyWindow(uint32_t id) override;
  void ShowWindow(uint32_t id, bool show) override;
  void MinimizeWindow(uint32_t id) override;
  void RestoreWindow(uint32_t id) override;
  void RaiseWindow(uint32_t id) override;
  void SetWindowTitle(uint32_t id, std::u16string_view title) override;
  bool GetWindowPosition(uint32_t id, int& x, int& y) override;
  bool GetWindowBorders(uint32_t id, RECT& frame) override;
  bool HasKeyboardFocus(uint32_t id) override;
  bool IsMinimized(uint32_t id) override;
  RECT WorkArea() override;
  SIZE ScreenSize() override;
  int DesktopBitsPerPixel() override;
  int DisplayRefreshRate() override;

  bool GetGlobalMouse(int& x, int& y) override;
  uint32_t WindowUnderMouse() override;
  void CaptureMouse(bool on) override;

  uintptr_t CreateSystemCursor(HostCursor c) override;
  uintptr_t CreateMonoCursor(const uint8_t* data, const uint8_t* mask, int w, int h, int hx,
                             int hy) override;
  void FreeCursor(uintptr_t c) override;
  void SetCursor(uintptr_t c) override;
  void ShowCursor(bool on) override;

  // Defined in SdlTextInput.cpp.
  void SetTextInputRect(uint32_t window, const RECT& client) override;
  bool SetClipboardText(const std::string& utf8) override;
  bool GetClipboardText(std::string& utf8) override;
  int ShowMessageBox(uint32_t owner, const std::string& caption, const std::string& text,
                     HostBoxButtons buttons, HostBoxIcon icon) override;
  bool LibraryAvailable(std::string_view name) override;
  bool OpenUrl(const std::string& url) override;
  void SetScreenSaverAllowed(bool on) override;
  int ScreenSaverTimeout() override;
  bool ScreenSaverActive() override;
  bool ScreenSaverRunning() override;
  bool PresentFrame(uint32_t window, const uint32_t* pixels, int width, int height, int pitchBytes,
                    const RECT& dest) override;
  // Defined in SdlPresent.cpp: a streaming texture in the surface's own format.
  bool PresentSurface(uint32_t window, const void* pixels, int bitsPerPixel, uint32_t redMask,
                      uint32_t greenMask, uint32_t blueMask, int width, int height, int pitchBytes,
                      const RECT& dest) override;

private:
  struct Win {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    int clientW = 0, clientH = 0; // the size the program asked for
    bool fullscreen = false;
  };
  bool Convert(const SDL_Event& e, HostEvent& out);
  // Window pixels -> the program's client coordinates (a full-screen window shows the
  // client area scaled into the desktop).
  void MapToClient(uint32_t id, int& x, int& y) const;
  // The window's drawable size in pixels.
  bool DrawableSize(const Win& w, int& pw, int& ph) const;
  bool Letterbox(const Win& w, int& ox, int& oy, int& ow, int& oh) const;
  // The X server's screen-saver settings; false off X or without a window.
  bool XScreenSaver(X11ScreenSaverState& out);
  // Fills the texture with the pixels and shows it at dest (client coordinates),
  // letterboxed the way the window shows its client area.
  bool ShowTexture(Win& w, SDL_Texture* texture, const void* pixels, int pitchBytes, const RECT& dest);

  bool mVideo = false;
  bool mAudio = false;
  std::map<uint32_t, Win> mWindows;
  int mWheelCarry = 0;
  std::mutex mWakeMutex;
  std::condition_variable mWakeCondition;
  bool mWoken = false;
};

} // namespace Lumo
