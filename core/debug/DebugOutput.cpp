/*
 * Hands texts first to the sink, if one is set, then to the debugger; DebugPrint formats only when
 * the environment or a sink asks for it.
 */
#include "core/debug/DebugOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "platform/win32/WinBase.h"

namespace Lumo {

namespace {
std::mutex gSinkMutex;
std::function<void(const std::string&)> gSink;
std::atomic<bool> gHasSink{false};

bool EnvironmentAsks() {
  // Read once; later changes to the variable have no effect, and an empty value counts as off.
  static const bool on = [] {
    const char* v = std::getenv("LUMO_DEBUG");
    return v != nullptr && *v != 0;
  }();
  return on;
}
} // namespace

bool DebugOutputActive() { return gHasSink.load(std::memory_order_relaxed) || EnvironmentAsks(); }

void SetDebugPrintSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  gSink = std::move(sink);
  gHasSink = static_cast<bool>(gSink);
}

void DebugOutputText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    // The sink runs with gSinkMutex held, so it must not print or replace the sink itself.
    if (gSink)
      gSink(text);
  }
  OutputDebugStringA(text.c_str());
}

void DebugPrint(const char16_t* format, ...) {
  if (!format || !DebugOutputActive())
    return;
  va_list args;
  va_start(args, format);
  std::u16string wide = VFormatW(format, args);
  va_end(args);
  DebugOutputText(WStringToString(wide));
}

} // namespace Lumo
