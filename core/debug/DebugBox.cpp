/*
 * Sends a box to the installed function if there is one, otherwise to the system; gBoxMutex guards
 * gBox throughout.
 */
#include "core/debug/DebugBox.h"

#include <mutex>

#include "platform/win32/WinUser.h"

namespace Lumo {

namespace {
std::mutex gBoxMutex;
DebugBoxFunction gBox;
} // namespace

int ShowDebugBox(const std::string& text, const std::string& caption, unsigned flags) {
  DebugBoxFunction fn;
  {
    // Copied under the lock but called outside it, since a box can stay open for long.
    std::lock_guard<std::mutex> lock(gBoxMutex);
    fn = gBox;
  }
  if (fn)
    return fn(text, caption, flags);
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
}

void SetDebugBoxFunction(DebugBoxFunction fn) {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  gBox = std::move(fn);
}

bool DebugBoxScripted() {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  return static_cast<bool>(gBox);
}

} // namespace Lumo
