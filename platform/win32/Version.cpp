/*
 * Serves version information for the running program alone, built in memory instead of read from a
 * resource. Callers ask for the size, fetch the block into their own buffer, then look up values
 * in it by key.
 */
#include "platform/win32/Version.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/win32/WinBase.h"

namespace {

constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr char kMagic[8] = {'V', 'S', 'B', 'L', 'O', 'C', 'K', '1'};

// The block: the magic, then key NUL value NUL pairs, then one more NUL.
std::string ProgramBlock() {
  std::string b(kMagic, sizeof kMagic);
  for (const char* code : {"040904B0"}) {
    b += std::string("\\StringFileInfo\\") + code + "\\ProductVersion";
    b += '\0';
    b += Lumo::kProgramProductVersion;
    b += '\0';
  }
  // This NUL reads as an empty key, which is where VerQueryValueA stops.
  b += '\0';
  return b;
}

// The same file as the running program (by its device and inode).
bool IsProgram(LPCSTR path) {
  char self[4096];
  if (!path || GetModuleFileNameA(nullptr, self, sizeof self) == 0)
    return false;
  std::string p = path;
  // Windows separators are turned round before stat sees the path.
  for (char& c : p)
    if (c == '\\')
      c = '/';
  struct stat a {}, b {};
  return stat(p.c_str(), &a) == 0 && stat(self, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle) {
  if (handle)
    *handle = 0;
  if (!IsProgram(path)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(ProgramBlock().size());
}

BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, void* data) {
  if (!data || !IsProgram(path)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::string b = ProgramBlock();
  // Nothing is written when the buffer is too small; the size query gives the number of bytes
  // needed.
  if (size < b.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, b.data(), b.size());
  return TRUE;
}

// The result points into the caller's block and lasts only as long as it does. Keys must match
// exactly, including case, and the length counts the closing NUL.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length || std::memcmp(block, kMagic, sizeof kMagic) != 0)
    return FALSE;
  const char* p = static_cast<const char*>(block) + sizeof kMagic;
  while (*p) {
    // The value starts right after the key's NUL, and the next key right after the value's.
    const char* value = p + std::strlen(p) + 1;
    if (std::strcmp(p, subBlock) == 0) {
      *buffer = const_cast<char*>(value);
      *length = static_cast<UINT>(std::strlen(value) + 1);
      return TRUE;
    }
    p = value + std::strlen(value) + 1;
  }
  return FALSE;
}
