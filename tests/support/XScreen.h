#pragma once
// The X screen of the integration tests (Xvfb), through Xlib and its test extension
// loaded at run time (the test programs do not link them).

#include <cstdint>
#include <vector>

struct SDL_Window;

// Reads a rectangle of the root window as 0x00RRGGBB; false without X.
bool GrabScreen(int x, int y, int w, int h, std::vector<uint32_t>& out);

namespace LumoTest {

// Moves the real pointer to a point of the screen, or presses or releases its left
// button there, as a person's mouse would; false when the server has no test input.
bool XPointerMove(int x, int y);
bool XPointerButton(bool down);
// Gives an SDL window's X window another size directly, as a window manager would.
bool XResizeWindow(SDL_Window* window, int w, int h);

} // namespace LumoTest
