#pragma once
// Helpers of the sound file readers and the decoded-sound cache.

#include <string>

#include "platform/win32/WinTypes.h"

namespace Lumo {

// out = 0 first; the last-write time of a regular file on disk (the archive is not
// consulted); false when there is none.
bool GetFileWriteTime(const std::string& path, FILETIME& out);

} // namespace Lumo
