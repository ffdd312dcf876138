/*
 * Works out per-user folders from environment variables, falling back to fixed defaults.
 * ProgramFolder extends the XdgFolder path and can have MakeFolders create it. Nothing is cached,
 * so each lookup reads the environment again.
 */
#include "platform/win32/XdgFolders.h"

#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <unistd.h>

namespace Lumo {

namespace {
std::string Home() {
  const char* h = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (h && *h)
    return h;
  return "/tmp";
}
} // namespace

std::string XdgFolder(XdgKind kind) {
  const char* var = "XDG_DATA_HOME";
  const char* fallback = "/.local/share";
  switch (kind) {
  case XdgKind::Data: break;
  case XdgKind::Config: var = "XDG_CONFIG_HOME"; fallback = "/.config"; break;
  case XdgKind::Cache: var = "XDG_CACHE_HOME"; fallback = "/.cache"; break;
  case XdgKind::State: var = "XDG_STATE_HOME"; fallback = "/.local/state"; break;
  case XdgKind::Runtime: var = "XDG_RUNTIME_DIR"; fallback = nullptr; break;
  }
  const char* v = std::getenv(var);
  // The rules ignore relative values.
  std::string s = (v && v[0] == '/') ? std::string(v) : std::string();
  if (s.empty()) {
    if (fallback)
      s = Home() + fallback;
    else
      s = "/tmp/" + std::to_string(static_cast<unsigned>(getuid())) + "-runtime";
  }
  // A value of "/data//" becomes "/data", while a lone "/" stays.
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

std::string ProgramFolder(XdgKind kind, bool create) {
  std::string p = XdgFolder(kind) + "/Vorlin/Pellam Orinth";
  if (create)
    MakeFolders(p);
  return p;
}

bool MakeFolders(const std::string& path) {
  std::error_code ec;
  // This returns false for a folder that already exists, so the check below decides the result.
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

} // namespace Lumo
