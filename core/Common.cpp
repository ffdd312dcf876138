/*
 * Gives the rest of the program its small helpers: Windows version tests, the application-data
 * folder, string conversion and comparison, formatting, path arithmetic, and making and deleting
 * folders. The text and path-joining functions work on their arguments alone, while those that
 * touch the disk first pass the name through the case-insensitive resolvers. The shared state is
 * two version caches, held in atomics, and the folder name, guarded by a mutex. SetAppDataFolder
 * depends on the version test and on MakeDirectories.
 */
#include "core/Common.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/FileSystem.h"
#include "platform/win32/System.h"

namespace Lumo {

// --- System queries and the application-data folder ---------------------------

namespace {

// mAnswer means something only once mAsked is true.
struct VersionCache {
  std::atomic<bool> mAsked{false};
  std::atomic<bool> mAnswer{false};
};
VersionCache gWin9x;
VersionCache gVista;

std::mutex gAppDataMutex;
std::string gAppDataFolder;

// The extended record first, then the basic one; false when both fail.
bool QueryVersion(OSVERSIONINFOA& out) {
  OSVERSIONINFOEXA ex{};
  // The size must be set before the call, as it tells GetVersionExA which of the two records it
  // was given.
  ex.dwOSVersionInfoSize = sizeof(ex);
  if (GetVersionExA(&ex)) {
    // The extended record begins with the fields of the basic one, so its first bytes are a valid
    // basic record. Only the size field is then wrong, and the next line corrects it.
    std::memcpy(&out, &ex, sizeof(out));
    out.dwOSVersionInfoSize = sizeof(out);
    return true;
  }
  OSVERSIONINFOA basic{};
  basic.dwOSVersionInfoSize = sizeof(basic);
  if (GetVersionExA(&basic)) {
    out = basic;
    return true;
  }
  return false;
}

// Runs the test once and remembers the result. A failed query returns false without being
// remembered, so the next call asks again. Two threads may both ask at first, which is harmless
// because they store the same answer.
template <typename Test> bool CachedVersionTest(VersionCache& cache, Test test) {
  if (cache.mAsked.load(std::memory_order_acquire))
    return cache.mAnswer.load(std::memory_order_relaxed);
  OSVERSIONINFOA info{};
  if (!QueryVersion(info))
    return false;
  bool answer = test(info);
  // The answer goes in before the flag. The release store pairs with the acquire load above, so a
  // thread that sees mAsked set also sees the answer.
  cache.mAnswer.store(answer, std::memory_order_relaxed);
  cache.mAsked.store(true, std::memory_order_release);
  return answer;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

bool IsWin9x() {
  return CachedVersionTest(gWin9x, [](const OSVERSIONINFOA& v) {
    return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  });
}

bool IsVistaOrLater() {
  // Vista reports major version 6, XP reports 5.
  return CachedVersionTest(gVista, [](const OSVERSIONINFOA& v) { return v.dwMajorVersion > 5; });
}

// Clearing the flags is enough: the old answers aren't read until a new query has replaced them.
void ResetVersionCache() {
  gWin9x.mAsked.store(false);
  gVista.mAsked.store(false);
}

std::string GetAppDataFolder() {
  std::lock_guard<std::mutex> lock(gAppDataMutex);
  return gAppDataFolder;
}

// Before Vista the call changes nothing. Otherwise the folder is stored with forward slashes and
// one at the end, "C:\Data" becoming "C:/Data/", and is created on disk. An empty path clears the
// setting and creates nothing.
void SetAppDataFolder(const std::string& path) {
  if (!IsVistaOrLater())
    return;
  std::string folder = path;
  for (char& c : folder)
    if (c == '\\')
      c = '/';
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  if (!folder.empty())
    MakeDirectories(folder);
  // Locked only now, so that readers don't wait while folders are being made.
  std::lock_guard<std::mutex> lock(gAppDataMutex);
  gAppDataFolder = folder;
}

// --- Strings -------------------------------------------------------------------

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsCSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Maps one UTF-16 unit to one unit, for Latin, basic Greek and Cyrillic; anything else comes back
// unchanged. The length of a string therefore stays the same.
char16_t WideUpper(char16_t c) {
  if (c < 0x80)
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  // 0xF7 is the division sign, which sits among the letters but has no upper case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
    return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF)
    return 0x178;
  // In the plain runs 0x101 becomes 0x100. In the shifted runs the odd code is the upper one, so
  // 0x13A becomes 0x139.
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the shifted runs.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    if (c == 0x131)
      return u'I';
    if (c == 0x138 || c == 0x149 || c == 0x17F)
      return c;
    return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  }
  // Subtracting 0x20 as for the other Greek letters would give 0x3A2, which is no letter.
  if (c == 0x3C2) // final sigma
    return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F)
    return static_cast<char16_t>(c - 0x50);
  return c;
}

// Accepts the text only as a whole: one foreign character gives false and 0. "0x1F" gives 31, but
// "-0x10" is refused because the x must be at index 1. Values too large wrap, so "4294967295"
// gives -1 and still returns true.
template <typename CharT> bool ParseInt(const std::basic_string<CharT>& text, int& out) {
  out = 0;
  if (text.empty())
    return false;
  bool negative = false;
  size_t i = 0;
  if (text[0] == CharT('-')) {
    negative = true;
    i = 1;
  }
  bool hex = false;
  uint32_t v = 0; // int arithmetic that wraps, done unsigned
  for (; i < text.size(); ++i) {
    CharT c = text[i];
    uint32_t digit;
    if (c >= CharT('0') && c <= CharT('9'))
      digit = static_cast<uint32_t>(c - CharT('0'));
    else if (hex && c >= CharT('A') && c <= CharT('F'))
      digit = static_cast<uint32_t>(c - CharT('A') + 10);
    else if (hex && c >= CharT('a') && c <= CharT('f'))
      digit = static_cast<uint32_t>(c - CharT('a') + 10);
    else if ((c == CharT('x') || c == CharT('X')) && i == 1 && v == 0 && !hex) {
      hex = true;
      continue;
    } else {
      out = 0;
      return false;
    }
    v = v * (hex ? 16u : 10u) + digit;
  }
  // Negating while unsigned also covers "-2147483648", whose positive counterpart doesn't fit an
  // int.
  if (negative)
    v = 0u - v;
  out = static_cast<int>(v);
  return true;
}

} // namespace

std::string StringToUpper(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    c = AsciiUpper(c);
  return s;
}

std::string StringToLower(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    c = AsciiLower(c);
  return s;
}

std::u16string StringToUpper(const std::u16string& text) {
  std::u16string s = text;
  for (char16_t& c : s)
    c = WideUpper(c);
  return s;
}

// Widens each byte to the code of the same value, which amounts to reading it as Latin-1. The cast
// through unsigned char matters: a signed 0xE9 would become 0xFFE9.
std::u16string StringToWString(const std::string& text) {
  std::u16string s;
  s.reserve(text.size());
  for (char c : text)
    s.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return s;
}

std::string WStringToString(const std::u16string& text) {
  std::string s;
  s.reserve(text.size());
  for (char16_t c : text) {
    // One character that doesn't fit a byte empties the whole result, so a caller can't tell this
    // from empty input.
    if (c > 255)
      return std::string();
    s.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  }
  return s;
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsCSpace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && IsCSpace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

// Bytes compare as unsigned, which puts those from 0x80 up after ASCII. When one string is the
// start of the other, the shorter comes first.
bool StringLessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
    unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb)
      return ca < cb;
  }
  return a.size() < b.size();
}

// Returns the index of the first match or -1. An empty needle matches at 0, except in an empty
// haystack, where the loop never runs.
int StrFindNoCase(const char* haystack, const char* needle) {
  if (!haystack || !needle)
    return -1;
  for (size_t i = 0; haystack[i]; ++i) {
    size_t j = 0;
    while (needle[j] && haystack[i + j] && AsciiLower(haystack[i + j]) == AsciiLower(needle[j]))
      ++j;
    if (!needle[j])
      return static_cast<int>(i);
  }
  return -1;
}

bool StringToInt(const std::string& text, int& out) { return ParseInt(text, out); }
bool StringToInt(const std::u16string& text, int& out) { return ParseInt(text, out); }

// Reads an optional minus, digits and at most one point; an exponent or a plus sign makes it fail
// with 0. For "-2.5" v is 2, then 2 + 5 * 0.1, and the sign is applied last.
bool StringToDouble(const std::u16string& text, double& out) {
  out = 0.0;
  if (text.empty())
    return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'-') {
    negative = true;
    i = 1;
  }
  double v = 0.0;
  bool fraction = false;
  double m = 0.1;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      int d = c - u'0';
      if (!fraction) {
        v = v * 10 + d;
      } else {
        v += d * m;
        m /= 10;
      }
    } else if (c == u'.' && !fraction) {
      fraction = true;
    } else {
      out = 0.0;
      return false;
    }
  }
  out = negative ? -v : v;
  return true;
}

std::u16string CommaSeparate(int value) {
  if (value < 0)
    return std::u16string();
  std::string digits = std::to_string(value);
  std::u16string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever the digits left are a multiple of three: in 1234567 before the 2, with
    // six left, and before the 5, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out.push_back(u',');
    out.push_back(static_cast<char16_t>(digits[i]));
  }
  return out;
}

// Works in one pass and doesn't decode its own output, so "&amp;lt;" gives "&lt;". An ampersand
// with no semicolon after it is copied as it is.
std::u16string XMLDecodeString(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'&') {
      out.push_back(c);
      continue;
    }
    size_t semi = text.find(u';', i + 1);
    if (semi == std::u16string::npos) {
      out.push_back(c);
      continue;
    }
    std::u16string name = text.substr(i + 1, semi - i - 1);
    // Stays in force for an unknown name, so "&foo;" shrinks to "&" and the name is lost.
    char16_t decoded = u'&';
    if (name == u"lt")
      decoded = u'<';
    else if (name == u"amp")
      decoded = u'&';
    else if (name == u"gt")
      decoded = u'>';
    else if (name == u"quot")
      decoded = u'"';
    else if (name == u"apos")
      decoded = u'\'';
    else if (name == u"nbsp")
      decoded = u' ';
    else if (name == u"cr")
      decoded = u'\n';
    out.push_back(decoded);
    // Continues at the semicolon, which the loop's increment then steps over.
    i = semi;
  }
  return out;
}

// --- Formatting ------------------------------------------------------------------

namespace {
constexpr size_t kMaxFormatted = 1310720;
}

std::string VFormat(const char* format, va_list args) {
  if (!format)
    return std::string();
  // Each try takes its own copy of the arguments.
  char small[160];
  va_list first;
  va_copy(first, args);
  // vsnprintf returns the length the full text needs, without the terminator. A result of 160 or
  // more was therefore cut, and a second try with n + 1 bytes follows.
  int n = std::vsnprintf(small, sizeof(small), format, first);
  va_end(first);
  if (n < 0)
    return std::string();
  if (static_cast<size_t>(n) < sizeof(small))
    return std::string(small, static_cast<size_t>(n));
  // The full text is formatted even when it exceeds the limit; only the result is cut.
  size_t length = std::min(static_cast<size_t>(n), kMaxFormatted);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_list second;
  va_copy(second, args);
  std::vsnprintf(out.data(), out.size(), format, second);
  va_end(second);
  out.resize(length);
  return out;
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

// --- Paths and folders -------------------------------------------------------------

namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

} // namespace

// The dot counts only after the last separator, so "a.b/file" gives "file". Just the last
// extension goes: "x.tar.gz" gives "x.tar".
std::string GetFileNameWithoutExtension(const std::string& path) {
  size_t sep = LastSeparator(path);
  size_t dot = path.rfind('.');
  size_t begin = sep == std::string::npos ? 0 : sep + 1;
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
    return path.substr(begin, dot - begin);
  return path.substr(begin);
}

std::string GetFileDirectory(const std::string& path) {
  size_t sep = LastSeparator(path);
  if (sep == std::string::npos)
    return std::string();
  return path.substr(0, sep);
}

std::string RemoveTrailingSlash(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back()))
    return path.substr(0, path.size() - 1);
  return path;
}

std::string AddTrailingSlash(const std::string& path) {
  // An empty path stays empty, since a lone separator would turn it into the root.
  if (path.empty() || IsSeparator(path.back()))
    return path;
  return path + "\\";
}

// Joins a relative path to a base folder and resolves its leading dots. "..\img\a.png" from
// "C:\game\data" gives "C:\game\img\a.png". A path with a drive or a leading slash is returned
// untouched. The walk stops at the first ordinary component, so later ".." parts remain in the
// result.
std::string GetPathFrom(const std::string& path, const std::string& base) {
  if (path.size() >= 2 && path[1] == ':')
    return path;
  if (!path.empty() && path[0] == '/')
    return path;
  // One backslash in either argument decides the separator for the whole result.
  char sep = (path.find('\\') != std::string::npos || base.find('\\') != std::string::npos) ? '\\' : '/';

  std::string drive;
  std::string folder = base;
  if (base.size() >= 2 && base[1] == ':') {
    drive = base.substr(0, 2);
    folder = base.substr(2);
  }
  if (!folder.empty() && !IsSeparator(folder.back()))
    folder += sep;

  std::string rest = path;
  // An emptied relative folder ends the walk with the rest unread: "../../b" from "a" gives
  // "../b".
  while (!folder.empty()) {
    size_t cut = rest.find_first_of("\\/");
    if (cut == std::string::npos)
      break;
    std::string comp = rest.substr(0, cut);
    rest = rest.substr(cut + 1);
    if (comp == "..") {
      // The folder ends with a separator; drop its last component.
      size_t end = folder.size() - 1;
      size_t start = folder.find_last_of("\\/", end == 0 ? std::string::npos : end - 1);
      start = (start == std::string::npos || start >= end) ? 0 : start + 1;
      if (end == 0) // the folder is a lone separator
        start = 1;
      // A folder that already ends in ".." can't be shortened, so the step up is appended: "../x"
      // from ".." gives "../../x".
      std::string last = folder.substr(start, end - start);
      if (last == "..")
        folder += std::string("..") + sep;
      else
        folder.erase(start);
      if (folder.empty())
        break;
    } else if (comp == ".") {
    } else if (comp.empty()) {
      // The path began with a separator, so it starts from the root, keeping the base's drive.
      folder = std::string(1, sep);
      break;
    } else {
      folder += comp;
      folder += sep;
      break;
    }
  }
  std::string result = drive + folder + rest;
  for (char& c : result)
    if (IsSeparator(c))
      c = sep;
  return result;
}

// Makes the parents first: "a/b/c" creates a, a/b and then a/b/c. The results of mkdir are
// ignored, so folders that already exist don't stop it, and a failure isn't reported to the
// caller.
void MakeDirectories(const std::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i]) && i > 0)
      mkdir(ResolveNewPathNoCase(path.substr(0, i)).c_str(), 0777);
  }
  if (!path.empty())
    mkdir(ResolveNewPathNoCase(path).c_str(), 0777);
}

namespace {

// Gives the absolute path with links and dots resolved, or an empty string if it can't be
// resolved.
std::string Canonical(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer))
    return buffer;
  return std::string();
}

// Empties the folder open as dirFd. Every entry is examined without following
// links, and sub-folders are opened relative to their parent with O_NOFOLLOW, so
// a link (or a folder swapped for one meanwhile) is removed, never descended.
bool EmptyFolderAt(int dirFd) {
  // From here the stream owns dirFd, and closedir closes it. If fdopendir fails the descriptor is
  // closed by hand, so the caller must not close it in either case.
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return false;
  }
  // The names are gathered before anything is removed, because readdir gives no firm promise about
  // entries deleted during the scan.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  bool ok = true;
  int fd = dirfd(dir);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A failure is noted and the loop goes on, so as much as possible is removed.
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || !EmptyFolderAt(sub))
        ok = false;
      if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
        ok = false;
    } else if (unlinkat(fd, name.c_str(), 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

} // namespace

// Deletes a folder with its contents and returns true only if all of it went. Names under two
// characters, the root and the user's home folder are refused, as is a path that is neither a
// folder nor a link.
bool DeleteTree(const std::string& folder) {
  if (folder.size() < 2)
    return false;
  std::string path = ResolvePathNoCase(folder);
  // With a trailing slash lstat would follow a link and describe its target, and the link test
  // below would miss it.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return false;
  // Only the link goes; the folder it points to keeps its contents.
  if (S_ISLNK(st.st_mode))
    return unlink(path.c_str()) == 0;
  if (!S_ISDIR(st.st_mode))
    return false;
  // Root and home are compared in resolved form, so another spelling such as "/usr/.." is
  // recognised too.
  std::string canonical = Canonical(path);
  if (canonical.empty() || canonical == "/")
    return false;
  const char* home = std::getenv("HOME");
  if (home && *home && canonical == Canonical(home))
    return false;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && EmptyFolderAt(fd);
  if (rmdir(path.c_str()) != 0)
    ok = false;
  return ok;
}

// Modification time in seconds since 1970. An empty path or a file that can't be examined gives 0.
int64_t GetFileDate(const std::string& path) {
  if (path.empty())
    return 0;
  struct stat st;
  if (stat(ResolvePathNoCase(path).c_str(), &st) != 0)
    return 0;
  return static_cast<int64_t>(st.st_mtime);
}

bool AllowAllAccess(const std::string&) { return true; }

} // namespace Lumo
