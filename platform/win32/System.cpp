/*
 * Answers the Windows version query from a settable record, so tests can change the answer or make
 * it fail. One mutex guards the record, the service pack text and the query counter.
 */
#include "platform/win32/System.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex gMutex;
Lumo::SystemVersionForTest gVersion;
// An owned copy, so a test's string need not outlive SetSystemVersionForTest. It must be declared
// after gVersion, from which it is initialised.
std::string gServicePack = gVersion.servicePack;
int gQueries = 0;

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Counted before any check, so failed queries count too.
  ++gQueries;
  if (!info)
    return FALSE;
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
    return FALSE;
  if ((size == sizeof(OSVERSIONINFOEXA) && gVersion.failExtended) ||
      (size == sizeof(OSVERSIONINFOA) && gVersion.failBasic))
    return FALSE;
  info->dwMajorVersion = gVersion.major;
  info->dwMinorVersion = gVersion.minor;
  info->dwBuildNumber = gVersion.build;
  info->dwPlatformId = gVersion.platformId;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  // The memset above and the limit of 127 characters keep the text terminated.
  std::strncpy(info->szCSDVersion, gServicePack.c_str(), sizeof(info->szCSDVersion) - 1);
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    // Any service pack text at all reports major 1.
    ex->wServicePackMajor = gServicePack.empty() ? 0 : 1;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

namespace Lumo {

void SetSystemVersionForTest(const SystemVersionForTest& version) {
  std::lock_guard<std::mutex> lock(gMutex);
  gVersion = version;
  gServicePack = version.servicePack ? version.servicePack : "";
  gVersion.servicePack = nullptr;
}

void ResetSystemVersionForTest() { SetSystemVersionForTest(SystemVersionForTest()); }

int SystemVersionQueryCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gQueries;
}

} // namespace Lumo
