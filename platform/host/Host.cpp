/*
 * Keeps the process's one host behind a mutex and supplies the default registry storage. GetHost
 * builds the host on first use through CreateHostByName, and SetHost swaps it under the same lock.
 * A registry store goes to a temporary file first, so a failed write leaves the previous registry
 * in place.
 */
#include "platform/host/Host.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "platform/host/fake/FakeHost.h"
#include "platform/host/sdl/SdlHost.h"
#include "platform/win32/XdgFolders.h"

namespace Lumo {

namespace {
std::mutex gHostMutex;
std::unique_ptr<Host> gHost;
} // namespace

std::unique_ptr<Host> CreateHostByName(std::string_view name) {
  if (name == "sdl")
    return std::make_unique<SdlHost>();
  if (name == "fake")
    return std::make_unique<FakeHost>();
  return nullptr;
}

Host& GetHost() {
  std::lock_guard<std::mutex> lock(gHostMutex);
  if (!gHost) {
    const char* name = std::getenv("LUMO_HOST");
    if (name && *name)
      gHost = CreateHostByName(name);
    // An unset, empty or unknown name, such as LUMO_HOST=foo, leaves gHost null and ends here.
    if (!gHost)
      gHost = std::make_unique<SdlHost>();
  }
  return *gHost;
}

std::unique_ptr<Host> SetHost(std::unique_ptr<Host> host) {
  std::lock_guard<std::mutex> lock(gHostMutex);
  // References from GetHost die with the returned host; after a null argument the next GetHost
  // builds a new one.
  std::unique_ptr<Host> old = std::move(gHost);
  gHost = std::move(host);
  return old;
}

std::string RegistryFilePath() { return ProgramFolder(XdgKind::Config) + "/registry"; }

bool Host::LoadRegistry(std::string& bytes) {
  bytes.clear();
  FILE* f = std::fopen(RegistryFilePath().c_str(), "rb");
  if (!f)
    return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    bytes.append(buf, n);
  // fread returns 0 at end of file and on error alike; ferror tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool Host::StoreRegistry(const std::string& bytes) {
  std::string folder = ProgramFolder(XdgKind::Config, true);
  std::string path = folder + "/registry";
  std::string temp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  // Calling before testing ok closes the file even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string Host::Setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

} // namespace Lumo
