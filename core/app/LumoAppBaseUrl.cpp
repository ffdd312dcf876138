// Web addresses opened in the browser with their watchdog, and the product version
// of the version resource.
#include "core/app/LumoAppBase.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/Version.h"
#include "platform/win32/WinBase.h"

namespace Lumo {

bool LumoAppBase::LaunchUrl(const std::string& url, bool quitAfter) {
  if (mIsOpeningURL && mOpeningURL == url)
    return true;
  mShutdownOnURLOpen = quitAfter;
  mIsOpeningURL = true;
  mOpeningURL = url;
  mOpeningURLTime = GetTickCount();
  intptr_t r = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (r > 32)
    return true;
  OnUrlLaunchFailed(url);
  return false;
}

void LumoAppBase::OnUrlLaunchFailed(const std::string&) { mIsOpeningURL = false; }

void LumoAppBase::OnUrlLaunched(const std::string&) {
  mIsOpeningURL = false;
  if (mShutdownOnURLOpen)
    BeginShutdown();
}

// A browser that takes the focus ends the wait at once; one that starts behind the
// game counts once the game sat inactive for 8 s, and 12 s still active is a
// failure. Both want the window timer steady for 5 s: a stalled loop says nothing.
void LumoAppBase::CheckUrlWatchdog(DWORD now, bool deactivated) {
  if (!mIsOpeningURL)
    return;
  if (deactivated) {
    OnUrlLaunched(mOpeningURL);
    return;
  }
  if (static_cast<DWORD>(now - mLastBigDelayTime) <= 5000)
    return;
  DWORD since = now - mOpeningURLTime;
  if (since > 8000 && !mActive)
    OnUrlLaunched(mOpeningURL);
  else if (since > 12000 && mActive)
    OnUrlLaunchFailed(mOpeningURL);
}

std::string LumoAppBase::ReadProductVersion(const std::string& path) {
  if (!mVersionDll)
    return std::string();
  auto size = reinterpret_cast<GetFileVersionInfoSizeAFunc>(GetProcAddress(mVersionDll, "GetFileVersionInfoSizeA"));
  auto read = reinterpret_cast<GetFileVersionInfoAFunc>(GetProcAddress(mVersionDll, "GetFileVersionInfoA"));
  auto query = reinterpret_cast<VerQueryValueAFunc>(GetProcAddress(mVersionDll, "VerQueryValueA"));
  if (!size || !read || !query)
    return std::string();
  DWORD handle = 0;
  DWORD n = size(path.c_str(), &handle);
  if (n == 0)
    return std::string();
  std::string block(n, '\0');
  if (!read(path.c_str(), handle, n, block.data()))
    return std::string();
  for (const char* key : {"\\StringFileInfo\\040904B0\\ProductVersion", "\\StringFileInfo\\040904E4\\ProductVersion"}) {
    void* value = nullptr;
    UINT length = 0;
    if (query(block.data(), key, &value, &length) && value && length > 0) {
      const char* text = static_cast<const char*>(value);
      const char* blockEnd = block.data() + block.size();
      size_t len = 0;
      while (text + len < blockEnd && text[len]) // never past the block
        ++len;
      return std::string(text, len);
    }
  }
  return std::string();
}

} // namespace Lumo
