#pragma once
// The sound subsystem's own fatal boxes (a missing audio library or function, a sound
// buffer that cannot be duplicated): a message box with no owner window, then the
// process ends with exit code 0. Tests set an exit hook; when it returns, the caller
// goes on with the failure it reported.

#include <functional>
#include <string>

#include "platform/win32/WinTypes.h"

namespace Lumo {

void SoundFatalBox(const std::string& text, const std::string& caption, UINT type);
// The exit alone, without a box.
void SoundFatalExit();

using SoundExitHook = std::function<void(int code)>;
void SetSoundExitHook(SoundExitHook hook);

} // namespace Lumo
