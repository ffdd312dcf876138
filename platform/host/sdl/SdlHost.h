#pragma once
// The real host over SDL 2: windows, input, cursors, clipboard, message boxes and
// frame presentation. Runs headless under SDL's dummy video driver. All calls are made
// on the main thread except Ticks and Sleep.

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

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
  // Defined in SdlPresent.cpp. Through SDL's renderer into a streaming texture in the
  // surface's own format, only the changed parts uploaded; where that renderer would
  // be OpenGL drawn in software, through the window's own surface instead, only the
  // changed parts converted and sent.
  bool PresentFrame(uint32_t window, const uint32_t* pixels, int width, int height, int pitchBytes,
                    const RECT& dest) override;
  bool PresentSurface(uint32_t window, const void* pixels, int bitsPerPixel, uint32_t redMask,
                      uint32_t greenMask, uint32_t blueMask, int width, int height, int pitchBytes,
                      const RECT& dest, const RECT* changed, int changedCount) override;
  // How a window presents: "renderer", "surface" (the window surface), or "" before
  // its first present.
  const char* PresentPath(uint32_t window) const;

private:
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
  };
  // The window-surface path's picture: the frame's nearest samples for each window
  // column and row, and the first window column and row of each frame column and row.
  struct SurfaceScale {
    int frameW = 0, frameH = 0;
    Box to; // where the frame lies in the window surface
    std::vector<int> srcX, srcY, firstX, firstY;
    int surfaceW = 0, surfaceH = 0;
    uint32_t srcFormat = 0, dstFormat = 0;
    std::vector<uint32_t> lut; // frame pixel (16 bits) or channel (3 x 256) -> window pixel
  };
  struct Win {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t textureFormat = 0;
    int textureW = 0, textureH = 0;
    int clientW = 0, clientH = 0; // the size the program asked for
    bool fullscreen = false;
    // 0: not chosen yet, 1: the renderer, 2: the window surface.
    int path = 0;
    // The window no longer shows the last frame whole (new, exposed, resized, another
    // letterbox): the next present draws all of it.
    bool stale = true;
    Box lastTo;
    uint32_t lastPresent = 0;
    bool vsync = false; // the renderer's presents wait for the vertical blank
    bool whole = false; // every frame shown whole, changed or not
    SurfaceScale scale;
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
  // Where the client rectangle dest lies in the window's pixels.
  bool DestInWindow(const Win& w, const RECT& dest, Box& to) const;
  // Chooses how the window presents, at its first present.
  bool ChoosePath(Win& w);
  bool ShowTexture(Win& w, const void* pixels, uint32_t format, int width, int height, int pitchBytes,
                   const RECT& dest, const RECT* changed, int changedCount);
  bool ShowOnSurface(Win& w, const void* pixels, uint32_t format, int width, int height, int pitchBytes,
                     const RECT& dest, const RECT* changed, int changedCount);
  // Waits out the rest of the display's refresh period since the window's last
  // present, where SDL knows the rate.
  void PaceToRefresh(Win& w);

  bool mVideo = false;
  bool mAudio = false;
  std::map<uint32_t, Win> mWindows;
  int mWheelCarry = 0;
  std::mutex mWakeMutex;
  std::condition_variable mWakeCondition;
  bool mWoken = false;
};

} // namespace Lumo
