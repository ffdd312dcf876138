/*
 * Passes registered window messages between processes of one user as datagrams over Unix sockets.
 * Each listener binds a socket named after its process id in a shared private folder, and a sender
 * walks that folder and sends one packet to each socket but its own. Received packets wait in the
 * socket until TakeBroadcasts collects them. The listening socket, its path and the process that
 * bound it are guarded by one mutex.
 */
#include "platform/win32/MessageBroadcast.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win32/WinBase.h"

namespace Lumo {

namespace {

constexpr char kMagic[8] = {'L', 'U', 'M', 'O', 'M', 'S', 'G', '1'};
// The magic, wParam and lParam, 8 bytes each; the name follows as two bytes per character, low
// byte first.
constexpr size_t kHeader = 8 + 8 + 8;
constexpr size_t kMaxName = 255;

std::mutex gMutex;
int gSocket = -1;
// Tells a process its own socket from one inherited through fork.
pid_t gBoundPid = 0;
std::string gBoundPath;

// Returns an empty string unless the folder is a real directory of this user, closed to everyone
// else. A failing mkdir is not checked, since the folder usually exists already; lstat decides,
// and it does not follow a symbolic link.
std::string Folder() {
  std::string base = PrivateRuntimeFolder();
  if (base.empty())
    return base;
  std::string folder = base + "/lumo-messages";
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return std::string();
  return folder;
}

// Refuses a path that does not fit sun_path with its closing NUL, rather than cutting it to
// another name.
bool AddressOf(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Runs at exit. The process check keeps a forked child from removing its parent's socket file.
void RemoveOwnSocket() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSocket >= 0 && gBoundPid == getpid())
    unlink(gBoundPath.c_str());
}

} // namespace

void ListenForBroadcasts() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSocket >= 0 && gBoundPid == getpid())
    return;
  if (gSocket >= 0) {
    close(gSocket); // a forked child keeps its parent's socket out of its hands
    gSocket = -1;
  }
  std::string folder = Folder();
  if (folder.empty())
    return;
  std::string path = folder + "/" + std::to_string(static_cast<long>(getpid())) + ".sock";
  sockaddr_un addr;
  if (!AddressOf(path, addr))
    return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return;
  unlink(path.c_str()); // a stale socket of an ended process with this number
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return;
  }
  chmod(path.c_str(), 0600);
  // The static makes the registration happen once, even when a forked child, which inherits the
  // handler, comes through here again.
  static bool atExit = (std::atexit(&RemoveOwnSocket), true);
  (void)atExit;
  gSocket = fd;
  gBoundPid = getpid();
  gBoundPath = path;
}

void BroadcastToProcesses(const std::u16string& name, WPARAM wParam, LPARAM lParam) {
  if (name.empty() || name.size() > kMaxName)
    return;
  std::string folder = Folder();
  if (folder.empty())
    return;
  std::string packet(kMagic, sizeof kMagic);
  uint64_t wp = static_cast<uint64_t>(wParam);
  int64_t lp = static_cast<int64_t>(lParam);
  packet.append(reinterpret_cast<const char*>(&wp), 8);
  packet.append(reinterpret_cast<const char*>(&lp), 8);
  for (char16_t c : name) {
    packet += static_cast<char>(c & 0xFF);
    packet += static_cast<char>(c >> 8);
  }
  std::string own = std::to_string(static_cast<long>(getpid())) + ".sock";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  while (dirent* e = readdir(dir)) {
    std::string file = e->d_name;
    // The shortest name accepted is one character before ".sock".
    if (fd < 0 || file == own || file.size() < 6 || file.compare(file.size() - 5, 5, ".sock") != 0)
      continue;
    std::string path = folder + "/" + file;
    sockaddr_un addr;
    if (!AddressOf(path, addr))
      continue;
    // Does not wait: a receiver whose queue is full misses this message, and the loop goes on to
    // the next.
    ssize_t n = sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (n < 0 && errno == ECONNREFUSED)
      unlink(path.c_str()); // nobody listens there any more
  }
  if (fd >= 0)
    close(fd);
  closedir(dir);
}

std::vector<ReceivedBroadcast> TakeBroadcasts() {
  std::vector<ReceivedBroadcast> out;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSocket < 0 || gBoundPid != getpid())
    return out;
  // Two bytes more than the largest valid packet (24 + 510 = 534), so an oversized one, cut to
  // 536, still fails the size check.
  char buf[kHeader + 2 * kMaxName + 2];
  for (;;) {
    ssize_t n = recv(gSocket, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0)
      break;
    // Only the fixed layout is taken; anything else is dropped.
    size_t size = static_cast<size_t>(n);
    // The name must hold at least one whole character, so a bare header or an odd remainder is
    // dropped.
    if (size <= kHeader || size > kHeader + 2 * kMaxName || (size - kHeader) % 2 != 0 ||
        std::memcmp(buf, kMagic, sizeof kMagic) != 0)
      continue;
    uint64_t wp;
    int64_t lp;
    std::memcpy(&wp, buf + 8, 8);
    std::memcpy(&lp, buf + 16, 8);
    ReceivedBroadcast b;
    for (size_t i = kHeader; i + 1 < size; i += 2)
      b.name += static_cast<char16_t>(static_cast<uint8_t>(buf[i]) | (static_cast<uint8_t>(buf[i + 1]) << 8));
    b.wParam = static_cast<WPARAM>(wp);
    b.lParam = static_cast<LPARAM>(lp);
    out.push_back(std::move(b));
  }
  return out;
}

} // namespace Lumo
