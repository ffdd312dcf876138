#pragma once
// The symbolic names of the DirectDraw, Direct3D and DirectSound failure codes.

#include <string>

#include "platform/win32/WinTypes.h"

namespace Lumo {

// The name of the code, or the code in lower-case hexadecimal without prefix.
std::string GetDirectXErrorName(HRESULT code);

} // namespace Lumo
