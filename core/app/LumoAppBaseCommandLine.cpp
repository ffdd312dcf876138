// The command line, the single instance and the numbered demo files the command
// line names.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/CrashCatcher.h"
#include "platform/win32/WinBase.h"

namespace Lumo {

namespace {

std::function<void()> gCrashNowHook;

// A name is absolute with a drive ("c:..."), a share or root ("\\..." as its third
// character) or a leading "/".
bool IsAbsoluteName(const std::string& d) {
  return (d.size() >= 2 && d[1] == ':') || (d.size() >= 3 && d[2] == '\\') || (!d.empty() && d[0] == '/');
}

bool EqualNoCase(const std::string& a, size_t at, const std::string& b) {
  if (a.size() < at + b.size())
    return false;
  for (size_t i = 0; i < b.size(); ++i) {
    char x = a[at + i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// The number of prefix + "%d.dmo", or -1 when the name is not one.
long NumberedDemoNumber(const std::string& file, const std::string& prefix) {
  if (!EqualNoCase(file, 0, prefix))
    return -1;
  size_t i = prefix.size(), digits = i;
  while (digits < file.size() && file[digits] >= '0' && file[digits] <= '9' && digits - i < 9)
    ++digits;
  if (digits == i || file.size() != digits + 4 || !EqualNoCase(file, digits, ".dmo"))
    return -1;
  return std::strtol(file.substr(i, digits - i).c_str(), nullptr, 10);
}

std::string ForDisk(std::string path) {
  for (char& c : path)
    if (c == '\\')
      c = '/';
  return path;
}

} // namespace

void LumoAppBase::SetCrashNowHook(std::function<void()> hook) { gCrashNowHook = std::move(hook); }

void LumoAppBase::ReadProcessCommandLine() {
  mCmdLineParsed = true;
  std::string line = GetCommandLineA();
  size_t from = 0;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    if (close == std::string::npos)
      return; // an unterminated program name: no options
    from = close + 1;
  }
  size_t blank = line.find(' ', from);
  if (blank != std::string::npos)
    SplitCommandLine(line.substr(blank + 1));
}

void LumoAppBase::SplitCommandLine(const std::string& text) {
  std::string name, value;
  bool inQuotes = false, inValue = false;
  auto finish = [&] {
    if (!name.empty())
      ApplyCommandLineOption(name, value);
    name.clear();
    value.clear();
    inValue = false;
  };
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      if (!inQuotes)
        finish();
    } else if (c == ' ' && !inQuotes) {
      finish();
    } else if (c == '=') {
      inValue = true; // a later '=' of the same token is dropped
    } else {
      (inValue ? value : name) += c;
    }
  }
  finish();
}

void LumoAppBase::ApplyCommandLineOption(const std::string& name, const std::string& value) {
  if (name == "-play") {
    mPlayingDemoBuffer = true;
    mRecordingDemoBuffer = false;
    mPendingRecNumKeep = 0;
  } else if (name == "-record") {
    mRecordingDemoBuffer = true;
    mPlayingDemoBuffer = false;
    mPendingRecNumKeep = 0;
  } else if (name == "-recnum") {
    int keep = std::atoi(value.c_str());
    if (keep <= 0)
      keep = 5;
    // The oldest file is deleted only once this copy turns out to be the one that
    // runs: a second copy that ends at once must not cost a recording.
    int highest = FindNumberedDemos(mDemoPrefix, keep, false);
    mDemoFileName = GetDemoFolder() + mDemoPrefix + std::to_string(highest + 1) + ".dmo";
    mRecordingDemoBuffer = true;
    mPlayingDemoBuffer = false;
    mPendingRecNumKeep = keep;
  } else if (name == "-playnum") {
    int back = std::max(std::atoi(value.c_str()) - 1, 0);
    int highest = FindNumberedDemos(mDemoPrefix, back, false);
    mDemoFileName = GetDemoFolder() + mDemoPrefix + std::to_string(highest - back) + ".dmo";
    mPlayingDemoBuffer = true;
    mRecordingDemoBuffer = false;
    mPendingRecNumKeep = 0;
  } else if (name == "-demofile") {
    mDemoFileName = IsAbsoluteName(value) ? value : GetAppDataFolder() + value;
  } else if (name == "-screensaver") {
    mIsScreenSaver = true;
  } else if (name == "-changedir") {
    // Only ever the working folder: the value is never run or opened.
    mProgramDirectory = value;
  } else if (name == "-crash") {
    // The catcher finds the demo being recorded, and the rest of the application's
    // side, in its snapshot: it must hold the options read so far.
    CrashCatcher::UpdateApplicationSnapshot();
    if (gCrashNowHook)
      gCrashNowHook();
    else
      CrashCatcher::SimulateCrash(); // an access violation, reported as any other
  } else {
    ShowFatalError(LookupString("INVALID_COMMANDLINE_PARAM", u"Invalid command line parameter: ") +
                   StringToWString(name));
    ExitWithCode(0);
  }
}

void LumoAppBase::CheckSingleInstance() {
  mMutex = CreateMutexW(nullptr, TRUE, (StringToWString(mProdName) + u"Mutex").c_str());
  if (mMutex && GetLastError() == ERROR_ALREADY_EXISTS)
    OnAlreadyRunning();
  if (mPendingRecNumKeep > 0 && mRecordingDemoBuffer)
    FindNumberedDemos(mDemoPrefix, mPendingRecNumKeep, true);
  mPendingRecNumKeep = 0;
}

void LumoAppBase::OnAlreadyRunning() {
  if (!mOnlyAllowOneCopyToRun)
    return;
  PostMessageW(HWND_BROADCAST, mNotifyGameMessage, 0, 0);
  ExitWithCode(0);
}

void LumoAppBase::OnNotifyMessage(WPARAM wp, LPARAM) {
  if (wp != 0 || !mHWnd)
    return;
  WINDOWPLACEMENT placement{};
  if (GetWindowPlacement(mHWnd, &placement) && placement.showCmd == SW_SHOWMINIMIZED)
    ShowWindow(mHWnd, SW_RESTORE);
  SetForegroundWindow(mHWnd);
}

std::string LumoAppBase::GetDemoFolder() const { return GetAppDataFolder(); }

int LumoAppBase::FindNumberedDemos(const std::string& prefix, int keep, bool recording) {
  std::string folder = GetDemoFolder();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : ForDisk(folder), ec), end;
  std::map<long, std::string> found; // number -> the file's own name
  for (; !ec && it != end; it.increment(ec)) {
    std::string file = it->path().filename().string();
    long n = NumberedDemoNumber(file, prefix);
    if (n >= 0)
      found.emplace(n, file);
  }
  if (found.empty())
    return 0;
  if (recording && static_cast<int>(found.size()) >= keep) {
    std::error_code removeError;
    std::filesystem::remove(ForDisk(folder) + found.begin()->second, removeError);
  }
  return static_cast<int>(found.rbegin()->first);
}

} // namespace Lumo
