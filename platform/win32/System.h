#pragma once
// kernel32's system-version query. The stand-in reports a Vista-or-later NT
// system (6.1, platform id 2); tests can switch it to other answers or failures.

#include "platform/win32/WinTypes.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record whose size field says which of the two it is (148 or 156);
// any other size fails. Accepts either record type through the first one.
BOOL GetVersionExA(OSVERSIONINFOA* info);
inline BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info));
}

namespace Lumo {

// Test hooks: the version the stand-in reports, and which record sizes fail.
struct SystemVersionForTest {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  const char* servicePack = "Service Pack 1";
  bool failExtended = false; // the 156-byte query fails
  bool failBasic = false;    // the 148-byte query fails
};
void SetSystemVersionForTest(const SystemVersionForTest& version);
// Back to the default answer (NT 6.1).
void ResetSystemVersionForTest();
// How many GetVersionExA calls were made (tests of the callers' caching).
int SystemVersionQueryCount();

} // namespace Lumo
