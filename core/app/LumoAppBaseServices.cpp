// Services the rest of the program calls: volumes and sounds, message boxes and
// fatal errors, the screensaver error log, the clipboard, the 3D switch and the
// resource manifest.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/Buffer.h"
#include "core/Common.h"
#include "core/PakInterface.h"
#include "core/ResourceManager.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/XdgFolders.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

// The wanted volume is stored even while muted and only the interface gets 0. Mute and Unmute rely
// on this: they change the count and pass the stored value back in.
void LumoAppBase::SetMusicVolume(double v) {
  mMusicVolume = v;
  if (mMusicInterface)
    mMusicInterface->SetVolume(mMuteCount > 0 ? 0.0 : v);
}

void LumoAppBase::SetSfxVolume(double v) {
  mSfxVolume = v;
  if (mSoundManager)
    mSoundManager->SetVolume(mMuteCount > 0 ? 0.0 : v);
}

// Mutes nest, so sound returns when each has been undone. Minimising a focused window can mute
// twice, once for the size and once for the focus, giving a count of 2 that restoring brings back
// to 0.
void LumoAppBase::Mute(bool automatic) {
  ++mMuteCount;
  if (automatic)
    ++mAutoMuteCount;
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

// An unmute without a matching mute leaves both counts alone and just applies the stored volumes
// again.
void LumoAppBase::Unmute(bool automatic) {
  if (mMuteCount > 0) {
    --mMuteCount;
    if (automatic)
      --mAutoMuteCount;
  }
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

double LumoAppBase::GetSystemVolume() { return mSoundManager ? mSoundManager->GetMasterVolume() : 0.0; }

void LumoAppBase::SetSystemVolume(double v) {
  mSfxVolume = v;
  if (mSoundManager)
    mSoundManager->SetMasterVolume(v);
}

void LumoAppBase::PlaySoundById(int id) {
  if (!mSoundManager)
    return;
  if (SoundInstance* s = mSoundManager->GetSoundInstance(id))
    s->Play(false, true);
}

void LumoAppBase::PlaySoundByIdEx(int id, int pan) {
  if (!mSoundManager)
    return;
  if (SoundInstance* s = mSoundManager->GetSoundInstance(id)) {
    s->SetPan(pan);
    s->Play(false, true);
  }
}

// A screensaver shows no dialog: the text goes to the error log and the caller gets IDOK as if the
// user had confirmed. Otherwise the box runs inside the popup bracket, which restores timing and
// key state afterwards.
int LumoAppBase::ShowMessageBox(const std::u16string& text, const std::u16string& caption, int flags) {
  if (mIsScreenSaver) {
    AppendErrorLog(WStringToString(text));
    return IDOK;
  }
  EnterSystemPopup();
  int r = MessageBoxW(mHWnd, text.c_str(), caption.c_str(), static_cast<UINT>(flags));
  LeaveSystemPopup();
  return r;
}

int LumoAppBase::ShowMessageBoxNarrow(const std::string& text, const std::string& caption, int flags) {
  if (mIsScreenSaver) {
    AppendErrorLog(text);
    return IDOK;
  }
  EnterSystemPopup();
  int r = MessageBoxA(mHWnd, text.c_str(), caption.c_str(), static_cast<UINT>(flags));
  LeaveSystemPopup();
  return r;
}

void LumoAppBase::ShowFatalError(const std::u16string& text) {
  if (mIsScreenSaver) {
    AppendErrorLog(WStringToString(text));
    return;
  }
  EnterSystemPopup();
  // Once shutdown has begun the box is left out, but the bracket still runs as a pair, so a
  // held-back close request is still acted on.
  if (!mShutdown) {
    std::u16string caption = LookupString("FATAL_ERROR", u"FATAL ERROR");
    MessageBoxW(mHWnd, text.c_str(), caption.c_str(), MB_ICONERROR);
  }
  LeaveSystemPopup();
}

void LumoAppBase::ShowFatalErrorNarrow(const std::string& text) {
  if (mIsScreenSaver) {
    AppendErrorLog(text);
    return;
  }
  EnterSystemPopup();
  if (!mShutdown) {
    std::string caption = LookupStringNarrow("FATAL_ERROR", "FATAL ERROR");
    MessageBoxA(mHWnd, text.c_str(), caption.c_str(), MB_ICONERROR);
  }
  LeaveSystemPopup();
}

void LumoAppBase::AppendErrorLog(const std::string& text) {
  static bool firstWrite = true; // the first line of a run starts the file afresh
  // The first successful write of a run truncates the file, later ones append.
  const char* mode = firstWrite ? "w" : "a+";
  FILE* f = std::fopen("ScrError.txt", mode);
  if (!f) // an installed program's folder is not writable
    f = std::fopen((ProgramFolder(XdgKind::State, true) + "/ScrError.txt").c_str(), mode);
  if (!f)
    return;
  // Cleared only after a file was opened, so a failed attempt does not use up the truncation and
  // leave an old run's lines in place.
  firstWrite = false;
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  std::fprintf(f, "%s %s %u\n", text.c_str(), clock, static_cast<unsigned>(GetTickCount()));
  std::fclose(f);
}

// During demo playback the user's clipboard is left alone.
void LumoAppBase::WriteClipboardText(const std::string& text) {
  if (mPlayingDemoBuffer || !OpenClipboard(mHWnd))
    return;
  EmptyClipboard();
  HGLOBAL narrow = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(narrow), text.c_str(), text.size() + 1);
  GlobalUnlock(narrow);
  // From here the clipboard owns the memory block, so it is not freed here. The same holds for the
  // wide copy.
  SetClipboardData(CF_TEXT, narrow);
  // A length of -1 makes the count include the terminator: "abc" gives 4, so 8 bytes are allocated
  // below.
  int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, nullptr, 0);
  if (n > 0) {
    HGLOBAL wide = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n) * 2);
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, static_cast<LPWSTR>(GlobalLock(wide)), n);
    GlobalUnlock(wide);
    SetClipboardData(CF_UNICODETEXT, wide);
  }
  CloseClipboard();
}

// In playback the clipboard is not read, and text reaches the recorder empty. The recorder is
// called on every path, also when the clipboard could not be opened, so recording and replay make
// the same calls.
std::string LumoAppBase::ReadClipboardText() {
  std::string text;
  if (!mPlayingDemoBuffer && OpenClipboard(mHWnd)) {
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
      if (const char* p = static_cast<const char*>(GlobalLock(h)))
        text = p;
      GlobalUnlock(h);
    }
    CloseClipboard();
  }
  DemoRecorder::Of(this).DemoCaptureString(text);
  return text;
}

bool LumoAppBase::Is3DOn() { return mDDInterface && mDDInterface->Is3D(); }

// Supported means that a tester exists and gave no reason for failure. Is3DRecommended asks in
// addition that it gave no warning.
bool LumoAppBase::Is3DSupported() {
  return mDDInterface && mDDInterface->HasTester() && mDDInterface->TesterFailureReason().empty();
}

bool LumoAppBase::Is3DRecommended() {
  return Is3DSupported() && mDDInterface->TesterWarning().empty();
}

void LumoAppBase::SetAlphaBlendingDisabled(bool disabled) {
  if (disabled == mAlphaDisabled)
    return;
  // The setting is kept even when there is no display interface yet.
  mAlphaDisabled = disabled;
  if (!mDDInterface)
    return;
  mDDInterface->SetAlphaBlendingDisabled(disabled);
  // The screen image is fetched again after the switch, before the widgets are asked to redraw.
  mWidgetManager->mImage = mDDInterface->GetScreenImage();
  mWidgetManager->InvalidateAll();
}

bool LumoAppBase::ReadFileToBuffer(const std::string& path, Buffer& buffer) {
  PakFile* f = PakOpen(path.c_str());
  if (!f)
    return false;
  PakSeek(f, 0, SEEK_END);
  long length = PakTell(f);
  PakSeek(f, 0, SEEK_SET);
  // PakRead takes its length as an int, so larger files are refused before the cast below.
  if (length < 0 || length > 0x7FFFFFFF) {
    PakClose(f);
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  int got = length > 0 ? PakRead(bytes.data(), 1, static_cast<int>(length), f) : 0;
  PakClose(f);
  // The caller's buffer is touched only from here on, so a file that can't be opened or measured
  // leaves its contents intact. An empty file succeeds with an empty buffer, and a short read
  // stores just the bytes that came.
  buffer.Clear();
  buffer.SetData(bytes.data(), got);
  return true;
}

// Does nothing without a display or when the mode already matches. With reinit false only the
// setting changes, and the caller has to see to the display's initialisation.
void LumoAppBase::Set3DOn(bool on, bool reinit) {
  if (!mDDInterface || mDDInterface->Is3D() == on)
    return;
  mUserChanged3DSetting = true;
  mDDInterface->Set3D(on);
  if (!reinit)
    return;
  int r = DisplayInit();
  if (r != 0) {
    if (on) {
      // If 3D fails to start, the same steps are tried once more with 3D off. That call has on
      // false, so its own failure goes to the fatal error below and does not recurse again.
      Set3DOn(false, reinit);
      return;
    }
    ShowFatalError(LookupString("FAILED_INIT_DIRECTDRAW", u"Failed to initialize DirectDraw: ") +
                   StringToWString(AppDisplay::ResultName(r) + " " + mDDInterface->GetErrorText()));
    ExitWithCode(1);
    return;
  }
  // The images are rebuilt for the new display before the manager gets its new screen image and
  // redraws.
  ReinitAllImages();
  mWidgetManager->mImage = mDDInterface->GetScreenImage();
  mWidgetManager->InvalidateAll();
}

void LumoAppBase::ReadResourceManifest() {
  if (!mResourceManager->ParseResourcesFile("properties\\resources.xml"))
    ReportResourceError(true);
}

// The message is shown before the exit. ReadResourceManifest passes true, so a manifest that can't
// be parsed ends the program.
void LumoAppBase::ReportResourceError(bool exit) {
  ShowFatalErrorNarrow(mResourceManager->GetErrorText());
  if (exit)
    ExitWithCode(0);
}

} // namespace Lumo
