#pragma once
// The per-user folders of the XDG base-directory rules, and the program's own
// folders under them ("Vorlin/Pellam Orinth").

#include <string>

namespace Lumo {

enum class XdgKind { Data, Config, Cache, State, Runtime };

// $XDG_*_HOME, or its documented default under $HOME; no trailing separator.
std::string XdgFolder(XdgKind kind);
// XdgFolder(kind) + "/Vorlin/Pellam Orinth"; created when create is set.
std::string ProgramFolder(XdgKind kind, bool create = false);
// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path);

} // namespace Lumo
