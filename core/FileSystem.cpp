#include "core/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Lumo {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (FoldCase(a[i]) != FoldCase(b[i]))
      return false;
  return true;
}

// The name in folder that equals name without regard to case, or "" when none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return std::string();
  std::string best;
  while (dirent* e = readdir(dir)) {
    if (EqualNoCase(name, e->d_name) && (best.empty() || best > e->d_name))
      best = e->d_name;
  }
  closedir(dir);
  return best;
}

std::string ToSlashes(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Resolves component by component; from the first name that has no match on,
// the rest is kept as given.
std::string Resolve(const std::string& path) {
  std::string p = ToSlashes(path);
  if (p.empty() || Exists(p))
    return p;

  std::string out;
  size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos)
      end = p.size();
    std::string comp = p.substr(pos, end - pos);
    bool last = end == p.size();
    if (resolving && !comp.empty() && comp != "." && comp != "..") {
      std::string here = out + comp;
      if (!Exists(here)) {
        std::string match = FindNoCase(out, comp);
        if (match.empty())
          resolving = false;
        else
          comp = match;
      }
    }
    out += comp;
    if (!last)
      out += '/';
    pos = end + 1;
  }
  return out;
}

bool IsReadMode(const char* mode) { return mode && mode[0] == 'r'; }

} // namespace

std::string ResolvePathNoCase(const std::string& path) { return Resolve(path); }

std::string ResolveNewPathNoCase(const std::string& path) {
  // Resolving everything already keeps a last name that has no match.
  return Resolve(path);
}

FILE* OpenFileNoCase(const std::string& path, const char* mode) {
  if (!mode || path.empty())
    return nullptr;
  std::string resolved = IsReadMode(mode) ? ResolvePathNoCase(path) : ResolveNewPathNoCase(path);
  FILE* f = std::fopen(resolved.c_str(), mode);
  // A folder opens for reading here but not on the system the data was made for.
  struct stat st;
  if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

bool FileExists(const std::string& path) {
  if (path.empty())
    return false;
  struct stat st;
  return stat(ResolvePathNoCase(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  if (path.empty())
    return false;
  struct stat st;
  return stat(ResolvePathNoCase(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = OpenFileNoCase(path, "rb");
  if (!f)
    return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof(chunk), f);
    out.insert(out.end(), chunk, chunk + n);
    if (n < sizeof(chunk)) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok)
    out.clear();
  return ok;
}

} // namespace Lumo
