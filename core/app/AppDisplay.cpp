/*
 * Names a display result code by asking DDInterface for it.
 */
#include "core/app/AppDisplay.h"

#include "graphics/DDInterface.h"

namespace Lumo {

std::string AppDisplay::ResultName(int code) { return DDInterface::ResultName(code); }

} // namespace Lumo
