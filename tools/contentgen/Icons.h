#pragma once
// The program's icon for the desktop's menus, drawn at each size it is installed in.

#include <string>

namespace ContentGen {

// Writes pellam-orinth-N.png for N = 48, 64, 128 and 256 into dir.
bool DrawIcons(const std::string& dir, std::string& error);

} // namespace ContentGen
