#pragma once
// The X server's screen-saver settings, asked through the display SDL's window is
// on. Xlib and its screen-saver extension are loaded at run time, so the program
// needs neither off X.

struct SDL_Window;

namespace Lumo {

struct X11ScreenSaverState {
  int timeout = 0;      // seconds of no input before the saver starts; 0: it never does
  bool running = false; // the saver is on right now
};

// False when the window is not on an X display (Wayland, the dummy and offscreen
// drivers) or Xlib cannot be loaded. running stays false without the extension.
bool QueryX11ScreenSaver(SDL_Window* window, X11ScreenSaverState& out);

} // namespace Lumo
