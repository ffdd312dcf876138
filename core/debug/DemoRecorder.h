#pragma once
// Demos: a recording of one whole run (every input message that reaches the game,
// the answers of the framework's sources of non-determinism, the random seed) in
// one bit-packed command stream, and its replay update by update. The update count
// of the main loop is the demo's clock. Also the playback keys and the fast-forward.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/debug/HTTPTransfer.h"
#include "platform/win32/WinTypes.h"

namespace Lumo {

class LumoAppBase;
struct CrashDemoStream;

constexpr uint32_t kDemoSignature = 0x42BEEF78;
constexpr int kDemoVersion = 2;

// Codes of class 0 (class 1 has mouse moves, code 0, and buttons, code 1).
enum DemoCommandCode {
  DEMO_MOUSE_POSITION = 0,
  DEMO_ACTIVATE = 1,
  DEMO_SIZE = 2,
  DEMO_KEY_DOWN = 3,
  DEMO_KEY_UP = 4,
  DEMO_KEY_CHAR = 5,
  DEMO_CLOSE = 6,
  DEMO_MOUSE_ENTER = 7,
  DEMO_MOUSE_EXIT = 8,
  DEMO_LOADING_COMPLETE = 9,
  DEMO_REGISTRY_READ = 11,
  DEMO_REGISTRY_WRITE = 12,
  DEMO_HTTP_RESULT = 17,
  DEMO_CAPTURE_BLOCK = 18,
  DEMO_MOUSE_WHEEL = 21,
  DEMO_VIDEO_DATA = 23,
  DEMO_IDLE = 31
};
enum { DEMO_MOUSE_RELATIVE = 0, DEMO_MOUSE_BUTTON = 1 };

struct DemoMarker {
  std::string mName;
  int mUpdateCount = 0;
};

// What a demo file holds, as read from disk.
struct DemoFileContents {
  int mVersion = 0;
  uint32_t mSeed = 0;
  std::string mVersionText;
  std::vector<DemoMarker> mMarkers;
  int mDemoLength = 0;
  std::vector<uint8_t> mStream;
};

// One command of the stream with its payload decoded.
struct DemoCommand {
  int mDelta = 0;
  bool mClass = false; // true: mouse
  int mCode = 0;
  int mA = 0, mB = 0;  // positions, steps, keys, flags, types, ids
  std::string mData;   // registry bytes, captured block, HTTP content
};

// Reads commands off a stream and never past its end: a command that does not fit in
// what is left ends the stream.
class DemoStreamReader {
public:
  explicit DemoStreamReader(Buffer& stream, int64_t bits) : mStream(stream), mBits(bits) {}
  int64_t BitsLeft() const { return mBits - mPos; }
  // No whole command fits in what is left (the last byte's padding included).
  bool AtEnd() const { return BitsLeft() < 10; }
  // The header: false at the end.
  bool ReadHeader(DemoCommand& cmd);
  // The payload of cmd's class and code; false when it runs past the end (the stream
  // is then damaged or out of step with the run).
  bool ReadPayload(DemoCommand& cmd);
  int Bits(int count, bool signExtend = false);
  // Reading starts again at the front of a stream of that many bits.
  void Reset(int64_t bits) {
    mStream.SeekFront();
    mBits = bits;
    mPos = 0;
  }

private:
  bool ReadBytes(int64_t length, std::string& out);
  Buffer& mStream;
  int64_t mBits;
  int64_t mPos = 0;
};

// The demo state of the application object, with the operations other parts call.
class DemoRecorder : public HTTPTransferDemo {
public:
  explicit DemoRecorder(LumoAppBase* app);
  ~DemoRecorder() override;
  DemoRecorder(const DemoRecorder&) = delete;
  DemoRecorder& operator=(const DemoRecorder&) = delete;

  // The recorder of an application object, made on first use; Release writes the
  // demo file when recording and drops the recorder (the application's destructor).
  static DemoRecorder& Of(LumoAppBase* app);
  static void Release(LumoAppBase* app);

  // --- The file -----------------------------------------------------------------
  static bool ParseDemoFile(const std::string& path, const std::string& productVersion,
                            DemoFileContents& out, std::string& error);
  // Loads the application's demo file name: seed (re-seeding the generator),
  // markers, length and stream. False with the error text.
  bool ReadDemoFile(std::string& error);
  // Start-up when playing back: a file that cannot be read is a fatal error box
  // and exit code 0. False when the process is to end.
  bool LoadForPlayback();
  void WriteDemoFile();
  // The crash catcher's form: a filler command stamped with the current count first.
  void WriteDemoFileAfterCrash();
  // The file of a demo: header (seed, version text, markers, length) and stream.
  static bool WriteDemoFileAs(const std::string& path, uint32_t seed, const std::string& versionText,
                              const std::vector<DemoMarker>& markers, int demoLength, const Buffer& stream);
  // A crash while recording. At the fault only the stream is read (plain fields, no
  // locks or allocation: safe in a signal handler); the report process then writes
  // the file from what was read, with the filler command at the fault's count.
  static void ReadStreamAtCrash(CrashDemoStream& out);
  static bool WriteCrashDemo(const std::string& path, uint32_t seed, const std::string& versionText,
                             int updateCount, int pendingUpdate, const std::string& bytes, uint64_t bits);

  // --- The player's data files ----------------------------------------------------
  // Recording: the application's data files (LumoAppBase::GetDemoDataFiles) as they
  // are at the start, one capture each. Playing back: the run gets a data folder of
  // its own ("playback" in the application-data folder), started from the files the
  // demo holds, or for a demo that holds none from copies of the player's; the
  // player's own files are never written by a playback.
  void RecordDataFiles();
  void EnterPlaybackDataFolder();
  // The data files the demo holds at this point of the stream (name to bytes; a
  // file recorded as missing has present false).
  struct DataFile {
    bool present = false;
    std::string bytes;
  };
  std::map<std::string, DataFile> TakeDataFiles();
  static constexpr const char* kPlaybackFolder = "playback";

  // --- The stream ------------------------------------------------------------------
  void WriteDemoDelta();
  bool ReadDemoCommandHeader();
  void ReplayDemoCommands();
  Buffer& GetStream() { return mStream; }
  // Playing back and the stream has ended (exhausted, damaged or out of step).
  bool StreamEnded() const { return mStreamEnded; }

  // --- Recorders ---------------------------------------------------------------------
  // A message taken off the deferred-message queue, mouse points already clamped.
  void RecordQueuedMessage(HWND hwnd, UINT msg, WPARAM wp, int x, int y);
  void RecordMouseInWindow(bool entered);
  void RecordLoadingCompleted();
  void RecordDisplay(bool windowed, int refreshRate);
  void RecordRegistryRead(bool ok, uint32_t type, const void* data, uint32_t size);
  void RecordRegistryWrite(bool ok);

  // --- Synchronous readers (playing back) ------------------------------------------
  bool TakeRegistryRead(bool& found, uint32_t& type, std::string& bytes);
  bool TakeRegistryWrite(bool& result);
  // Right after the main window has been created: the windowed flag and refresh rate.
  void TakeDisplayCommand();

  // --- Captures ------------------------------------------------------------------------
  void DemoCaptureBlock(Buffer& block);
  void DemoCaptureString(std::string& text);
  void DemoCaptureBool(bool& value);

  // --- The main loop's part while playing back ----------------------------------------
  // Whether an update may run now (no command due, loading state as recorded).
  bool PlaybackMayUpdate();
  // The recorded end of loading has been replayed.
  bool LoadingEventReplayed() const { return mLoadingEventReplayed; }
  // The demo's part of the timing step: fast-forward, pause, standing still. True
  // when the timing step is over.
  bool AdvancePlayback(bool allowSleep);

  // --- Playback controls -------------------------------------------------------------------
  // l and j open the application's "Marker List" and "Jump To Time" dialogs.
  void HandlePlaybackKey(char16_t c);
  void ToggleDemoSound();
  void SetJumpTarget(int updateCount) { mJumpTarget = updateCount; }
  int GetJumpTarget() const { return mJumpTarget; }
  bool IsPaused() const { return mPaused; }
  bool IsRunToEnd() const { return mRunToEnd; }
  int GetDemoLength() const { return mDemoLength; }
  const std::vector<DemoMarker>& GetMarkers() const { return mMarkers; }
  std::vector<DemoMarker>& Markers() { return mMarkers; }

  // HTTPTransferDemo.
  bool IsRecording() override;
  bool IsPlayingBack() override;
  void RecordResult(int transferId, int result, const std::string& content) override;
  bool TakeResult(int transferId, int& result, std::string& content) override;

private:
  void WriteHeader(bool mouseClass, int code);
  // The delta to updateCount (with filler commands past 15 updates).
  static void WriteDelta(Buffer& stream, int& pendingUpdate, int updateCount);
  // Playing back: the pending command, when it is class 0 with this code, with its
  // payload; otherwise the stream is out of step and ends. False when there is none.
  bool TakeCommand(int code, DemoCommand& cmd);
  void StopOutOfStep(const char* what);
  void Execute(const DemoCommand& cmd);

  LumoAppBase* mApp;
  Buffer mStream;
  DemoStreamReader mReader;
  int mDemoLength = 0;
  int mLastMouseX = 0, mLastMouseY = 0;
  int mPendingUpdate = 0;
  bool mHeaderNeeded = true;
  DemoCommand mPending;
  bool mStreamEnded = false;
  bool mLoadingEventReplayed = false;
  std::vector<DemoMarker> mMarkers;
  // An HTTP result read while its transfer was not the one asking.
  bool mHttpPayloadRead = false;
  // A captured block read while looking for data files, still pending.
  bool mCapturePayloadRead = false;

  // Playback controls.
  bool mPaused = false;
  int mJumpTarget = 0;
  bool mRunToEnd = false, mDrawOnce = false, mMutedByFastForward = false;
  uint32_t mLastFastForwardDraw = 0;
};

// The captures other parts call, on the application object (gAppBase); nothing
// without one.
void DemoCaptureBlock(Buffer& block);
void DemoCaptureString(std::string& text);
void DemoCaptureBool(bool& value);

} // namespace Lumo
