/*
 * Prints the failure to stderr, shows it in a message box and then ends the process. With a hook
 * installed, the hook gets code 0 and control returns to the caller; otherwise stdio is flushed
 * first, because _Exit does not do it.
 */
#include "sound/SoundFatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/WinUser.h"

namespace Lumo {
namespace {
SoundExitHook gExitHook;
}

void SetSoundExitHook(SoundExitHook hook) { gExitHook = std::move(hook); }

void SoundFatalBox(const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
  SoundFatalExit();
}

void SoundFatalExit() {
  if (gExitHook) {
    gExitHook(0);
    return;
  }
  std::fflush(nullptr);
  std::_Exit(0); // other threads may still run: no static destructors
}

} // namespace Lumo
