/*
 * Runs the host interface on SDL 2 and POSIX clocks and signals. The constructor starts video and
 * audio separately, and the methods that need one check its flag and fail quietly or fall back to
 * the base class. Windows are kept in a map under SDL's own window ids, so the id in an SDL event
 * leads straight to its record. NextEvent polls SDL and lets Convert translate or drop each event;
 * mouse positions in full screen go back through the letterbox to client coordinates. Termination
 * signals only set a flag, which NextEvent reports as the end of the session.
 */
#include "platform/host/sdl/SdlHost.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/host/sdl/X11ScreenSaver.h"

namespace Lumo {

namespace {

// Set by the signal handler and taken by NextEvent; it is the only thing the two share.
std::atomic<bool> gSessionEnd{false};

// A signal can arrive in the middle of an allocation or an SDL call, so the handler does nothing
// beyond this store.
extern "C" void LumoSessionSignal(int) { gSessionEnd.store(true); }

// Joins surrogate pairs and writes one to four bytes per character. A surrogate without its
// partner becomes U+FFFD, so the output is always valid UTF-8.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half is used up here; without this step it would come round again as a lone
      // surrogate.
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes to UTF-16 and never fails: a byte that can't be decoded yields one U+FFFD and reading
// resumes at the next byte.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = 0xFFFD;
    // The high bits of the lead byte tell the length: 110 means two bytes, 1110 three, 11110 four.
    // A stray continuation byte matches none of them and gets 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is caught here, before the loop below could read
    // past it. E2 82 at the end gives two U+FFFD, one per byte.
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        uint8_t n = static_cast<uint8_t>(s[i + k]);
        if ((n & 0xC0) != 0x80)
          ok = false;
        c = (c << 6) | (n & 0x3F);
      }
      // After a broken sequence only the lead byte is skipped, so a good character behind it
      // survives: C3 41 gives U+FFFD and then 'A'.
      i += ok ? len : 1;
      if (!ok)
        c = 0xFFFD;
    }
    if (c >= 0x10000 && c < 0x110000) {
      // The reverse of the joining in ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D and
      // DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      // Four bytes can encode values past the end of Unicode; those become U+FFFD too.
      out += static_cast<char16_t>(c < 0x110000 ? c : 0xFFFD);
    }
  }
  return out;
}

// Windows virtual-key codes: letters and digits follow the layout (keycodes), the
// rest the physical key (scancodes). Left and right modifiers give the generic code.
uint8_t ToVirtualKey(const SDL_Keysym& k) {
  // The layout's character is tried first, so the key that types 'a' gives 'A' wherever it sits on
  // the keyboard.
  SDL_Keycode kc = k.sym;
  if (kc >= 'a' && kc <= 'z')
    return static_cast<uint8_t>(kc - 'a' + 'A');
  if (kc >= '0' && kc <= '9')
    return static_cast<uint8_t>(kc);
  SDL_Scancode s = k.scancode;
  // Reached when the layout gives no Latin letter or digit, as on a Cyrillic layout: the key's
  // position then stands for the letter, so shortcuts keep working.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<uint8_t>('A' + (s - SDL_SCANCODE_A));
  // SDL numbers 1 to 9 in a row and puts 0 after 9, while the virtual-key codes put 0 first. Zero
  // therefore has its own case below, on the keypad as well.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<uint8_t>('1' + (s - SDL_SCANCODE_1));
  // The codes run in step: F1 is 0x70 and F12 is 0x70 + 11 = 0x7B.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return static_cast<uint8_t>(0x70 + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
    return static_cast<uint8_t>(0x61 + (s - SDL_SCANCODE_KP_1));
  switch (s) {
  case SDL_SCANCODE_0: return '0';
  case SDL_SCANCODE_BACKSPACE: return 0x08;
  case SDL_SCANCODE_TAB: return 0x09;
  case SDL_SCANCODE_RETURN:
  case SDL_SCANCODE_KP_ENTER: return 0x0D;
  case SDL_SCANCODE_LSHIFT:
  case SDL_SCANCODE_RSHIFT: return 0x10;
  case SDL_SCANCODE_LCTRL:
  case SDL_SCANCODE_RCTRL: return 0x11;
  case SDL_SCANCODE_LALT:
  case SDL_SCANCODE_RALT: return 0x12;
  case SDL_SCANCODE_PAUSE: return 0x13;
  case SDL_SCANCODE_CAPSLOCK: return 0x14;
  case SDL_SCANCODE_ESCAPE: return 0x1B;
  case SDL_SCANCODE_SPACE: return 0x20;
  case SDL_SCANCODE_PAGEUP: return 0x21;
  case SDL_SCANCODE_PAGEDOWN: return 0x22;
  case SDL_SCANCODE_END: return 0x23;
  case SDL_SCANCODE_HOME: return 0x24;
  case SDL_SCANCODE_LEFT: return 0x25;
  case SDL_SCANCODE_UP: return 0x26;
  case SDL_SCANCODE_RIGHT: return 0x27;
  case SDL_SCANCODE_DOWN: return 0x28;
  case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
  case SDL_SCANCODE_INSERT: return 0x2D;
  case SDL_SCANCODE_DELETE: return 0x2E;
  case SDL_SCANCODE_LGUI: return 0x5B;
  case SDL_SCANCODE_RGUI: return 0x5C;
  case SDL_SCANCODE_APPLICATION: return 0x5D;
  case SDL_SCANCODE_KP_0: return 0x60;
  case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
  case SDL_SCANCODE_KP_PLUS: return 0x6B;
  case SDL_SCANCODE_KP_MINUS: return 0x6D;
  case SDL_SCANCODE_KP_PERIOD: return 0x6E;
  case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
  case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
  case SDL_SCANCODE_SCROLLLOCK: return 0x91;
  case SDL_SCANCODE_SEMICOLON: return 0xBA;
  case SDL_SCANCODE_EQUALS: return 0xBB;
  case SDL_SCANCODE_COMMA: return 0xBC;
  case SDL_SCANCODE_MINUS: return 0xBD;
  case SDL_SCANCODE_PERIOD: return 0xBE;
  case SDL_SCANCODE_SLASH: return 0xBF;
  case SDL_SCANCODE_GRAVE: return 0xC0;
  case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
  case SDL_SCANCODE_BACKSLASH: return 0xDC;
  case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
  case SDL_SCANCODE_APOSTROPHE: return 0xDE;
  // 0 means no matching code, and Convert drops the key event.
  default: return 0;
  }
}

SDL_SystemCursor ToSdlCursor(HostCursor c) {
  switch (c) {
  case HostCursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
  case HostCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
  case HostCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
  case HostCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
  case HostCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
  case HostCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
  case HostCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
  case HostCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
  case HostCursor::No: return SDL_SYSTEM_CURSOR_NO;
  case HostCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
  }
  // Reached only by a value outside the named cursors.
  return SDL_SYSTEM_CURSOR_ARROW;
}

// Call it directly after the failed SDL call, since a later one may replace the error text. It
// prints only when LUMO_DEBUG is set.
void Debug(const char* what) {
  if (std::getenv("LUMO_DEBUG"))
    std::fprintf(stderr, "SdlHost: %s: %s\n", what, SDL_GetError());
}

} // namespace

// The hints come before the subsystems start, because SDL reads some of them only then. A failed
// start doesn't stop construction; it only leaves mVideo or mAudio false.
SdlHost::SdlHost() {
  // Keeps SDL from putting its own handlers on SIGINT and SIGTERM, which are handled below.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Otherwise closing the last window would raise SDL_QUIT, which Convert reports as the end of
  // the session.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Leaves capturing to CaptureMouse alone; SDL would otherwise capture by itself while a button
  // is held.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  // SDL counts the clicks that Convert passes on; a second press within 500 ms and the radius
  // below counts as a double click.
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "500");
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "4");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // A window surface is the window system's own memory, never a texture drawn by a
  // renderer: it is what presents where OpenGL is drawn in software.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  mVideo = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  if (!mVideo)
    Debug("video");
  // A machine without a sound device still runs, on SDL's silent driver.
  mAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!mAudio) {
    Debug("audio");
    // The driver is chosen when audio starts, so the hint has to be in place before the second
    // try.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    mAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  // Zeroed flags leave out SA_RESTART, so a signal can interrupt a blocking call; Sleep carries on
  // by itself in that case.
  struct sigaction sa {};
  sa.sa_handler = LumoSessionSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

SdlHost::~SdlHost() {
  for (auto& [id, w] : mWindows) {
    // The order matters: destroying a renderer frees its textures, so the texture must go first,
    // and both must go before their window.
    if (w.texture)
      SDL_DestroyTexture(w.texture);
    if (w.renderer)
      SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
  }
  mWindows.clear();
  // Only what was started is shut down, as SDL counts starts and quits per subsystem.
  if (mAudio)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (mVideo)
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Gives null for an id that is unknown or already destroyed; most window methods rely on that to
// do nothing or report failure.
SDL_Window* SdlHost::GetSdlWindow(uint32_t id) const {
  auto it = mWindows.find(id);
  return it == mWindows.end() ? nullptr : it->second.window;
}

uint32_t SdlHost::Ticks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Computed in 64 bits and cut to 32 at the end, so the value wraps to 0 after about 49.7 days.
  // Compare times by unsigned difference, not by size. 12 s and 345678901 ns give 12345.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SdlHost::Sleep(uint32_t ms) {
  // The nanoseconds must stay below one second, hence the split: 1500 ms is 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep writes the time left back into ts, and the loop
  // sleeps just that remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

bool SdlHost::SleepUnlessWoken(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mWakeMutex);
  // The flag is checked before waiting, so a Wake that came earlier ends the sleep at once. It
  // also sends spurious wake-ups back to waiting.
  bool woken = mWakeCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mWoken; });
  // Cleared while the lock is still held, so no Wake is lost in between. Several wakes before this
  // point count as one.
  mWoken = false;
  return woken;
}

void SdlHost::Wake() {
  {
    // Without the lock the flag could be set between the sleeper's check and its wait, and the
    // notification would be missed.
    std::lock_guard<std::mutex> lock(mWakeMutex);
    mWoken = true;
  }
  mWakeCondition.notify_one();
}

bool SdlHost::NextEvent(HostEvent& out) {
  // Comes before the video check, so a signal is reported even without video. The exchange
  // delivers it once; signals arriving before the next call merge into one event.
  if (gSessionEnd.exchange(false)) {
    out = HostEvent{};
    out.type = HostEvent::SessionEnd;
    out.time = Ticks();
    return true;
  }
  if (!mVideo)
    return false;
  SDL_Event e;
  // Dropped events don't end the loop, so false means that SDL's queue is empty.
  while (SDL_PollEvent(&e)) {
    // Reset for each event, because Convert may have filled in some fields before dropping the
    // previous one.
    out = HostEvent{};
    // The time of fetching on the clock of Ticks, not SDL's own timestamp, so the two can be
    // compared.
    out.time = Ticks();
    if (Convert(e, out))
      return true;
  }
  return false;
}

void SdlHost::DiscardInput() {
  if (!mVideo)
    return;
  // Brings input still waiting at the window system into SDL's queue; without it that input would
  // turn up after the flush.
  SDL_PumpEvents();
  // The range of type numbers spans keys, text and mouse events. Window events and SDL_QUIT have
  // lower numbers and stay queued.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

void SdlHost::MapToClient(uint32_t id, int& x, int& y) const {
  // Windows that aren't full screen keep their coordinates as they are.
  auto it = mWindows.find(id);
  if (it == mWindows.end() || !it->second.fullscreen)
    return;
  int ox, oy, ow, oh;
  if (!Letterbox(it->second, ox, oy, ow, oh) || ow <= 0 || oh <= 0)
    return;
  // Events come in window units, the letterbox in drawable pixels (they differ on a
  // high-density display).
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(it->second.window, &ww, &wh);
  if (DrawableSize(it->second, pw, ph) && ww > 0 && wh > 0 && (pw != ww || ph != wh)) {
    // Multiplied before dividing, in 64 bits, to keep precision without overflow: in a window 1600
    // units and 3200 pixels wide, x = 100 becomes 200.
    x = static_cast<int>(static_cast<long long>(x) * pw / ww);
    y = static_cast<int>(static_cast<long long>(y) * ph / wh);
  }
  // floor division keeps points left of or above the game area negative
  auto scale = [](int v, int o, int size, int client) {
    // Takes off the bar, then scales. A 640x480 client on 1920x1080 has ox = 240 and ow = 1440, so
    // 960 maps to 720 * 640 / 1440 = 320. At 239 plain division would give 0, inside the picture;
    // the correction makes it -1. Nothing is clamped, so points in the bars fall outside the
    // client area.
    long long d = static_cast<long long>(v - o) * client;
    long long q = d / size;
    if (d % size != 0 && d < 0)
      --q;
    return static_cast<int>(q);
  };
  x = scale(x, ox, ow, it->second.clientW);
  y = scale(y, oy, oh, it->second.clientH);
}

bool SdlHost::DrawableSize(const Win& w, int& pw, int& ph) const {
  // Zeroed first, so that if both queries fail the result is false rather than stale numbers.
  pw = ph = 0;
  // What is really drawn into, asked each time: a window manager may refuse, delay
  // or undo full screen, and the desktop may change its size.
  if (!w.renderer || SDL_GetRendererOutputSize(w.renderer, &pw, &ph) != 0)
    SDL_GetWindowSizeInPixels(w.window, &pw, &ph);
  return pw > 0 && ph > 0;
}

// Gives the place of the picture inside the drawable, in pixels. It fails when either size is
// unknown or zero, which also protects the divisions below.
bool SdlHost::Letterbox(const Win& w, int& ox, int& oy, int& ow, int& oh) const {
  int ww = 0, wh = 0;
  if (!DrawableSize(w, ww, wh) || w.clientW <= 0 || w.clientH <= 0)
    return false;
  if (!w.fullscreen) {
    // A normal window is filled completely, without bars.
    ox = oy = 0;
    ow = ww;
    oh = wh;
    return true;
  }
  // the largest rectangle of the client's shape that fits, centred
  if (static_cast<long long>(ww) * w.clientH > static_cast<long long>(wh) * w.clientW) {
    // The screen is wider than the client, so the height is filled and the bars stand left and
    // right: 640x480 on 1920x1080 gives 1440x1080 at x = 240. Comparing cross products avoids
    // rounding in the ratio.
    oh = wh;
    ow = static_cast<int>(static_cast<long long>(wh) * w.clientW / w.clientH);
  } else {
    // The screen is narrower or of the same shape, so the width is filled: 640x480 on 1280x1024
    // gives 1280x960 at y = 32.
    ow = ww;
    oh = static_cast<int>(static_cast<long long>(ww) * w.clientH / w.clientW);
  }
  ox = (ww - ow) / 2;
  oy = (wh - oh) / 2;
  return true;
}

// Fills out and returns true, or returns false for an event the program doesn't get. It also keeps
// state between calls: the wheel remainder and the stale mark of a window.
bool SdlHost::Convert(const SDL_Event& e, HostEvent& out) {
  switch (e.type) {
  case SDL_QUIT: out.type = HostEvent::SessionEnd; return true;
  case SDL_MOUSEMOTION:
    out.type = HostEvent::MouseMove;
    out.window = e.motion.windowID;
    out.x = e.motion.x;
    out.y = e.motion.y;
    MapToClient(out.window, out.x, out.y);
    return true;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    // The host counts left, right, middle as 1, 2, 3, whereas SDL has the middle button second.
    // Further buttons are dropped.
    int b = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
            : e.button.button == SDL_BUTTON_MIDDLE ? 3 : 0;
    if (b == 0)
      return false;
    out.type = e.type == SDL_MOUSEBUTTONDOWN ? HostEvent::MouseDown : HostEvent::MouseUp;
    out.window = e.button.windowID;
    out.button = b;
    out.clicks = e.button.clicks;
    out.x = e.button.x;
    out.y = e.button.y;
    MapToClient(out.window, out.x, out.y);
    return true;
  }
  case SDL_MOUSEWHEEL: {
    // Whole notches only: fine-grained wheels add up until a step is complete.
    float y = e.wheel.preciseY;
    // Undoes the reversed direction some systems report, so the sign means the same everywhere.
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
      y = -y;
    // Counted in units of 120 per notch: four events of 0.25 add 30 each, and only the fourth
    // sends a step.
    mWheelCarry += static_cast<int>(y * 120.0f);
    int steps = mWheelCarry / 120;
    if (steps == 0)
      return false;
    // The remainder keeps its sign, since the division rounds towards zero: 150 sends one step and
    // leaves 30, -150 sends one step back and leaves -30.
    mWheelCarry -= steps * 120;
    out.type = HostEvent::MouseWheel;
    out.window = e.wheel.windowID;
    out.wheel = steps * 120;
    return true;
  }
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    uint8_t vk = ToVirtualKey(e.key.keysym);
    if (vk == 0)
      return false;
    out.type = e.type == SDL_KEYDOWN ? HostEvent::KeyDown : HostEvent::KeyUp;
    out.window = e.key.windowID;
    out.vk = vk;
    out.repeat = e.key.repeat != 0;
    // Taken from the event, so it is the state at the key press even if the event waited in the
    // queue.
    out.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
    out.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
    out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
    return true;
  }
  case SDL_TEXTINPUT: {
    out.type = HostEvent::Text;
    out.window = e.text.windowID;
    out.text = FromUtf8(e.text.text);
    // A text event carries no modifiers, so the current state is asked instead.
    SDL_Keymod m = SDL_GetModState();
    out.ctrl = (m & KMOD_CTRL) != 0;
    out.alt = (m & KMOD_ALT) != 0;
    out.shift = (m & KMOD_SHIFT) != 0;
    return !out.text.empty();
  }
  case SDL_WINDOWEVENT:
    out.window = e.window.windowID;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = HostEvent::FocusGained; return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.type = HostEvent::FocusLost; return true;
    case SDL_WINDOWEVENT_MINIMIZED: out.type = HostEvent::Minimized; return true;
    case SDL_WINDOWEVENT_RESTORED: out.type = HostEvent::Restored; return true;
    case SDL_WINDOWEVENT_MAXIMIZED: out.type = HostEvent::Maximized; return true;
    case SDL_WINDOWEVENT_MOVED:
      out.type = HostEvent::Moved;
      out.x = e.window.data1;
      out.y = e.window.data2;
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
    // A new size (a full-screen request granted late, refused or undone, a desktop of
    // another size): the whole picture is drawn again into the new letterbox.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
      // An id without a record still gets its Exposed event; only the mark is left out.
      auto it = mWindows.find(out.window);
      if (it != mWindows.end())
        it->second.stale = true;
      out.type = HostEvent::Exposed;
      return true;
    }
    case SDL_WINDOWEVENT_CLOSE: out.type = HostEvent::CloseRequested; return true;
    default: return false;
    }
  case SDL_DISPLAYEVENT: out.type = HostEvent::DisplayChanged; return true;
  default: return false;
  }
}

uint32_t SdlHost::CreateWindow(const HostWindowDesc& d) {
  // 0 is the failure result throughout, both here and when SDL refuses the window.
  if (!mVideo || d.width <= 0 || d.height <= 0)
    return 0;
  std::string title = ToUtf8(d.title);
  Uint32 flags = d.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (!d.decorated)
    flags |= SDL_WINDOW_BORDERLESS;
  int x = d.x, y = d.y, width = d.width, height = d.height;
  if (d.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Made at the desktop's size from the start: without a window manager (or with
    // one that refuses or delays full screen) the window keeps the size it was made
    // with, and that is then the size SDL takes it for as well.
    SDL_Rect desk{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &desk) == 0 && desk.w > 0 && desk.h > 0) {
      x = desk.x;
      y = desk.y;
      width = desk.w;
      height = desk.h;
    } else {
      // Without known desktop bounds the window starts at the origin in the client's size and is
      // left to the full-screen flag.
      x = y = 0;
    }
  }
  SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (!w) {
    Debug("create window");
    return 0;
  }
  uint32_t id = SDL_GetWindowID(w);
  Win rec;
  rec.window = w;
  // The size asked for, not the desktop size used above: Letterbox takes the picture's shape from
  // it and MapToClient its coordinate range.
  rec.clientW = d.width;
  rec.clientH = d.height;
  rec.fullscreen = d.fullscreen;
  mWindows[id] = rec;
  return id;
}

void SdlHost::DestroyWindow(uint32_t id) {
  auto it = mWindows.find(id);
  if (it == mWindows.end())
    return;
  if (it->second.texture)
    SDL_DestroyTexture(it->second.texture);
  if (it->second.renderer)
    SDL_DestroyRenderer(it->second.renderer);
  // Goes after the texture and renderer, which belong to it, as in the destructor.
  SDL_DestroyWindow(it->second.window);
  mWindows.erase(it);
}

void SdlHost::ShowWindow(uint32_t id, bool show) {
  if (SDL_Window* w = GetSdlWindow(id)) {
    if (show)
      SDL_ShowWindow(w);
    else
      SDL_HideWindow(w);
  }
}

void SdlHost::MinimizeWindow(uint32_t id) {
  if (SDL_Window* w = GetSdlWindow(id))
    SDL_MinimizeWindow(w);
}

void SdlHost::RestoreWindow(uint32_t id) {
  if (SDL_Window* w = GetSdlWindow(id))
    SDL_RestoreWindow(w);
}

void SdlHost::RaiseWindow(uint32_t id) {
  if (SDL_Window* w = GetSdlWindow(id))
    SDL_RaiseWindow(w);
}

void SdlHost::SetWindowTitle(uint32_t id, std::u16string_view title) {
  if (SDL_Window* w = GetSdlWindow(id))
    SDL_SetWindowTitle(w, ToUtf8(title).c_str());
}

bool SdlHost::GetWindowPosition(uint32_t id, int& x, int& y) {
  SDL_Window* w = GetSdlWindow(id);
  if (!w)
    return false;
  SDL_GetWindowPosition(w, &x, &y);
  return true;
}

bool SdlHost::GetWindowBorders(uint32_t id, RECT& frame) {
  SDL_Window* w = GetSdlWindow(id);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!w || SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0)
    return false;
  // SDL reports the border widths as top, left, bottom, right, and RECT wants left first. They are
  // thicknesses, not positions: a title bar of 30 with edges of 1 gives {1, 30, 1, 1}.
  frame = RECT{left, top, right, bottom};
  return true;
}

bool SdlHost::HasKeyboardFocus(uint32_t id) {
  SDL_Window* w = GetSdlWindow(id);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool SdlHost::IsMinimized(uint32_t id) {
  SDL_Window* w = GetSdlWindow(id);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
}

RECT SdlHost::WorkArea() {
  SDL_Rect r;
  if (mVideo && SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
  return Host::WorkArea();
}

SIZE SdlHost::ScreenSize() {
  SDL_DisplayMode m;
  if (mVideo && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0)
    return SIZE{m.w, m.h};
  return Host::ScreenSize();
}

int SdlHost::DesktopBitsPerPixel() {
  SDL_DisplayMode m;
  if (mVideo && SDL_GetDesktopDisplayMode(0, &m) == 0) {
    int bpp = SDL_BITSPERPIXEL(m.format);
    // A 24-bit format is reported as 32, the size of a pixel that has a padding byte.
    if (bpp == 24)
      bpp = 32;
    if (bpp > 0)
      return bpp;
  }
  return Host::DesktopBitsPerPixel();
}

int SdlHost::DisplayRefreshRate() {
  SDL_DisplayMode m;
  if (mVideo && SDL_GetCurrentDisplayMode(0, &m) == 0)
    return m.refresh_rate;
  // 0 stands for an unknown rate; SDL uses the same value when the display doesn't tell.
  return 0;
}

bool SdlHost::GetGlobalMouse(int& x, int& y) {
  if (!mVideo)
    return false;
  // These are desktop coordinates, unlike the client coordinates in mouse events.
  SDL_GetGlobalMouseState(&x, &y);
  return true;
}

uint32_t SdlHost::WindowUnderMouse() {
  if (!mVideo)
    return 0;
  SDL_Window* w = SDL_GetMouseFocus();
  // SDL gives null while the pointer is over none of the program's windows.
  return w ? SDL_GetWindowID(w) : 0;
}

void SdlHost::CaptureMouse(bool on) {
  if (mVideo)
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

uintptr_t SdlHost::CreateSystemCursor(HostCursor c) {
  if (!mVideo)
    return 0;
  // The handle is the SDL cursor's address, so a failed creation comes out as 0. The caller gives
  // it back through FreeCursor.
  return reinterpret_cast<uintptr_t>(SDL_CreateSystemCursor(ToSdlCursor(c)));
}

uintptr_t SdlHost::CreateMonoCursor(const uint8_t* data, const uint8_t* mask, int w, int h, int hx,
                                    int hy) {
  if (!mVideo)
    return 0;
  return reinterpret_cast<uintptr_t>(SDL_CreateCursor(data, mask, w, h, hx, hy));
}

void SdlHost::FreeCursor(uintptr_t c) {
  if (c)
    SDL_FreeCursor(reinterpret_cast<SDL_Cursor*>(c));
}

void SdlHost::SetCursor(uintptr_t c) {
  // A handle of 0, from a failed creation, leaves the current cursor in place.
  if (c)
    SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(c));
}

void SdlHost::ShowCursor(bool on) {
  if (mVideo)
    SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlHost::SetClipboardText(const std::string& utf8) {
  return mVideo && SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool SdlHost::GetClipboardText(std::string& utf8) {
  if (!mVideo)
    return false;
  char* t = SDL_GetClipboardText();
  if (!t)
    return false;
  utf8 = t;
  // SDL allocated the text, so it must go back through SDL_free, and only after the copy.
  SDL_free(t);
  return true;
}

int SdlHost::ShowMessageBox(uint32_t owner, const std::string& caption, const std::string& text,
                            HostBoxButtons buttons, HostBoxIcon icon) {
  // -1 means that no box could be shown; otherwise the result is the button's position, so No in a
  // Yes/No/Cancel box is 1.
  if (!mVideo)
    return -1;
  const char* driver = SDL_GetCurrentVideoDriver();
  // These drivers have no screen, so nobody could see or answer the box.
  if (driver && (std::string_view(driver) == "dummy" || std::string_view(driver) == "offscreen"))
    return -1;
  SDL_MessageBoxButtonData b[3] = {};
  int n = 0;
  auto add = [&](int id, const char* label) {
    b[n].buttonid = id;
    b[n].text = label;
    ++n;
  };
  switch (buttons) {
  case HostBoxButtons::Ok: add(0, "OK"); break;
  case HostBoxButtons::OkCancel: add(0, "OK"); add(1, "Cancel"); break;
  case HostBoxButtons::YesNo: add(0, "Yes"); add(1, "No"); break;
  case HostBoxButtons::YesNoCancel: add(0, "Yes"); add(1, "No"); add(2, "Cancel"); break;
  }
  b[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  // Added to the flags rather than assigned, because a box with only OK has its first and last
  // button in one, and that button must answer both Enter and Escape.
  b[n - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData data{};
  data.flags = icon == HostBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
               : icon == HostBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
  // An unknown owner gives null, which shows the box without a parent window.
  data.window = GetSdlWindow(owner);
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = n;
  data.buttons = b;
  int chosen = -1;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) {
    Debug("message box");
    return -1;
  }
  // closing the box without a button counts as its escape button
  return chosen < 0 ? n - 1 : chosen;
}

bool SdlHost::LibraryAvailable(std::string_view name) {
  std::string n(name);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  // The two names stand for SDL's video and audio here. Audio on the silent driver counts as
  // available, and any other name is reported present.
  if (n == "ddraw.dll")
    return mVideo;
  if (n == "dsound.dll")
    return mAudio;
  return true;
}

bool SdlHost::OpenUrl(const std::string& url) { return mVideo && SDL_OpenURL(url.c_str()) == 0; }

void SdlHost::SetScreenSaverAllowed(bool on) {
  if (!mVideo)
    return;
  if (on)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

// On X the server's own screen-saver timeout and state, asked through the display
// of one of the program's windows. A setting (LUMO_SCREENSAVER_TIMEOUT, seconds)
// overrides the timeout. Elsewhere (Wayland tells no timeout) only the setting
// holds, and without it the game never goes idle.
int SdlHost::ScreenSaverTimeout() {
  std::string s = Setting("LUMO_SCREENSAVER_TIMEOUT");
  // The setting wins even when it is 0, which switches idling off. Text that isn't a number counts
  // as 0, and so does a negative value.
  if (!s.empty())
    return std::max(std::atoi(s.c_str()), 0);
  X11ScreenSaverState x;
  return XScreenSaver(x) ? x.timeout : 0;
}

// Follows the timeout, so the setting can switch this on where no X server is asked.
bool SdlHost::ScreenSaverActive() { return ScreenSaverTimeout() > 0; }

bool SdlHost::ScreenSaverRunning() {
  X11ScreenSaverState x;
  // Asks only the X server; the setting has no say in whether the saver is running.
  return XScreenSaver(x) && x.running;
}

bool SdlHost::XScreenSaver(X11ScreenSaverState& out) {
  // The query needs a window to reach the display, so before the first window is made the answer
  // is false.
  if (!mVideo || mWindows.empty())
    return false;
  return QueryX11ScreenSaver(mWindows.begin()->second.window, out);
}

} // namespace Lumo
