// kernel32's process-wide pieces: the command line and named mutexes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/XdgFolders.h"

namespace {

std::mutex gProcessMutex;
bool gCommandLineForTest = false;
std::string gCommandLine;

// What Windows hands over: arguments with blanks (or none at all) in double quotes.
std::string CommandLineOfProcess() {
  std::string out;
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f)
    return out;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    all.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos)
      end = all.size();
    std::string arg = all.substr(start, end - start);
    if (!out.empty())
      out += ' ';
    if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
      out += '"' + arg + '"';
    else
      out += arg;
    start = end + 1;
  }
  return out;
}

struct MutexHandle {
  uint32_t magic = 0x4D555458; // "MUTX"
  int fd = -1;
};

MutexHandle* AsMutex(HANDLE h) {
  auto* m = static_cast<MutexHandle*>(h);
  return (m && m->magic == 0x4D555458) ? m : nullptr;
}

// A file name from a mutex name: letters, digits, '.', '-' and '_' stay, the rest
// (blanks, separators, anything beyond ASCII) become '_'.
std::string FileNameOf(LPCWSTR name) {
  std::string s;
  for (const char16_t* p = name; *p; ++p) {
    char16_t c = *p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '-' || c == '_';
    s += keep ? static_cast<char>(c) : '_';
  }
  if (s.empty() || s[0] == '.')
    s.insert(s.begin(), '_');
  return s;
}

} // namespace

LPSTR GetCommandLineA() {
  std::lock_guard<std::mutex> lock(gProcessMutex);
  if (!gCommandLineForTest)
    gCommandLine = CommandLineOfProcess();
  return gCommandLine.data();
}

HANDLE CreateMutexW(void*, BOOL initialOwner, LPCWSTR name) {
  auto* m = new MutexHandle();
  SetLastError(ERROR_SUCCESS);
  if (!name || !*name)
    return m; // unnamed: this process alone knows it
  std::string folder = Lumo::PrivateRuntimeFolder();
  if (folder.empty()) {
    delete m;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = folder + "/" + FileNameOf(name) + ".lock";
  m->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m->fd < 0) {
    delete m;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Held by another handle, in this process or another: it exists already.
  if (flock(m->fd, LOCK_EX | LOCK_NB) != 0) {
    SetLastError(errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    return m;
  }
  (void)initialOwner; // the first handle always holds the lock: it is the mutex's life
  return m;
}

BOOL CloseHandle(HANDLE handle) {
  MutexHandle* m = AsMutex(handle);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->fd >= 0)
    close(m->fd); // releases the lock when this handle held it
  m->magic = 0;
  delete m;
  return TRUE;
}

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
  if (!sound || !(flags & SND_FILENAME))
    return FALSE;
  Lumo::GetHost().PlaySystemSound(sound);
  return TRUE;
}

namespace Lumo {

void SetCommandLineForTest(const char* commandLine) {
  std::lock_guard<std::mutex> lock(gProcessMutex);
  gCommandLineForTest = commandLine != nullptr;
  gCommandLine = commandLine ? commandLine : "";
}

std::string PrivateRuntimeFolder() {
  std::string folder = XdgFolder(XdgKind::Runtime);
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 022) != 0)
    return std::string();
  return folder;
}

} // namespace Lumo
