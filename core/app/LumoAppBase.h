#pragma once
// The framework's application object: start-up and orderly stop, the main window and
// the hidden window, the fixed-step main loop with its loading and cursor threads,
// the deferred-message queue, registry settings, volumes, message boxes, screen modes
// and cursors. Exactly one exists per process (gAppBase).

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Color.h"
#include "core/CriticalSection.h"
#include "core/Rect.h"
#include "core/ResourceManager.h"
#include "graphics/MemoryImage.h"
#include "graphics/SharedImage.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"
#include "widgets/ButtonListener.h"
#include "widgets/DialogListener.h"

namespace Lumo {

class AppDisplay;
class Dialog;
class Buffer;
class Image;
class MusicInterface;
class ResourceManager;
class SoundManager;
class Widget;
class WidgetManager;

// 0 pointer, 1 hand, 2 dragging, 3 text, 4 not allowed, 5 size all, 6 size NE-SW,
// 7 size N-S, 8 size NW-SE, 9 size W-E, 10 wait, 11 none, 12 software image only.
using CursorKind = int;
enum {
  CURSOR_POINTER = 0,
  CURSOR_HAND = 1,
  CURSOR_DRAGGING = 2,
  CURSOR_TEXT = 3,
  CURSOR_CIRCLE_SLASH = 4,
  CURSOR_SIZEALL = 5,
  CURSOR_SIZENESW = 6,
  CURSOR_SIZENS = 7,
  CURSOR_SIZENWSE = 8,
  CURSOR_SIZEWE = 9,
  CURSOR_WAIT = 10,
  CURSOR_NONE = 11,
  CURSOR_CUSTOM = 12,
  NUM_CURSORS = 13
};

// The application owns the set of every memory image (guarded by the display lock)
// and serves the resource manager its images and sounds.
class LumoAppBase : public ButtonListener, public DialogListener, public ImageOwner, public ResourceServices {
public:
  LumoAppBase();
  virtual ~LumoAppBase();
  LumoAppBase(const LumoAppBase&) = delete;
  LumoAppBase& operator=(const LumoAppBase&) = delete;

  // --- Start-up, run, stop ---------------------------------------------------
  virtual void Initialize();
  virtual void Run();
  // Callable from any thread; idempotent. From another thread it only raises a
  // request that the main thread acts on at its next timing step.
  virtual void BeginShutdown();
  // Restores the desktop mode and ends the process with the code. Goes through the
  // exit hook when one is set (tests).
  void ExitWithCode(int code);
  using ExitHook = std::function<void(int)>;
  static void SetExitHook(ExitHook hook);

  bool IsScreensaverMode() const { return mIsScreenSaver; }

  // Crash catcher hooks: silence, hide, stop input and painting; the report's lines.
  virtual void OnCrash();
  virtual std::string GetCrashInfoText();
  virtual void FillCrashReportFields(std::map<std::string, std::string>& /*fields*/) {}
  virtual std::string GetCrashAttachmentPath() { return std::string(); }
  virtual bool OnChangeDirectory(const std::string& /*dir*/) { return false; }

  // Hooks.
  virtual void OnInitStart() {}
  virtual void OnBeforeMainWindow() {}
  virtual void OnInitEnd() {}
  virtual void OnShutdownStart() {}
  virtual void OnRunEnd() {}
  virtual void OnLoadingCompleted() {}
  virtual void LoadingThreadBody() {}
  virtual void OnFocusGained() {}
  virtual void OnFocusLost() {}
  virtual bool OnKeyDownHook(int /*key*/, bool /*ctrl*/, bool /*alt*/) { return false; }
  virtual void OnCloseRequested() {}
  virtual void OnBeforeDisplayInit() {}
  virtual void OnAfterDisplayInit() {}
  // The display's 3D test has just run (its verdict did not come from the cache).
  virtual void OnFresh3DTest() {}

  // Seams of the parts that come later: the command line, single instance, demos,
  // developer keys, the screensaver filter and idle state, the crash catcher.
  // The command line: the process's, split into name and name=value options, each
  // applied; an unknown name is fatal (exit code 0).
  virtual void ReadProcessCommandLine();
  virtual void SplitCommandLine(const std::string& text);
  virtual void ApplyCommandLineOption(const std::string& name, const std::string& value);
  // Single instance: the mutex product + "Mutex"; a second copy wakes the first
  // (OnAlreadyRunning) and ends.
  virtual void CheckSingleInstance();
  virtual void OnAlreadyRunning();
  virtual void OnNotifyMessage(WPARAM wp, LPARAM lp);
  // The numbered demos prefix + N + ".dmo" in the demo folder: the largest N (0 for
  // none); when recording and keep or more exist, the lowest-numbered one is deleted.
  int FindNumberedDemos(const std::string& prefix, int keep, bool recording);
  // The application-data folder when there is one, else the working directory ("").
  std::string GetDemoFolder() const;
  // Names of the player's files in the application-data folder that a demo carries
  // from the start of its recording; a playback starts its own folder from them.
  virtual std::vector<std::string> GetDemoDataFiles() { return {}; }
  // What "-crash" enters: the crash catcher's own entry, as for an unhandled fault.
  static void SetCrashNowHook(std::function<void()> hook);
  // The developer keys (F2 profiler, F3 overlays, F8 statistics and 3D, F10 speed
  // and single steps, F11 screenshot and image dump); true when the key was used up.
  virtual bool HandleDeveloperKey(int key);
  virtual void ShowVideoStats();
  // The playback dialogs (the l and j keys while a demo plays back), modal over the
  // stopped game: IDOK when they set the jump target, IDCANCEL when closed without,
  // -1 when they cannot open.
  virtual int ShowMarkerList();
  virtual int ShowJumpToTime();
  // An entry of the marker list: the name and the time from the marker to the end.
  static std::string MarkerListEntry(const std::string& name, int markerCount, int demoLength, int updateInterval);
  // The jump target of a time typed as "h:m:s", "m:s" or "s" before the demo's end.
  static int JumpTargetForTime(const std::string& text, int demoLength, int updateInterval);
  // Runs a playback dialog until one of its buttons (or Escape) ends it; its result.
  int RunPlaybackDialog(Dialog* dialog, Widget* focus);
  // While a playback dialog is open, live input goes to it: true when used up.
  bool RoutePlaybackDialogInput(UINT msg, WPARAM wp, LPARAM lp);
  // The overlays of the frame draw: brought up to date before the widgets are drawn,
  // drawn on the screen image after them; released with the display.
  void UpdateOverlays();
  void DrawOverlays();
  void ReleaseOverlays();
  virtual void TakeScreenshot();
  virtual void DumpImages();
  // The number the next screenshot in the folder gets: one above the largest of the
  // "image%d.png" files there, 1 when there is none.
  static int NextScreenshotNumber(const std::string& folder);
  // Screensaver mode: run before anything else by the window procedure; true when
  // the message was handled (result set). The first real input closes the program.
  virtual bool ScreensaverMessageFilter(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // Windowed idle state: no input for the system screensaver's timeout less 2 s stops
  // updates, draws and presents until there is input again.
  virtual void CheckScreensaverIdle(DWORD now);
  // The product version in the version resource of the file at path ("" without).
  virtual std::string ReadProductVersion(const std::string& path);
  // Opens a web address in the browser, once while it is pending; the watchdog
  // (CheckUrlWatchdog, on the window timer and on deactivation) decides whether the
  // browser came up.
  virtual bool LaunchUrl(const std::string& url, bool quitAfter);
  virtual void OnUrlLaunched(const std::string& url);
  virtual void OnUrlLaunchFailed(const std::string& url);
  void CheckUrlWatchdog(DWORD now, bool deactivated);
  // A recorded registry read while playing back: false when not playing back.
  virtual bool DemoReadRegistryRead(bool& /*found*/, uint32_t& /*type*/, std::string& /*bytes*/) {
    return false;
  }
  virtual bool DemoReadRegistryWrite(bool& /*result*/) { return false; }
  virtual void DemoRecordRegistryRead(bool, uint32_t, const void*, uint32_t) {}
  virtual void DemoRecordRegistryWrite(bool) {}

  // Factories (tests replace them).
  virtual AppDisplay* MakeDisplay();
  virtual SoundManager* MakeSoundManager(HWND window, bool secondLibrary);
  virtual MusicInterface* MakeMusicInterface(HWND window);

  // --- Main loop ---------------------------------------------------------------
  virtual void RunMainLoop();
  virtual bool RunLoopIteration();
  virtual bool RunLoopStep(bool* updated);
  virtual bool AdvanceTiming(bool allowSleep);
  virtual bool TryUpdate();
  virtual void RunOneUpdate();
  virtual void PartialUpdate(float fraction);
  virtual bool DrawFrame();
  virtual void PresentScreen(Rect* clip);
  void ResetTiming();
  double GetLoadingProgress() const;
  void WaitForLoadingThread();
  void StartLoadingThread();
  void StartCursorThread();
  void DeferWidgetDelete(Widget* widget);
  void RunDeferredDeletes();
  void AddElapsedTime();
  // The main loop's sleep: a frame the cursor thread drew meanwhile wakes it, goes
  // out, and the sleep goes on to its end.
  void LoopSleep(DWORD ms);

  // --- Windows and the deferred-message queue ---------------------------------
  static LRESULT WindowProcThunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual bool HandleQueuedMessage();
  virtual void EnterSystemPopup();
  virtual void LeaveSystemPopup();
  void UpdateFocusState();
  void ClearHeldKeys();
  virtual bool SwallowSysChar(char16_t c);
  virtual bool CanRestore() { return !mIsDisabled; }
  size_t QueuedMessageCount() const { return mDeferredMessages.size(); }

  // --- Registry ------------------------------------------------------------------
  bool WriteRegistryValue(const std::string& name, uint32_t type, const void* data, uint32_t size);
  bool WriteRegistryString(const std::string& name, const std::string& text);
  bool WriteRegistryInt(const std::string& name, int value);
  bool WriteRegistryBool(const std::string& name, bool value);
  bool ReadRegistryValue(const std::string& name, uint32_t* type, void* data, uint32_t* size);
  bool ReadRegistryInt(const std::string& name, int* out);
  bool ReadRegistryBool(const std::string& name, bool* out);
  // A REG_SZ value into text (at most 4096 bytes).
  bool ReadRegistryString(const std::string& name, std::string* out);
  void EraseRegistryValue(const std::string& name);
  virtual void LoadSettings();
  virtual void SaveSettings();
  // Copies a recorded registry answer into the caller's buffer without ever writing
  // past *size: a longer recording fails with *size set to what it needs.
  static bool CopyRecordedRegistryValue(uint32_t recordedType, const std::string& recordedBytes,
                                        uint32_t* type, void* data, uint32_t* size);

  // --- Dialogs -------------------------------------------------------------------------
  // The application owns the open dialogs: dismissed ones go through deferred deletion.
  virtual Dialog* NewDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                            const std::u16string& footer, int buttonMode);
  virtual Dialog* OpenDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                             const std::u16string& footer, int buttonMode);
  virtual Dialog* FindDialog(int id);
  virtual void AttachDialog(Dialog* dialog);
  // Width 0: half the game area, centred, a fifth of the height down.
  virtual void AttachDialogAs(int id, Dialog* dialog);
  virtual void CloseDialog(Dialog* dialog);
  virtual void CloseDialogById(int id);
  virtual bool DismissDialog(int id, bool removeWidget, bool deleteIt);
  virtual int CountDialogs();
  virtual void OnModalDialogOpened() {}
  virtual void OnModalDialogClosed() {}
  // Button 1000 of dialog d reaches the application's buttons as d + 2000, 1001 as d + 3000.
  void DialogButtonPressed(int dialogId, int buttonId) override;
  void DialogButtonClicked(int dialogId, int buttonId) override;

  // --- String table ----------------------------------------------------------------
  std::u16string LookupString(const std::string& id, const std::u16string& dflt);
  std::string LookupStringNarrow(const std::string& id, const std::string& dflt);
  void StoreString(const std::string& id, const std::u16string& text);

  // --- Services ------------------------------------------------------------------
  virtual double GetMusicVolume() { return mMusicVolume; }
  virtual double GetSfxVolume() { return mSfxVolume; }
  virtual void SetMusicVolume(double v);
  virtual void SetSfxVolume(double v);
  virtual bool IsMuted() { return mMuteCount > 0; }
  virtual void Mute(bool automatic);
  virtual void Unmute(bool automatic);
  virtual double GetSystemVolume();
  virtual void SetSystemVolume(double v);
  virtual void PlaySoundById(int id);
  virtual void PlaySoundByIdEx(int id, int pan);
  virtual int ShowMessageBox(const std::u16string& text, const std::u16string& caption, int flags);
  virtual int ShowMessageBoxNarrow(const std::string& text, const std::string& caption, int flags);
  virtual void ShowFatalError(const std::u16string& text);
  virtual void ShowFatalErrorNarrow(const std::string& text);
  virtual void AppendErrorLog(const std::string& text);
  void WriteClipboardText(const std::string& text);
  std::string ReadClipboardText();
  bool Is3DOn() override;
  // The 3D test ran and found no failure (supported), nor a warning (recommended).
  bool Is3DSupported();
  bool Is3DRecommended();
  virtual void Set3DOn(bool on, bool reinit);
  virtual void SetAlphaBlendingDisabled(bool disabled);
  // A whole file through the archive layer; false when it cannot be opened.
  bool ReadFileToBuffer(const std::string& path, Buffer& buffer);
  virtual void ReinitAllImages();
  virtual void DeleteAllImagesNativeData();
  virtual void DeleteAllImagesExtraData();

  // Images.
  CriticalSection& GetImageLock() override;
  void Remove3DData(MemoryImage* image) override;
  // An image's pixels read back from its textures (the renderer's copy).
  bool RecoverBits(MemoryImage* image, uint32_t* bits) override;
  const NativeDisplay* GetNativeDisplay() override;
  DDImage* LoadImageFile(const std::string& path, bool commit) override;
  MemoryImage* DuplicateImageRect(Image* source, const Rect& r);
  MemoryImage* DuplicateImage(Image* source);
  void TintImage(Image* image, const Color& c);
  SharedImageHandle AcquireSharedImage(const std::string& file, const std::string& variant,
                                       bool* isNew) override;
  void ReleaseUnusedSharedImages();
  SoundManager* GetSoundManager() override { return mSoundManager; }
  virtual void ReadResourceManifest();
  virtual void ReportResourceError(bool exit);

  // --- Main window, modes, cursors ---------------------------------------------------
  virtual void CreateMainWindow();
  int DisplayInit();
  virtual void ChangeScreenMode(bool windowed, bool use3D, bool force);
  void SetWindowedMode(bool windowed);
  void ReapplyScreenMode();
  virtual void ApplyCursor();
  void SetCursorKind(CursorKind kind);
  void SetCustomCursorsEnabled(bool on);
  void SetSoftwareCursorImage(int kind, Image* image);
  // Where a window of the given outer size goes in the work area (pure arithmetic).
  static POINT PlaceWindow(const RECT& workArea, int outerWidth, int outerHeight, int preferredX,
                           int preferredY);

  // --- State -------------------------------------------------------------------------
  uint32_t mRandSeed = 0;
  std::string mTitle;
  std::string mCompanyName;
  std::string mProdName = "Product";
  std::u16string mWindowTitle = u"LumoApp";
  std::string mRegKey;
  std::string mProgramDirectory;
  int mPreferredX = -1, mPreferredY = -1;
  int mWidth = 640, mHeight = 480;
  double mMusicVolume = 0.85, mSfxVolume = 0.85;
  double mDemoMusicVolume = 0, mDemoSfxVolume = 0;
  bool mNoSoundNeeded = false;
  bool mWantFMod = false;
  bool mCmdLineParsed = false;
  bool mOnlyAllowOneCopyToRun = true;
  UINT mNotifyGameMessage = 0;
  HANDLE mMutex = nullptr;
  // "-recnum": the oldest numbered demo goes only once this copy is known to be the
  // one that runs (keep count; 0: nothing to do).
  int mPendingRecNumKeep = 0;
  CriticalSection mCritSect;
  WidgetManager* mWidgetManager = nullptr;
  ResourceManager* mResourceManager = nullptr;
  DWORD mPrimaryThreadId = 0;
  std::atomic<bool> mCrashed{false};
  std::atomic<bool> mShutdown{false};
  std::atomic<bool> mExitToTop{false}; // leave-loop
  bool mIsWindowed = true;   // requested
  bool mIsPhysWindowed = true; // now
  bool mForceFullscreen = false, mForceWindowed = false;
  bool mInitialized = false;
  DWORD mTimeLoaded = 0;
  HWND mHWnd = nullptr;
  HWND mInvisHWnd = nullptr;
  bool mIsScreenSaver = false;
  bool mAllowMonitorPowersave = true;
  struct DeferredMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::list<DeferredMessage> mDeferredMessages;
  std::atomic<bool> mSysPopupActive{false};
  bool mFlipAllowed = true, mTabletPC = false;
  AppDisplay* mDDInterface = nullptr;
  bool mAlphaDisabled = false;
  MusicInterface* mMusicInterface = nullptr;
  bool mReadFromRegistry = false; // settings loaded
  std::string mProductVersion;
  Image* mCursorImages[NUM_CURSORS] = {};
  HCURSOR mOverrideCursor = nullptr;
  bool mIsOpeningURL = false, mShutdownOnURLOpen = false;
  std::string mOpeningURL;
  DWORD mOpeningURLTime = 0;
  DWORD mLastTimerTime = 0, mLastBigDelayTime = 0;
  DWORD mLastInputTime = 0, mLastModeChangeTime = 0;
  int mMuteCount = 0, mAutoMuteCount = 0;
  bool mDemoMute = false, mMuteOnLostFocus = true;
  int mUpdateInterval = 10; // ms
  double mUpdateMultiplier = 1.0; // speed
  CursorKind mCursorNum = CURSOR_POINTER;
  SoundManager* mSoundManager = nullptr;
  HCURSOR mHandCursor = nullptr, mDraggingCursor = nullptr;
  std::list<std::pair<int, Widget*>> mDeferredDeletes;
  bool mMouseIn = false, mRunning = false, mActive = false;
  // The last client position of the mouse, for the cursor thread.
  std::atomic<int> mMouseClientX{0}, mMouseClientY{0};
  bool mCloseDuringPopup = false;
  DWORD mLastMonitorPowerTick = 0;
  bool mMinimized = false, mPhysMinimized = false, mIsDisabled = false, mHasFocus = true;
  int mDrawTime = 0;
  std::atomic<int> mDrawCount{0};
  int mSleepCount = 0, mUpdateCount = 0, mUpdateAppDepth = 0, mNonDrawCount = 0;
  int mScreenBltTime = 0, mFPSCount = 0, mFPSTime = 0, mFPSFlipCount = 0, mFPSDirtyCount = 0;
  int mUpdatesChanged = 0, mPresentCount = 0;
  bool mAutoStartLoadingThread = true;
  std::atomic<bool> mLoadingThreadStarted{false};
  std::atomic<bool> mLoadingThreadCompleted{false};
  bool mLoadingCompletionHandled = false;
  std::atomic<bool> mYieldMainThread{false};
  std::atomic<bool> mShutdownRequested{false}; // by another thread
  std::atomic<bool> mCursorThreadRunning{false};
  bool mCustomCursorsEnabled = false;
  std::atomic<bool> mCursorImageChanged{false};
  bool mIsWideWindow = false; // unicode windows
  std::atomic<int> mNumLoadingThreadTasks{0};
  std::atomic<int> mCompletedLoadingThreadTasks{0};
  bool mPlayingDemoBuffer = false, mRecordingDemoBuffer = false;
  bool mDebugKeysEnabled = false;
  bool mShowOverlay = false; // developer overlay on
  int mOverlayKind = 0;      // 0 frames per second, 1 mouse position
  int mOverlayFrames = 0, mOverlayFPS = 0;
  bool mOverlayReset = false;
  Dialog* mPlaybackDialog = nullptr; // the open playback dialog
  bool mCtrlDown = false, mAltDown = false;
  int mSyncRefreshRate = 100;
  bool mSmoothMode = false, mVSyncBroken = false;
  int mVSyncBrokenCount = 0;
  DWORD mVSyncBrokenTestStartTick = 0;
  int mVSyncBrokenTestUpdates = 0;
  bool mWaitForVSync = false, mSoftVSyncWait = true;
  bool mUserChanged3DSetting = false, mAutoEnable3D = false, mTest3D = false;
  int mMinVidMemory3D = 6, mRecommendedVidMemory3D = 14;
  Rect mScreenBounds;
  bool mInProgress = false;
  bool mCloseHandled = false;
  std::string mDemoPrefix = "lumoapp";
  std::string mDemoFileName = "lumoapp.dmo";
  uint32_t mInProgressValue = 0;

  // Timing.
  double mUpdateFTimeAcc = 0; // carried time, ms
  DWORD mLastTime = 0;        // time base
  double mPendingUpdatesAcc = 0;
  int mUpdateAppState = 0; // loop step state 0..3
  int mUpdatesSinceDraw = 0; // named for the forced draw
  bool mHasPendingDraw = true; // updated since draw
  bool mInDraw = false;
  bool mLastDrawWasEmpty = false;
  DWORD mLastDrawTick = 0; // last present time stamp
  std::atomic<uint32_t> mNextDrawTick{0}; // next draw allowed
  int mStepMode = 0; // 0 run, 1 one step, 2 paused
  DWORD mLastIdleCheck = 0;
  // Screensaver filter.
  bool mSaverClosing = false, mSaverCreateSeen = false;
  POINT mSaverMouse{0, 0};
  int mSaverMoves = 0;
  HMODULE mSaverPasswordLib = nullptr;
  FARPROC mSaverVerifyPassword = nullptr;
  // Idle detection.
  bool mSaverActive = true;
  DWORD mIdleLimit = 60000;
  bool mIdleSettingsRead = false;
  DWORD mLastIdleSettingsCheck = 0;
  bool mIdle = false; // screensaver idle state
  bool mDisplayLost = false;
  DWORD mLastRecoverTime = 0;
  DWORD mRunStart = 0;

  std::map<std::string, std::u16string> mStringTable;
  std::map<int, Dialog*> mDialogMap;
  std::list<Dialog*> mDialogList; // in order of attachment
  SharedImageMap mSharedImageMap;

protected:
  // The questions at exit about hardware acceleration (3D switched during the run,
  // a render target that could not be selected).
  void AskHardwareAccelerationQuestions();
  void DoRegisterClasses();
  void MakeBuiltInCursors();
  void DestroyMainWindow();
  LRESULT DefaultProcessing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool OpenRegistryKey(const std::string& name, bool write, HKEY* key, std::string* valueName);
  void LoadingThreadProc();
  void CursorThreadProc();
  bool LoadingThreadRunning() const;

  HMODULE mDDrawDll = nullptr, mDSoundDll = nullptr, mVersionDll = nullptr;
  FARPROC mGetLastInputInfo = nullptr;
  std::mutex mSharedImageLoadMutex; // one shared image is made at a time
  std::thread mLoadingThread;
  std::thread mCursorThread;
  DWORD mCursorKindLastApplied = 0xFFFFFFFF;
};

extern LumoAppBase* gAppBase;

} // namespace Lumo
