#include "platform/win32/WinBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unistd.h>
#include <sys/syscall.h>

#include "platform/host/Host.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/Version.h"

namespace {

// The successful paths below do not reset this, so it tells something only after a call has failed
// and set it.
thread_local DWORD tLastError = 0;

// The address of an entry doubles as its HMODULE. Entries are never erased and sit behind
// unique_ptr, so a handle stays valid when the table grows and after the last FreeLibrary.
struct Library {
  std::string name;
  std::map<std::string, FARPROC> functions;
  // Kept apart from functions, so a function switched off keeps its pointer and is found again
  // once the switch is cleared.
  std::set<std::string> missingFunctions;
  bool missing = false;
  int loads = 0;
};

std::mutex& LibMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::unique_ptr<Library>>& Libraries() {
  static std::map<std::string, std::unique_ptr<Library>> libs;
  return libs;
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// ".\bass.dll", "c:\x\FMOD.DLL" and "fmod.dll" name the same library.
std::string LibraryKey(std::string_view name) {
  std::string s = Fold(name);
  size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos)
    s = s.substr(slash + 1);
  return s;
}

// Finds or adds an entry; the caller holds LibMutex. A new entry has missing = false, so merely
// asking for a name here makes it known to LoadLibraryA.
Library& LibraryFor(const std::string& name) {
  auto& libs = Libraries();
  std::string key = LibraryKey(name);
  auto it = libs.find(key);
  if (it == libs.end()) {
    auto lib = std::make_unique<Library>();
    lib->name = key;
    it = libs.emplace(key, std::move(lib)).first;
  }
  return *it->second;
}

void EnsureBuiltIns() {
  static bool done = false;
  if (done)
    return;
  done = true;
  // The system libraries the program loads by name. Their stand-ins add functions.
  for (const char* n : {"kernel32.dll", "user32.dll", "ddraw.dll", "dsound.dll", "version.dll"})
    LibraryFor(n);
  LibraryFor("shell32.dll").functions["SHGetFolderPathA"] = reinterpret_cast<FARPROC>(&SHGetFolderPathA);
  LibraryFor("shfolder.dll").functions["SHGetFolderPathA"] = reinterpret_cast<FARPROC>(&SHGetFolderPathA);
  Library& version = LibraryFor("version.dll");
  version.functions["GetFileVersionInfoSizeA"] = reinterpret_cast<FARPROC>(&GetFileVersionInfoSizeA);
  version.functions["GetFileVersionInfoA"] = reinterpret_cast<FARPROC>(&GetFileVersionInfoA);
  version.functions["VerQueryValueA"] = reinterpret_cast<FARPROC>(&VerQueryValueA);
}

std::mutex gDebugMutex;
std::vector<std::string>* gDebugCapture = nullptr;

struct GlobalBlock {
  uint32_t magic = 0x474C4F42; // "GLOB"
  std::vector<uint8_t> bytes;
};

// Null and blocks without the tag give null. The tag is read through the handle, so the handle
// must point to readable memory.
GlobalBlock* AsBlock(HGLOBAL h) {
  auto* b = static_cast<GlobalBlock*>(h);
  return (b && b->magic == 0x474C4F42) ? b : nullptr;
}

} // namespace

DWORD GetTickCount() { return Lumo::GetHost().Ticks(); }
DWORD timeGetTime() { return Lumo::GetHost().Ticks(); }
// Zero is winmm's TIMERR_NOERROR: the request succeeds and changes nothing.
UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }
void Sleep(DWORD ms) { Lumo::GetHost().Sleep(ms); }

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string key = LibraryKey(name);
  // Ask the host outside the table's lock: it may start a subsystem.
  bool available = Lumo::GetHost().LibraryAvailable(key);
  std::lock_guard<std::mutex> lock(LibMutex());
  EnsureBuiltIns();
  auto& libs = Libraries();
  auto it = libs.find(key);
  // Three conditions must hold: the name is in the table, it is not switched off, and the host has
  // it available. Failing any of them gives the same error.
  if (it == libs.end() || it->second->missing || !available) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++it->second->loads;
  return reinterpret_cast<HMODULE>(it->second.get());
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string n;
  // One byte for each UTF-16 unit; units of 256 and above become '?'.
  for (const char16_t* p = name; *p; ++p)
    n += *p < 256 ? static_cast<char>(*p) : '?';
  return LoadLibraryA(n.c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  std::lock_guard<std::mutex> lock(LibMutex());
  Library* lib = nullptr;
  // Compares addresses and never dereferences module, so a null or foreign handle ends in
  // ERROR_INVALID_HANDLE. The load count is not consulted.
  for (auto& [k, l] : Libraries())
    if (reinterpret_cast<HMODULE>(l.get()) == module)
      lib = l.get();
  if (!lib || !name) {
    SetLastError(lib ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Function names match exactly, case included, unlike library names.
  auto it = lib->functions.find(name);
  if (it == lib->functions.end() || lib->missingFunctions.count(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(LibMutex());
  // Nothing is unloaded: only the count drops, and function pointers already handed out keep
  // working. An entry with no loads left is treated as an invalid handle, so the count cannot go
  // below zero.
  for (auto& [k, l] : Libraries())
    if (reinterpret_cast<HMODULE>(l.get()) == module && l->loads > 0) {
      --l->loads;
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// The module is ignored: any handle gives the path of the running executable.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0)
    return 0;
  char path[4096];
  // readlink writes no terminator, so one byte of path is held back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return 0;
  path[n] = 0;
  DWORD len = static_cast<DWORD>(n);
  // A result equal to size means the path was cut. For a path of 10 characters, size 11 holds it
  // all and returns 10; size 10 gets 9 characters and a zero, and returns 10 with the error set.
  if (len >= size) {
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path, len + 1);
  return len;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text)
    return;
  // Held through both outputs, so the capture list cannot be swapped in the middle of a push_back.
  std::lock_guard<std::mutex> lock(gDebugMutex);
  if (gDebugCapture)
    gDebugCapture->push_back(text);
  // The environment is read once, at the first text; later changes to it have no effect.
  static const bool toStderr = std::getenv("LUMO_DEBUG") != nullptr;
  if (toStderr)
    std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text)
    return;
  std::string s = Lumo::Utf16ToUtf8(text);
  OutputDebugStringA(s.c_str());
}

// The flags are ignored: memory is zeroed in any case. The handle points to the GlobalBlock and
// not to its bytes, so callers must go through GlobalLock even for GMEM_FIXED.
HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  auto* b = new GlobalBlock;
  b->bytes.assign(bytes, 0);
  return b;
}

LPVOID GlobalLock(HGLOBAL block) {
  GlobalBlock* b = AsBlock(block);
  if (!b)
    return nullptr;
  // An empty vector may give a null data pointer, which would look like a failed lock. The block's
  // own address is returned instead and must not be written through.
  return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

// Locks are not counted; a pointer from GlobalLock stays good until GlobalFree.
BOOL GlobalUnlock(HGLOBAL block) { return AsBlock(block) ? TRUE : FALSE; }

// Null means freed; getting the handle back means it was refused.
HGLOBAL GlobalFree(HGLOBAL block) {
  GlobalBlock* b = AsBlock(block);
  if (!b)
    return block;
  b->magic = 0;
  delete b;
  return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
  GlobalBlock* b = AsBlock(block);
  return b ? b->bytes.size() : 0;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length takes the terminator along and counts it: "abc" with -1 gives 4 units, with
  // 3 it gives 3 and no terminator is written.
  std::string in = srcLen < 0 ? std::string(src, std::strlen(src) + 1) : std::string(src, srcLen);
  std::u16string out;
  if (codePage == CP_UTF8)
    out = Lumo::Utf8ToUtf16(in);
  else
    for (char c : in)
      out += static_cast<char16_t>(static_cast<uint8_t>(c));
  // A zero dstLen asks for the needed size. A buffer that is too small receives nothing, not a
  // partial text.
  if (dstLen == 0)
    return static_cast<int>(out.size());
  if (!dst || dstLen < static_cast<int>(out.size())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string in;
  if (srcLen < 0) {
    const char16_t* p = src;
    while (*p)
      ++p;
    in.assign(src, p + 1);
  } else {
    in.assign(src, src + srcLen);
  }
  std::string out;
  bool used = false;
  if (codePage == CP_UTF8) {
    out = Lumo::Utf16ToUtf8(in);
  } else {
    char def = defaultChar ? *defaultChar : '?';
    // Works unit by unit, so a surrogate pair yields two default characters.
    for (char16_t c : in) {
      if (c < 256) {
        out += static_cast<char>(c);
      } else {
        out += def;
        used = true;
      }
    }
  }
  // Reports default characters of the single-byte path only; for CP_UTF8 it is FALSE even when
  // U+FFFD was put in.
  if (usedDefault)
    *usedDefault = used ? TRUE : FALSE;
  if (dstLen == 0)
    return static_cast<int>(out.size());
  if (!dst || dstLen < static_cast<int>(out.size())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path)
    return FALSE;
  std::string p(path);
  for (char& c : p)
    if (c == '\\')
      c = '/';
  // Changes the folder for the whole process, not just this thread. Whatever the reason for a
  // failure, the error is ERROR_FILE_NOT_FOUND.
  if (chdir(p.c_str()) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd))
    return 0;
  DWORD len = static_cast<DWORD>(std::strlen(cwd));
  // When it fits, the result leaves out the terminator; otherwise it is the size to allocate.
  // "/tmp" with size 5 returns 4, with size 4 it returns 5 and writes nothing.
  if (!buffer || size <= len)
    return len + 1;
  std::memcpy(buffer, cwd, len + 1);
  return len;
}

namespace Lumo {

void RegisterLibrary(const std::string& library) {
  std::lock_guard<std::mutex> lock(LibMutex());
  EnsureBuiltIns();
  LibraryFor(library);
}

void RegisterLibraryFunction(const std::string& library, const std::string& function, FARPROC fn) {
  std::lock_guard<std::mutex> lock(LibMutex());
  EnsureBuiltIns();
  LibraryFor(library).functions[function] = fn;
}

void SetLibraryMissing(const std::string& library, bool missing) {
  std::lock_guard<std::mutex> lock(LibMutex());
  EnsureBuiltIns();
  LibraryFor(library).missing = missing;
}

// The function need not be registered yet: the name is remembered and checked at each
// GetProcAddress.
void SetLibraryFunctionMissing(const std::string& library, const std::string& function, bool missing) {
  std::lock_guard<std::mutex> lock(LibMutex());
  EnsureBuiltIns();
  Library& lib = LibraryFor(library);
  if (missing)
    lib.missingFunctions.insert(function);
  else
    lib.missingFunctions.erase(function);
}

// Load counts and registered functions stay.
void ClearLibrarySwitches() {
  std::lock_guard<std::mutex> lock(LibMutex());
  for (auto& [k, l] : Libraries()) {
    l->missing = false;
    l->missingFunctions.clear();
  }
}

// Uses find and not LibraryFor, so that asking about an unknown library does not add it.
int LibraryLoadCount(const std::string& library) {
  std::lock_guard<std::mutex> lock(LibMutex());
  auto it = Libraries().find(LibraryKey(library));
  return it == Libraries().end() ? 0 : it->second->loads;
}

// The list stays the caller's and must live until another call replaces it; null ends the capture.
void SetDebugOutputCapture(std::vector<std::string>* lines) {
  std::lock_guard<std::mutex> lock(gDebugMutex);
  gDebugCapture = lines;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  for (char ch : s) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two bytes cover everything up to 0xFF: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view s) {
  std::u16string w = Utf8ToUtf16(s);
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size())
      ++i; // a pair is one character
    out += c < 256 ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Ten bits come from each half: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // Half of a pair on its own has no UTF-8 form.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // The high bits of the first byte give the length; 0 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    uint32_t c = 0xFFFD;
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      c = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        uint8_t n = static_cast<uint8_t>(s[i + k]);
        if ((n & 0xC0) != 0x80)
          ok = false;
        c = (c << 6) | (n & 0x3Fu);
      }
      // After a bad sequence only its first byte is skipped, so valid text behind it survives:
      // 0xE2 'A' 'B' gives U+FFFD, 'A', 'B'.
      i += ok ? len : 1;
      if (!ok || c >= 0x110000)
        c = 0xFFFD;
    }
    if (c >= 0x10000) {
      // 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give 0xD83D 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

} // namespace Lumo
