// The application object: construction, start-up, the orderly stop, destruction and
// the exit codes.
#include "core/app/LumoAppBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Common.h"
#include "core/PakInterface.h"
#include "core/RandomGenerator.h"
#include "core/ResourceManager.h"
#include "core/app/AppDisplay.h"
#include "core/app/DDInterfaceDisplay.h"
#include "core/debug/CrashCatcher.h"
#include "core/debug/DemoRecorder.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/ImageLib.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/Host.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/WinBase.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

// Set by the constructor and cleared late in the destructor, so code that runs during most of the
// teardown can still reach the application.
LumoAppBase* gAppBase = nullptr;

namespace {
// Empty by default. When set, ExitWithCode calls it instead of ending the process, so callers of
// ExitWithCode must be ready for it to return.
LumoAppBase::ExitHook gExitHook;

// The display's cursor thread drew a frame: the main loop's sleep ends early.
void WakeMainLoop() { GetHost().Wake(); }
} // namespace

void LumoAppBase::SetExitHook(ExitHook hook) { gExitHook = std::move(hook); }

LumoAppBase::LumoAppBase() {
  gAppBase = this;
  SetImageOwner(this);
  RegisterDDrawLibrary(); // the display stand-in's entry points in "ddraw.dll"
  SetDDrawWakeCallback(&WakeMainLoop);
  // Must follow RegisterDDrawLibrary, which supplies this library's entry points. A null handle is
  // not handled yet: Initialize checks this one and mDSoundDll and tells the player.
  mDDrawDll = LoadLibraryA("ddraw.dll");
  mDSoundDll = LoadLibraryA("dsound.dll");
  mVersionDll = LoadLibraryA("version.dll");
  if (HMODULE user32 = LoadLibraryA("user32.dll")) {
    mGetLastInputInfo = GetProcAddress(user32, "GetLastInputInfo");
    FreeLibrary(user32);
  }
  char path[4096];
  if (GetModuleFileNameA(nullptr, path, sizeof path) > 0) {
    std::string p = path;
    mProductVersion = ReadProductVersion(p);
    size_t slash = p.find_last_of("\\/");
    // "C:\Games\Lumo\lumo.exe" gives "C:\Games\Lumo", without a trailing separator. A path with no
    // separator gives an empty directory, which Initialize does not change to.
    mProgramDirectory = slash == std::string::npos ? std::string() : p.substr(0, slash);
  }
  ImageLib::OpenJPEG2000Codec();
  mTimeLoaded = GetTickCount();
  // These are defaults: StoreString overwrites, so a text stored later under the same id takes
  // their place.
  StoreString("DIALOG_BUTTON_OK", u"OK");
  StoreString("DIALOG_BUTTON_CANCEL", u"CANCEL");
  StoreString("UPDATE_CHECK_TITLE", u"Update Check");
  StoreString("UPDATE_CHECK_BODY", u"Checking if there are any updates available for this product ...");
  StoreString("UP_TO_DATE_TITLE", u"Up to Date");
  StoreString("UP_TO_DATE_BODY", u"There are no updates available for this product at this time.");
  StoreString("NEW_VERSION_TITLE", u"New Version");
  StoreString("NEW_VERSION_BODY",
              u"There is an update available for this product.  Would you like to visit the web "
              u"site to download it?");
  mDemoPrefix = "lumoapp";
  mDemoFileName = mDemoPrefix + ".dmo";
  mWidgetManager = new WidgetManager(this);
  mResourceManager = new ResourceManager(this, this);
  if (GetSystemMetrics(SM_TABLETPC) != 0) {
    mTabletPC = true;
    mFlipAllowed = false;
  }
  // Where crash reports may be sent; none unless the setting names a server.
  std::string server = GetHost().Setting("LUMO_CRASH_REPORT_SERVER");
  if (!server.empty())
    CrashCatcher::SetReportServerAddress(server);
  CrashCatcher::SetApplication(this);
  CrashCatcher::UpdateApplicationSnapshot();
}

// The order matters. The stop and the questions come first, while the display still exists; then
// the threads are joined, so that nothing below is deleted under a running one; then dialogs,
// managers, images, display, sound and windows go, and the libraries are freed at the end.
LumoAppBase::~LumoAppBase() {
  BeginShutdown();
  AskHardwareAccelerationQuestions();
  // Wait for the loading thread before anything it may use goes away.
  WaitForLoadingThread();
  if (mLoadingThread.joinable())
    mLoadingThread.join();
  if (mCursorThread.joinable())
    mCursorThread.join();
  RunDeferredDeletes();
  for (auto& [id, dialog] : mDialogMap) {
    // Taken out of the widget manager before the delete, so the manager does not keep a pointer to
    // a dead dialog.
    mWidgetManager->RemoveWidget(dialog);
    delete dialog;
  }
  mDialogMap.clear();
  mDialogList.clear();
  if (mInvisHWnd) {
    // The back pointer is cleared first, because DestroyWindow itself sends messages and these
    // must not find an object that is being destroyed.
    SetWindowLongPtrW(mInvisHWnd, GWLP_USERDATA, 0);
    DestroyWindow(mInvisHWnd);
    mInvisHWnd = nullptr;
  }
  delete mWidgetManager;
  mWidgetManager = nullptr;
  delete mResourceManager;
  mResourceManager = nullptr;
  {
    ScopedLock lock(GetImageLock());
    for (auto& [key, record] : mSharedImageMap)
      delete record.mImage;
    mSharedImageMap.clear();
  }
  ReleaseOverlays(); // their images are the display's
  delete mDDInterface;
  mDDInterface = nullptr;
  delete mMusicInterface;
  mMusicInterface = nullptr;
  delete mSoundManager;
  mSoundManager = nullptr;
  DestroyMainWindow();
  if (mHandCursor)
    DestroyCursor(mHandCursor);
  if (mDraggingCursor)
    DestroyCursor(mDraggingCursor);
  mHandCursor = mDraggingCursor = nullptr;
  SetDDrawWakeCallback(nullptr);
  // A registration that belongs to another application object is left alone.
  if (CrashCatcher::GetApplication() == this)
    CrashCatcher::SetApplication(nullptr);
  gAppBase = nullptr;
  SetImageOwner(nullptr);
  DemoRecorder::Release(this); // writes the demo file when recording
  if (mDDrawDll)
    FreeLibrary(mDDrawDll);
  if (mDSoundDll)
    FreeLibrary(mDSoundDll);
  if (mMutex)
    CloseHandle(mMutex);
  mMutex = nullptr;
  if (mVersionDll)
    FreeLibrary(mVersionDll);
}

// Settles the stored "Is3D" value after the session. It needs the display, so the destructor calls
// it before mDDInterface is deleted.
void LumoAppBase::AskHardwareAccelerationQuestions() {
  if (!mDDInterface)
    return;
  const std::u16string caption =
      StringToWString(mTitle) + u" " + LookupString("HARDWARE_ACCEL_CONFIRMATION", u"Hardware Acceleration Confirmation");
  // 3D switched on or off during this run.
  if (mUserChanged3DSetting) {
    bool stored = false;
    // Only whether a value can be read counts; its content is not looked at. With a stored value
    // or a recommendation the current state is written without asking. With neither, the player is
    // asked if 3D is now on, and nothing is written if it is off.
    if (ReadRegistryBool("Is3D", &stored) || Is3DRecommended()) {
      WriteRegistryBool("Is3D", mDDInterface->Is3D());
    } else if (mDDInterface->Is3D()) {
      std::u16string text = LookupString(
          "HARDWARE_ACCEL_SWITCHED_ON",
          u"Hardware Acceleration was switched on during this session.\r\nIf this resulted in "
          u"slower performance, it should be switched off.\r\nWould you like to keep Hardware "
          u"Acceleration switched on?");
      bool yes = MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
      mDDInterface->Set3D(yes);
      if (yes)
        WriteRegistryBool("Is3D", true);
      // Leaves the whole method, so a player who has just answered is not asked the second
      // question too.
      return;
    }
  }
  // The renderer could not select its render target the last time it tried.
  if (gD3DRenderTargetFailed && !mIsScreenSaver) {
    std::u16string text = LookupString(
        "HARDWARE_ACCEL_NOT_WORKING",
        u"Hardware Acceleration may not have been working correctly during this session.\r\nIf you "
        u"noticed graphics problems, you may want to turn off Hardware Acceleration.\r\nWould you like "
        u"to keep Hardware Acceleration switched on?");
    // Any result but Yes, including the 0 of a box that could not be shown, stores 3D as off. Yes
    // leaves the stored value as it is.
    if (MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
      WriteRegistryBool("Is3D", false);
  }
}

// Ends the process, unless an exit hook is set. The display mode is restored first, because
// neither way out below is sure to run this object's destructor.
void LumoAppBase::ExitWithCode(int code) {
  if (mDDInterface && !mIsPhysWindowed)
    mDDInterface->RestoreDisplayMode();
  if (gExitHook) {
    gExitHook(code);
    return;
  }
  // Static objects must not be torn down under a running worker thread: then the
  // process ends without running destructors.
  bool workers = LoadingThreadRunning() || mCursorThreadRunning.load();
  // Raised only after the workers were checked, so a thread that is about to end on this flag
  // still counts as running.
  mShutdown.store(true);
  // Done by hand because std::_Exit need not write out buffered streams.
  std::fflush(nullptr);
  if (workers)
    std::_Exit(code);
  std::exit(code);
}

AppDisplay* LumoAppBase::MakeDisplay() { return new DDInterfaceDisplay(this); }

SoundManager* LumoAppBase::MakeSoundManager(HWND window, bool secondLibrary) {
  return new DSoundManager(window, secondLibrary);
}

// mNoSoundNeeded wins over mWantFMod, and BASS is the default. The caller owns the result; the
// destructor deletes the one kept in mMusicInterface.
MusicInterface* LumoAppBase::MakeMusicInterface(HWND window) {
  if (mNoSoundNeeded)
    return new MusicInterface();
  if (mWantFMod)
    return new FModMusicInterface();
  return new BassMusicInterface(window);
}

// Call it on the thread that is to be the main one: its id is recorded here and BeginShutdown
// compares against it. Later steps build on earlier ones, such as the data folder before the demo
// is loaded and the windows before the sound that takes their handles. On an early return
// mInitialized is not set.
void LumoAppBase::Initialize() {
  mPrimaryThreadId = GetCurrentThreadId();
  CrashCatcher::UpdateApplicationSnapshot(); // with the subclass's names and the main thread
  if (mShutdown)
    return;
  if (!mDDrawDll || !mDSoundDll) {
    // The address is a setting; here the display and sound libraries come from SDL.
    std::string url = GetHost().Setting("LUMO_DIRECTX_URL");
    if (url.empty())
      url = "https://www.libsdl.org/";
    std::u16string text = LookupString(
        "APP_REQUIRES_DIRECTX", u"This application requires DirectX to run.  You can get DirectX at " + StringToWString(url));
    std::u16string caption = LookupString("YOU_NEED_DIRECTX", u"You need DirectX");
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    // With an exit hook this call returns, so the return below is what stops the start-up.
    ExitWithCode(0);
    return;
  }
  OnInitStart();
  LoadSettings();

  if (IsVistaOrLater()) {
    SHGetFolderPathAFunc getFolder = nullptr;
    HMODULE lib = LoadLibraryA("shell32.dll");
    if (lib)
      getFolder = reinterpret_cast<SHGetFolderPathAFunc>(GetProcAddress(lib, "SHGetFolderPathA"));
    // shfolder.dll is the fallback when shell32.dll is missing or lacks the function. From here on
    // lib is the library getFolder points into, so it must stay loaded until the call below is
    // done.
    if (!getFolder) {
      if (lib)
        FreeLibrary(lib);
      lib = LoadLibraryA("shfolder.dll");
      if (lib)
        getFolder = reinterpret_cast<SHGetFolderPathAFunc>(GetProcAddress(lib, "SHGetFolderPathA"));
    }
    char path[MAX_PATH];
    if (getFolder && getFolder(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) {
      std::string folder = path;
      // Stripped so that just one separator follows the base folder: "C:\ProgramData\" with
      // company "Co" and product "Game" becomes "C:\ProgramData\Co\Game\".
      while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
      SetAppDataFolder(folder + "\\" + mCompanyName + "\\" + mProdName + "\\");
      // A relative demo name lives in the application-data folder; "/x" and "c:\x"
      // are absolute.
      const std::string& d = mDemoFileName;
      // The size tests guard d[1] and d[2] against short names. The default "lumoapp.dmo" matches
      // none of the three forms and so gets the folder in front.
      bool absolute = d.size() >= 2 && (d[1] == ':' || (d.size() >= 3 && d[2] == '\\') || d[0] == '/');
      if (!absolute)
        mDemoFileName = GetAppDataFolder() + mDemoFileName;
    }
    if (lib)
      FreeLibrary(lib);
  }

  if (!mCmdLineParsed)
    ReadProcessCommandLine();
  if (mIsScreenSaver)
    mOnlyAllowOneCopyToRun = false;

  // OnChangeDirectory has the first say: if it returns true, the directory is not changed here.
  // This has to precede AddPakFile below, which is given a relative name.
  if (!OnChangeDirectory(mProgramDirectory) && !mProgramDirectory.empty())
    SetCurrentDirectoryA(mProgramDirectory.c_str());

  {
    PakInterface* pak = GetPakInterface();
    if (!pak) {
      static PakInterface sPak;
      // Static, so it outlives this call. The interface is asked for again in case constructing
      // sPak registered one; otherwise sPak is used directly.
      pak = GetPakInterface() ? GetPakInterface() : &sPak;
    }
    pak->AddPakFile("main.pak"); // missing: loose files are read instead
  }

  // Windows gives the same number for the same string in every process, so two running copies of
  // one product agree on this message.
  mNotifyGameMessage = RegisterWindowMessageW((u"Notify" + StringToWString(mProdName)).c_str());
  CheckSingleInstance();

  mRandSeed = GetTickCount();
  SRand(mRandSeed);
  // A demo that fails to load ends the start-up here, before any window or sound object is made.
  if (mPlayingDemoBuffer && !DemoRecorder::Of(this).LoadForPlayback())
    return;
  // The player's data: recorded as it is now, and never changed by a playback.
  if (mRecordingDemoBuffer)
    DemoRecorder::Of(this).RecordDataFiles();
  if (mPlayingDemoBuffer)
    DemoRecorder::Of(this).EnterPlaybackDataFolder();
  std::srand(GetTickCount());

  DoRegisterClasses();
  MakeBuiltInCursors();
  OnBeforeMainWindow();

  mWidgetManager->Resize(Rect(0, 0, mWidth, mHeight), Rect(0, 0, mWidth, mHeight));
  // One side reaching the limit is enough: with a usable screen area of 1280 x 720, a 1280 x 600
  // game starts full screen.
  if (mIsWindowed && (mWidth >= GetSystemMetrics(SM_CXFULLSCREEN) || mHeight >= GetSystemMetrics(SM_CYFULLSCREEN))) {
    mIsWindowed = false;
    mForceFullscreen = true;
  }
  CreateMainWindow();
  if (mShutdown)
    return;
  if (mPlayingDemoBuffer)
    DemoRecorder::Of(this).TakeDisplayCommand();

  // A sound manager that is already there is kept, and its volume is not touched.
  if (!mSoundManager) {
    mSoundManager = MakeSoundManager(mNoSoundNeeded ? nullptr : mHWnd, mWantFMod);
    SetSfxVolume(mSfxVolume);
  }
  mMusicInterface = MakeMusicInterface(mInvisHWnd);
  SetMusicVolume(mMusicVolume);
  if (mIsScreenSaver)
    SetCursorKind(CURSOR_NONE);
  OnInitEnd();
  // Set only after OnInitEnd has returned, so that hook still runs with the start-up marked as
  // unfinished.
  mInitialized = true;
  CrashCatcher::UpdateApplicationSnapshot();
}

void LumoAppBase::DoRegisterClasses() {
  mIsWideWindow = !IsWin9x();
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &LumoAppBase::WindowProcThunk;
  wc.hIcon = LoadIconW(nullptr, u"IDI_MAIN_ICON");
  wc.lpszClassName = u"MainWindow";
  RegisterClassW(&wc);
  // The structure is reused with only the name changed, so messages of both window classes arrive
  // at WindowProcThunk.
  wc.lpszClassName = u"InvisWindow";
  RegisterClassW(&wc);
  mInvisHWnd = CreateWindowExW(0, u"InvisWindow", mWindowTitle.c_str(), 0, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, nullptr);
  // The user data can be stored only once the window exists, so messages sent while it is being
  // created find zero there.
  if (mInvisHWnd)
    SetWindowLongPtrW(mInvisHWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The orderly stop, run on the main thread. A call from another thread only leaves a request in
// mShutdownRequested. While mPrimaryThreadId is still 0, before Initialize, the calling thread
// does the work itself.
void LumoAppBase::BeginShutdown() {
  if (mPrimaryThreadId != 0 && GetCurrentThreadId() != mPrimaryThreadId) {
    mShutdownRequested.store(true);
    return;
  }
  // exchange returns the old value: the first caller gets false and goes on, later ones get true
  // and leave. The destructor can therefore call this after an earlier stop.
  if (mShutdown.exchange(true))
    return;
  mExitToTop = true;
  OnShutdownStart();
  // These volumes must be back before SaveSettings below, or the ones used during playback would
  // be stored.
  if (mPlayingDemoBuffer) {
    SetMusicVolume(mDemoMusicVolume);
    SetSfxVolume(mDemoSfxVolume);
  }
  // The cursor thread ends on the shutdown flag.
  if (mCursorThread.joinable())
    mCursorThread.join();
  if (mMusicInterface)
    mMusicInterface->StopAllMusic();
  if (mDDInterface && !mIsPhysWindowed && mDDInterface->HasDirectDraw())
    mDDInterface->RestoreDisplayMode();
  if (mHWnd)
    ShowWindow(mHWnd, SW_HIDE);
  if (mDDInterface && !mIsPhysWindowed)
    mDDInterface->RestoreDisplayMode();
  // Settings that were never read are not written, since that would replace the stored ones with
  // defaults.
  if (mReadFromRegistry)
    SaveSettings();
  ImageLib::CloseJPEG2000Codec();
}

// The acquire load, paired with a release store in the loading thread, makes that thread's results
// visible to whoever sees it completed.
bool LumoAppBase::LoadingThreadRunning() const {
  return mLoadingThreadStarted.load() && !mLoadingThreadCompleted.load(std::memory_order_acquire);
}

void LumoAppBase::OnCrash() {
  SetMusicVolume(0);
  if (mHWnd)
    ShowWindow(mHWnd, SW_HIDE);
  mCrashed = true;
  ApplyCursor();
}

std::string LumoAppBase::GetCrashInfoText() {
  // Unsigned subtraction stays right across one wrap of the millisecond counter. 3725000 ms gives
  // 3725 seconds, printed below as 01:02:05.
  DWORD seconds = (GetTickCount() - mTimeLoaded) / 1000;
  std::string text = "Product: " + mProdName + "\r\n";
  text += "Version: " + mProductVersion + "\r\n";
  text += StrFormat("Time Loaded: %02d:%02d:%02d\r\n", static_cast<int>(seconds / 3600),
                    static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  text += std::string("Fullscreen: ") + (mIsWindowed ? "No" : "Yes") + "\r\n";
  text += StrFormat("Primary ThreadId: %X\r\n", static_cast<unsigned>(mPrimaryThreadId));
  return text;
}

// --- String table -------------------------------------------------------------------

std::u16string LumoAppBase::LookupString(const std::string& id, const std::u16string& dflt) {
  auto it = mStringTable.find(id);
  return it == mStringTable.end() ? dflt : it->second;
}

std::string LumoAppBase::LookupStringNarrow(const std::string& id, const std::string& dflt) {
  // Uses find because operator[] would add an empty entry, and later lookups would return that
  // instead of their default. An entry stored as empty text is returned as it is.
  auto it = mStringTable.find(id);
  return it == mStringTable.end() ? dflt : WStringToString(it->second);
}

// Replaces any text already stored under the id.
void LumoAppBase::StoreString(const std::string& id, const std::u16string& text) { mStringTable[id] = text; }

} // namespace Lumo
