#include "core/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>
#include <time.h>

namespace Lumo {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folder listings folded to lower case, kept while the folder's change time stays
// the same: a group of files that misses its optional companions would otherwise
// read the whole folder once per file. File times tick coarsely, so a listing taken
// within a few seconds of the folder's last change is not trusted again (a name
// added in the same tick would not move the time).
struct FolderListing {
  struct timespec changed {};
  bool settled = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::unordered_map<std::string, std::string> names; // folded -> smallest real name
};

std::mutex gListingLock;
std::unordered_map<std::string, FolderListing> gListings;
constexpr size_t kMaxListings = 256;

std::string Folded(const std::string& s) {
  std::string f = s;
  for (char& c : f)
    c = FoldCase(c);
  return f;
}

// The name in folder that equals name without regard to case, or "" when none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  const std::string where = folder.empty() ? "." : folder;
  struct stat st;
  if (stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::string();

  std::lock_guard<std::mutex> hold(gListingLock);
  auto it = gListings.find(where);
  if (it == gListings.end() || !it->second.settled || it->second.device != st.st_dev || it->second.inode != st.st_ino ||
      it->second.changed.tv_sec != st.st_mtim.tv_sec ||
      it->second.changed.tv_nsec != st.st_mtim.tv_nsec) {
    DIR* dir = opendir(where.c_str());
    if (!dir)
      return std::string();
    FolderListing listing;
    listing.changed = st.st_mtim;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    listing.settled = now.tv_sec - st.st_mtim.tv_sec > 2;
    while (dirent* e = readdir(dir)) {
      std::string real = e->d_name;
      auto [slot, added] = listing.names.emplace(Folded(real), real);
      if (!added && real < slot->second)
        slot->second = real;
    }
    closedir(dir);
    if (gListings.size() >= kMaxListings)
      gListings.clear();
    it = gListings.insert_or_assign(where, std::move(listing)).first;
  }
  auto found = it->second.names.find(Folded(name));
  return found == it->second.names.end() ? std::string() : found->second;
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
