/*
 * Records a run's input and outside results as a stream of bits and plays them back at the same
 * update counts. A command is a header (updates since the previous command, class, code) and a
 * payload. While recording, the Record methods append to mStream. While playing, mPending holds
 * one command read ahead and mPendingUpdate the update it is due at: ReplayDemoCommands executes
 * input, while code that needs a recorded result takes it at the point where it was recorded. Both
 * sides must therefore ask in the same order, or playback stops. Releasing a recorder writes the
 * file.
 */
#include "core/debug/DemoRecorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/RandomGenerator.h"
#include "core/app/LumoAppBase.h"
#include "platform/crash/CrashSignals.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// The recorder whose stream a crash takes (the latest one made).
std::atomic<DemoRecorder*> gStreamRecorder{nullptr};

// Owns the recorders, keyed by application object; the function-local static is built at first
// use.
std::map<const LumoAppBase*, std::unique_ptr<DemoRecorder>>& Recorders() {
  static std::map<const LumoAppBase*, std::unique_ptr<DemoRecorder>> sRecorders;
  return sRecorders;
}

// Bounds-checked little-endian reads over the marker block.
struct ByteCursor {
  const std::vector<uint8_t>& bytes;
  // Never past bytes.size(): a failed read moves it exactly to the end, so the unsigned
  // subtractions below cannot wrap and later reads fail too.
  size_t pos = 0;
  // Stays false after the first failure, so a caller can read several fields and test it once.
  bool ok = true;
  bool AtEnd() const { return pos >= bytes.size(); }
  int32_t Long() {
    if (bytes.size() - pos < 4) {
      ok = false;
      pos = bytes.size();
      return 0;
    }
    uint32_t v = 0;
    // Lowest byte first: 2C 01 00 00 gives 0x12C, which is 300.
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(bytes[pos++]) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::string String() {
    if (bytes.size() - pos < 2) {
      ok = false;
      pos = bytes.size();
      return std::string();
    }
    // The length is a signed 16-bit number: 05 00 is 5, while FF FF is -1 and, like 0, gives an
    // empty string without clearing ok.
    int length = static_cast<int16_t>(static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8)));
    pos += 2;
    if (length <= 0)
      return std::string();
    if (bytes.size() - pos < static_cast<size_t>(length)) {
      ok = false;
      pos = bytes.size();
      return std::string();
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + pos), static_cast<size_t>(length));
    pos += static_cast<size_t>(length);
    return s;
  }
};

// A short read is a failure, the end of the file included; asking for zero bytes succeeds without
// touching the file.
bool ReadExact(FILE* f, void* data, size_t n) { return n == 0 || std::fread(data, 1, n, f) == n; }

uint32_t LittleEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

bool Read32(FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (!ReadExact(f, b, 4))
    return false;
  v = LittleEndian32(b);
  return true;
}

// Click counts of the button messages (down) and their releases (up).
bool ButtonOf(UINT msg, bool& down, int& count) {
  // Left counts are positive, right ones negative, and 3 is the middle button. All of them fit the
  // three signed bits of the recorded command, which hold -4 to 3.
  switch (msg) {
  case WM_LBUTTONDOWN: down = true; count = 1; return true;
  case WM_LBUTTONDBLCLK: down = true; count = 2; return true;
  case WM_MBUTTONDOWN: down = true; count = 3; return true;
  case WM_RBUTTONDOWN: down = true; count = -1; return true;
  case WM_RBUTTONDBLCLK: down = true; count = -2; return true;
  case WM_LBUTTONUP: down = false; count = 1; return true;
  case WM_MBUTTONUP: down = false; count = 3; return true;
  case WM_RBUTTONUP: down = false; count = -1; return true;
  default: return false;
  }
}

} // namespace

// --- Reading the stream --------------------------------------------------------------

int DemoStreamReader::Bits(int count, bool signExtend) {
  int v = mStream.ReadNumBits(count, signExtend);
  // Counted beside the buffer's own position and held at mBits, so it never passes the end of the
  // stream.
  mPos = std::min(mPos + count, mBits);
  return v;
}

bool DemoStreamReader::ReadHeader(DemoCommand& cmd) {
  if (AtEnd())
    return false;
  // Clears what the previous command left, its mData included.
  cmd = DemoCommand();
  cmd.mDelta = Bits(4);
  cmd.mClass = Bits(1) != 0;
  // A header takes 6 bits in the mouse class (4 + 1 + 1) and 10 otherwise (4 + 1 + 5). The payload
  // stays unread until ReadPayload.
  cmd.mCode = Bits(cmd.mClass ? 1 : 5);
  return true;
}

bool DemoStreamReader::ReadBytes(int64_t length, std::string& out) {
  out.clear();
  // Checked before the resize, so a damaged length fails here instead of asking for the memory;
  // 100 bytes need 800 bits left.
  if (length < 0 || length * 8 > BitsLeft())
    return false;
  out.resize(static_cast<size_t>(length));
  for (auto& c : out)
    c = static_cast<char>(Bits(8));
  return true;
}

// Fills mA, mB and mData by class and code, in the widths the Record methods write; the two sides
// have to be changed together. Bits are checked before they are read, and false means the command
// is cut off, on which the callers end the playback.
bool DemoStreamReader::ReadPayload(DemoCommand& cmd) {
  auto need = [&](int64_t bits) { return BitsLeft() >= bits; };
  if (cmd.mClass) {
    if (cmd.mCode == DEMO_MOUSE_RELATIVE) {
      if (!need(12))
        return false;
      // Read with the sign: six bits hold -32 to 31.
      cmd.mA = Bits(6, true);
      cmd.mB = Bits(6, true);
    } else {
      if (!need(4))
        return false;
      cmd.mA = Bits(1);
      cmd.mB = Bits(3, true);
    }
    return true;
  }
  switch (cmd.mCode) {
  case DEMO_MOUSE_POSITION:
    if (!need(24))
      return false;
    cmd.mA = Bits(12);
    cmd.mB = Bits(12);
    return true;
  case DEMO_ACTIVATE:
  case DEMO_REGISTRY_WRITE:
    if (!need(1))
      return false;
    cmd.mA = Bits(1);
    return true;
  case DEMO_SIZE:
  case DEMO_KEY_DOWN:
  case DEMO_KEY_UP:
    if (!need(8))
      return false;
    cmd.mA = Bits(8);
    return true;
  case DEMO_MOUSE_WHEEL:
    if (!need(8))
      return false;
    cmd.mA = Bits(8, true);
    return true;
  case DEMO_KEY_CHAR: {
    if (!need(1))
      return false;
    // The first bit chooses between a 16-bit and an 8-bit character; RecordQueuedMessage writes
    // the 16-bit form.
    int wide = Bits(1);
    if (!need(wide ? 16 : 8))
      return false;
    cmd.mA = Bits(wide ? 16 : 8);
    return true;
  }
  case DEMO_VIDEO_DATA:
    if (!need(16))
      return false;
    cmd.mA = Bits(8);
    cmd.mB = Bits(8);
    return true;
  case DEMO_REGISTRY_READ:
    if (!need(1))
      return false;
    cmd.mA = Bits(1);
    if (cmd.mA) {
      if (!need(64))
        return false;
      cmd.mB = Bits(32); // value type
      // The cast keeps a length with the top bit set positive, and in 64 bits the multiplication
      // by 8 in ReadBytes cannot overflow.
      int64_t length = static_cast<uint32_t>(Bits(32));
      return ReadBytes(length, cmd.mData);
    }
    return true;
  case DEMO_HTTP_RESULT: {
    // 32 bits of id, 8 of result and 16 of content length; ReadBytes checks the content itself
    // once its length is known.
    if (!need(56))
      return false;
    cmd.mA = Bits(32); // transfer id
    cmd.mB = Bits(8);  // result code
    int length = static_cast<int16_t>(Bits(16));
    return ReadBytes(std::max(length, 0), cmd.mData);
  }
  case DEMO_CAPTURE_BLOCK: {
    if (!need(32))
      return false;
    int64_t length = static_cast<uint32_t>(Bits(32));
    return ReadBytes(length, cmd.mData);
  }
  // DEMO_IDLE and DEMO_CLOSE, for example, consist of their header alone.
  default: return true; // no payload
  }
}

// --- The recorder of the application object ------------------------------------------

DemoRecorder::DemoRecorder(LumoAppBase* app) : mApp(app), mReader(mStream, 0) { gStreamRecorder.store(this); }

// Clears the crash pointer only if it still names this recorder; one made later keeps its place.
// The exchange needs a local copy because it overwrites its expected value when it fails.
DemoRecorder::~DemoRecorder() {
  DemoRecorder* self = this;
  gStreamRecorder.compare_exchange_strong(self, nullptr);
}

// Finds the application's recorder or makes it at the first call, and then also hands it to the
// HTTP transfers. The reference is valid until Release for the same application.
DemoRecorder& DemoRecorder::Of(LumoAppBase* app) {
  auto& all = Recorders();
  auto it = all.find(app);
  if (it == all.end()) {
    it = all.emplace(app, std::make_unique<DemoRecorder>(app)).first;
    SetHTTPTransferDemo(it->second.get());
  }
  return *it->second;
}

// Ends the application's recorder, writing the file first if the run was recorded. Without a
// recorder and without recording there is nothing to do.
void DemoRecorder::Release(LumoAppBase* app) {
  auto& all = Recorders();
  auto it = all.find(app);
  if (it == all.end()) {
    if (!app->mRecordingDemoBuffer)
      return;
    it = all.emplace(app, std::make_unique<DemoRecorder>(app)).first; // a run with no input
  }
  it->second->WriteDemoFile();
  // Before the erase, which destroys the recorder the transfers were given.
  SetHTTPTransferDemo(nullptr);
  all.erase(it);
}

bool DemoRecorder::IsRecording() { return mApp->mRecordingDemoBuffer; }
bool DemoRecorder::IsPlayingBack() { return mApp->mPlayingDemoBuffer; }

// --- The file ---------------------------------------------------------------------------

bool DemoRecorder::ParseDemoFile(const std::string& path, const std::string& productVersion,
                                 DemoFileContents& out, std::string& error) {
  out = DemoFileContents();
  FILE* f = OpenFileNoCase(path, "rb");
  if (!f) {
    error = "Demo file not found: " + path;
    return false;
  }
  // The failures after the open leave through here, so that the file is closed.
  auto fail = [&](const std::string& text) {
    std::fclose(f);
    error = text;
    return false;
  };
  const std::string invalid = "Invalid demo file.";
  // The order in the file: signature, version, seed, a 16-bit length and the version text, from
  // version 2 on the marker block with its length, the demo's length in updates, and the stream as
  // all the rest.
  uint32_t signature = 0, version = 0, seed = 0;
  if (!Read32(f, signature) || signature != kDemoSignature)
    return fail(invalid);
  if (!Read32(f, version) || !Read32(f, seed))
    return fail(invalid);
  out.mVersion = static_cast<int32_t>(version);
  out.mSeed = seed;
  uint8_t n16[2];
  if (!ReadExact(f, n16, 2))
    return fail(invalid);
  // Limited to the size of text. Near the end of the file fread may give less, and only the
  // characters read are compared.
  size_t n = std::min<size_t>(static_cast<size_t>(n16[0] | (n16[1] << 8)), 255);
  char text[255];
  size_t got = std::fread(text, 1, n, f);
  out.mVersionText.assign(text, got);
  if (out.mVersionText != productVersion)
    return fail("This demo file appears to be for '" + out.mVersionText + "'");

  // Seeks to the end and back to learn how many bytes follow the version text; the lengths below
  // are held against that number.
  long long here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0)
    return fail(invalid);
  long long rest = ftello(f) - here;
  if (fseeko(f, here, SEEK_SET) != 0)
    return fail(invalid);

  if (out.mVersion >= 2) {
    uint32_t mu = 0;
    if (!Read32(f, mu))
      return fail(invalid);
    // With rest at 100, a block of at most 95 bytes passes. One of 20 leaves 76 bytes after it and
    // 72 after the demo length, and those 72 are the stream.
    int32_t m = static_cast<int32_t>(mu);
    // A negative length would pass the signed comparison and read backwards.
    if (m < 0 || m >= rest - 4)
      return fail(invalid);
    // An empty block holds no markers at all, not even their count.
    if (m > 0) {
      std::vector<uint8_t> block(static_cast<size_t>(m));
      if (!ReadExact(f, block.data(), block.size()))
        return fail(invalid);
      ByteCursor c{block};
      int32_t count = c.Long();
      int32_t read = 0;
      while (c.ok && read < count && !c.AtEnd()) {
        DemoMarker marker;
        marker.mName = c.String();
        marker.mUpdateCount = c.Long();
        if (!c.ok)
          break; // a marker cut off by the end of the block is not one
        out.mMarkers.push_back(std::move(marker));
        ++read;
      }
      // The stated count must match the markers read, so a negative count fails as well. Bytes
      // after the last marker are ignored.
      if (!c.ok || read != count)
        return fail(invalid);
    }
    rest -= 4 + m;
  }
  uint32_t length = 0;
  // The length counts updates; one past INT32_MAX would read as negative.
  if (!Read32(f, length) || length > static_cast<uint32_t>(INT32_MAX))
    return fail(invalid);
  out.mDemoLength = static_cast<int32_t>(length);
  rest -= 4;
  // A demo without a single byte of stream is refused.
  if (rest <= 0)
    return fail(invalid);
  out.mStream.resize(static_cast<size_t>(rest));
  if (!ReadExact(f, out.mStream.data(), out.mStream.size()))
    return fail(invalid);
  std::fclose(f);
  return true;
}

// Parses into a local, so a bad file leaves the recorder as it was and only sets error. On success
// the stream goes into mStream, from which mReader takes its bits.
bool DemoRecorder::ReadDemoFile(std::string& error) {
  DemoFileContents contents;
  bool ok = ParseDemoFile(mApp->mDemoFileName, mApp->mProductVersion, contents, error);
  if (!ok)
    return false;
  mApp->mRandSeed = contents.mSeed;
  // The replay repeats the recorded run only if the random numbers repeat too, so the generator
  // starts again from the recorded seed.
  SRand(contents.mSeed);
  mMarkers = std::move(contents.mMarkers);
  mDemoLength = contents.mDemoLength;
  mStream.Clear();
  mStream.SetData(contents.mStream.data(), static_cast<int>(contents.mStream.size()));
  mReader.Reset(static_cast<int64_t>(contents.mStream.size()) * 8);
  // No header has been read yet, and the first command's delta counts from update 0.
  mPendingUpdate = 0;
  mHeaderNeeded = true;
  mStreamEnded = false;
  return true;
}

// On failure the playback flag is cleared before the error is shown, so the playback methods that
// test it do nothing from then on; then the application is told to exit.
bool DemoRecorder::LoadForPlayback() {
  std::string error;
  if (ReadDemoFile(error))
    return true;
  mApp->mPlayingDemoBuffer = false;
  mApp->ShowFatalErrorNarrow(error);
  mApp->ExitWithCode(0);
  return false;
}

// Writes the whole recording from memory in one go, with the update count of this moment as the
// demo's length.
void DemoRecorder::WriteDemoFile() {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteDemoFileAs(mApp->mDemoFileName, mApp->mRandSeed, mApp->mProductVersion, mMarkers, mApp->mUpdateCount,
                  mStream);
}

bool DemoRecorder::WriteDemoFileAs(const std::string& path, uint32_t seed, const std::string& versionText,
                                   const std::vector<DemoMarker>& markerList, int demoLength, const Buffer& stream) {
  FILE* f = OpenFileNoCase(path, "w+b");
  if (!f) {
    OutputDebugStringA(("Demo file could not be written: " + path + "\r\n").c_str());
    return false;
  }
  Buffer head;
  head.WriteLong(static_cast<int32_t>(kDemoSignature));
  head.WriteLong(kDemoVersion);
  head.WriteLong(static_cast<int32_t>(seed));
  head.WriteShort(static_cast<int16_t>(static_cast<uint16_t>(versionText.size())));
  head.WriteBytes(reinterpret_cast<const uchar*>(versionText.data()), static_cast<int>(versionText.size()));
  // Built apart because its length in bytes stands before it in the file. An empty list still
  // writes its count of 0.
  Buffer markers;
  markers.WriteLong(static_cast<int32_t>(markerList.size()));
  for (const auto& m : markerList) {
    markers.WriteString(m.mName);
    markers.WriteLong(m.mUpdateCount);
  }
  head.WriteLong(markers.GetDataLen());
  head.WriteBytes(markers.GetDataPtr(), markers.GetDataLen());
  head.WriteLong(demoLength);
  bool ok = std::fwrite(head.GetDataPtr(), 1, static_cast<size_t>(head.GetDataLen()), f) ==
            static_cast<size_t>(head.GetDataLen());
  if (stream.GetDataLen() > 0)
    ok = ok && std::fwrite(stream.GetDataPtr(), 1, static_cast<size_t>(stream.GetDataLen()), f) ==
                   static_cast<size_t>(stream.GetDataLen());
  // fclose comes first in the test, so the file is closed even after a failed write. Its own
  // result matters as well, since buffered bytes may be written only then.
  if (std::fclose(f) != 0 || !ok) {
    OutputDebugStringA(("Demo file could not be written: " + path + "\r\n").c_str());
    return false;
  }
  return true;
}

// Playback stops where the stream ends, so an idle command is added at the current update; without
// it a replay would stop at the last input, short of the fault.
void DemoRecorder::WriteDemoFileAfterCrash() {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteHeader(false, DEMO_IDLE);
  WriteDemoFile();
}

// At the fault: plain reads of the recording application's fields, nothing else.
void DemoRecorder::ReadStreamAtCrash(CrashDemoStream& out) {
  LumoAppBase* app = gAppBase;
  if (!app || !app->mRecordingDemoBuffer)
    return;
  out.recording = true;
  out.updateCount = app->mUpdateCount;
  DemoRecorder* r = gStreamRecorder.load();
  // A recorder of another application must not lend its stream to this one. The length is taken in
  // bits because commands do not end on byte boundaries.
  if (r && r->mApp == app) {
    out.data = r->mStream.GetDataPtr();
    out.bits = static_cast<uint64_t>(r->mStream.GetDataBitSize());
    out.pendingUpdate = r->mPendingUpdate;
  }
}

bool DemoRecorder::WriteCrashDemo(const std::string& path, uint32_t seed, const std::string& versionText,
                                  int updateCount, int pendingUpdate, const std::string& bytes, uint64_t bits) {
  if (bits > uint64_t{bytes.size()} * 8)
    return false;
  Buffer stream;
  // For 19 bits, two whole bytes are copied and then 3 bits of the third, which the check above
  // guarantees to exist. The filler command has to follow at exactly that bit, or the reader would
  // misread it.
  size_t whole = static_cast<size_t>(bits / 8);
  for (size_t i = 0; i < whole; ++i)
    stream.WriteByte(static_cast<uchar>(bytes[i]));
  if (bits % 8)
    stream.WriteNumBits(static_cast<uchar>(bytes[whole]), static_cast<int>(bits % 8));
  // The filler command at the count of the fault, as the live recorder writes it.
  WriteDelta(stream, pendingUpdate, updateCount);
  stream.WriteNumBits(0, 1);
  stream.WriteNumBits(DEMO_IDLE, 5);
  return WriteDemoFileAs(path, seed, versionText, {}, updateCount, stream);
}

// --- Writing and reading headers ------------------------------------------------------------

void DemoRecorder::WriteDemoDelta() { WriteDelta(mStream, mPendingUpdate, mApp->mUpdateCount); }

// Writes the updates since the previous command in four bits and moves pendingUpdate up to
// updateCount. Longer gaps are bridged by idle commands of 15 each: a gap of 40 gives two of them
// and then a delta of 10, while 15 still fits without one. The caller must complete the header
// with class and code.
void DemoRecorder::WriteDelta(Buffer& stream, int& pendingUpdate, int updateCount) {
  int d = std::max(updateCount - pendingUpdate, 0);
  while (d > 15) {
    stream.WriteNumBits(15, 4);
    pendingUpdate += 15;
    d -= 15;
    stream.WriteNumBits(0, 1);
    stream.WriteNumBits(DEMO_IDLE, 5);
  }
  stream.WriteNumBits(d, 4);
  pendingUpdate = updateCount;
}

// Begins a command in the form ReadHeader expects. The caller writes the payload right after it,
// with no other command in between.
void DemoRecorder::WriteHeader(bool mouseClass, int code) {
  WriteDemoDelta();
  mStream.WriteNumBits(mouseClass ? 1 : 0, 1);
  mStream.WriteNumBits(code, mouseClass ? 1 : 5);
}

// Reads the next header unless one is already pending, and tells whether the pending command is
// due at the current update. Deltas add up in mPendingUpdate: after a command at 100, a delta of 7
// makes the next due at 107. At the end of the stream the old count remains and can still match,
// so callers test mStreamEnded as well.
bool DemoRecorder::ReadDemoCommandHeader() {
  if (mHeaderNeeded && !mStreamEnded) {
    if (mReader.ReadHeader(mPending)) {
      mPendingUpdate += mPending.mDelta;
      mHeaderNeeded = false;
    } else {
      mStreamEnded = true; // the pending count stays at the last command's
    }
  }
  return mApp->mUpdateCount == mPendingUpdate;
}

// Ends the playback for good, since the meaning of the following bits is no longer certain. Only
// the first call reports it.
void DemoRecorder::StopOutOfStep(const char* what) {
  if (!mStreamEnded)
    OutputDebugStringA(StrFormat("Demo out of step at update %d (%s): playback stops\r\n", mApp->mUpdateCount, what).c_str());
  mStreamEnded = true;
}

// Takes the next command for code that needs its recorded value right now. A command of another
// kind means that this run asks in a different order than the recorded one, and playback ends. On
// false, cmd is unchanged and the caller keeps its own value.
bool DemoRecorder::TakeCommand(int code, DemoCommand& cmd) {
  if (!mApp->mPlayingDemoBuffer || mStreamEnded)
    return false;
  ReadDemoCommandHeader();
  if (mStreamEnded)
    return false;
  if (mPending.mClass || mPending.mCode != code) {
    StopOutOfStep("another command is pending");
    return false;
  }
  mHeaderNeeded = true;
  // TakeDataFiles may have read this payload and left the command pending; a second read would
  // consume bits of the next command.
  bool payloadRead = mCapturePayloadRead;
  mCapturePayloadRead = false;
  if (!payloadRead && !mReader.ReadPayload(mPending)) {
    StopOutOfStep("the command runs past the end");
    return false;
  }
  cmd = mPending;
  return true;
}

// --- The replay step -------------------------------------------------------------------------

void DemoRecorder::ReplayDemoCommands() {
  if (!mApp->mPlayingDemoBuffer)
    return;
  // Executes the commands due at this update in recorded order, and stops with the header of a
  // later one pending. The shutdown flag is tested again each time because a command can begin the
  // shutdown.
  while (!mApp->mShutdown && !mStreamEnded) {
    if (mApp->mUpdateCount != mPendingUpdate)
      return;
    if (mHeaderNeeded && mReader.AtEnd()) {
      mStreamEnded = true;
      return;
    }
    if (!ReadDemoCommandHeader() || mStreamEnded)
      return;
    // Marked as taken before it is executed, because code called from Execute may itself take the
    // next command.
    mHeaderNeeded = true;
    // TakeResult leaves a result with its payload already read when it belongs to another
    // transfer; that payload must not be read twice.
    if (mPending.mClass || mPending.mCode != DEMO_HTTP_RESULT || !mHttpPayloadRead) {
      if (!mReader.ReadPayload(mPending)) {
        StopOutOfStep("the command runs past the end");
        return;
      }
    }
    mHttpPayloadRead = false;
    Execute(mPending);
  }
}

// cmd refers to mPending, which a nested Take call can overwrite. Its values are therefore used or
// copied before control passes to the widgets or the application, and new cases should keep to
// that.
void DemoRecorder::Execute(const DemoCommand& cmd) {
  LumoAppBase& a = *mApp;
  WidgetManager* wm = a.mWidgetManager;
  if (cmd.mClass) {
    if (cmd.mCode == DEMO_MOUSE_RELATIVE) {
      // Steps add to the last point: from (100, 50), a step of (-3, 2) leads to (97, 52). Button
      // commands carry no position and use this point.
      mLastMouseX += cmd.mA;
      mLastMouseY += cmd.mB;
      a.mMouseClientX = mLastMouseX;
      a.mMouseClientY = mLastMouseY;
      wm->MouseMove(mLastMouseX, mLastMouseY);
    } else if (cmd.mA) {
      wm->MouseDown(mLastMouseX, mLastMouseY, cmd.mB);
    } else {
      wm->MouseUp(mLastMouseX, mLastMouseY, cmd.mB);
    }
    return;
  }
  switch (cmd.mCode) {
  case DEMO_MOUSE_POSITION:
    mLastMouseX = cmd.mA;
    mLastMouseY = cmd.mB;
    a.mMouseClientX = mLastMouseX;
    a.mMouseClientY = mLastMouseY;
    wm->MouseMove(mLastMouseX, mLastMouseY);
    break;
  case DEMO_ACTIVATE:
    a.mActive = cmd.mA != 0;
    // The active flag follows the recording in any case, but the focus and redraw work is left out
    // after a crash or during shutdown.
    if (!a.mCrashed && !a.mShutdown) {
      a.UpdateFocusState();
      if (a.mActive && !a.mIsWindowed)
        wm->InvalidateAll();
    }
    break;
  case DEMO_SIZE: {
    bool minimized = cmd.mA != 0;
    // Only a change of state acts; a repeated message would otherwise mute or unmute a second
    // time.
    if (minimized != a.mMinimized && !a.mShutdown) {
      a.mMinimized = minimized;
      if (a.mMuteOnLostFocus) {
        if (minimized)
          a.Mute(true);
        else
          a.Unmute(true);
      }
      if (!minimized)
        wm->InvalidateAll();
      a.UpdateFocusState();
    }
    break;
  }
  case DEMO_KEY_DOWN: wm->KeyDown(cmd.mA); break;
  case DEMO_KEY_UP: wm->KeyUp(cmd.mA); break;
  case DEMO_KEY_CHAR: wm->KeyChar(static_cast<char16_t>(cmd.mA)); break;
  case DEMO_CLOSE: a.BeginShutdown(); break;
  case DEMO_MOUSE_ENTER:
    a.mMouseIn = true;
    a.ApplyCursor();
    break;
  case DEMO_MOUSE_EXIT:
    wm->MouseExit();
    a.mMouseIn = false;
    a.ApplyCursor();
    break;
  // Only noted here; PlaybackMayUpdate then holds the updates back until this run's loading thread
  // is done as well.
  case DEMO_LOADING_COMPLETE: mLoadingEventReplayed = true; break;
  case DEMO_MOUSE_WHEEL: wm->MouseWheel(cmd.mA); break;
  case DEMO_VIDEO_DATA:
    a.mIsWindowed = cmd.mA != 0;
    // A recorded rate of 0 leaves the current one in place.
    if (cmd.mB > 0)
      a.mSyncRefreshRate = cmd.mB;
    break;
  case DEMO_REGISTRY_READ:
  case DEMO_REGISTRY_WRITE:
  case DEMO_HTTP_RESULT:
  case DEMO_CAPTURE_BLOCK:
    // Nobody asked for it where it was recorded: skipped, so later commands stay in step.
    OutputDebugStringA(StrFormat("Demo command %d at update %d was not taken\r\n", cmd.mCode, a.mUpdateCount).c_str());
    break;
  default: break;
  }
}

// --- Recorders ------------------------------------------------------------------------------------

void DemoRecorder::RecordQueuedMessage(HWND hwnd, UINT msg, WPARAM wp, int x, int y) {
  LumoAppBase& a = *mApp;
  if (!a.mRecordingDemoBuffer || a.mShutdown)
    return;
  bool mainOrHidden = hwnd == a.mHWnd || hwnd == a.mInvisHWnd;
  // Moves and buttons lie in this range of messages; the wheel lies above it and has its own case
  // below.
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) {
    // Every mouse message reaches the widgets as a move first, also one at the last
    // point: that one is a relative move of (0, 0), so the replay makes the same calls.
    int dx = x - mLastMouseX, dy = y - mLastMouseY;
    {
      // Six signed bits per coordinate allow steps of -31 to 31 here, for 12 payload bits instead
      // of 24. A step of 40 on either axis records the full position.
      if (dx > -32 && dx < 32 && dy > -32 && dy < 32) {
        WriteHeader(true, DEMO_MOUSE_RELATIVE);
        mStream.WriteNumBits(dx, 6);
        mStream.WriteNumBits(dy, 6);
      } else {
        WriteHeader(false, DEMO_MOUSE_POSITION);
        mStream.WriteNumBits(x, 12);
        mStream.WriteNumBits(y, 12);
      }
      // Kept in the same way as in Execute, so that both sides add the steps to the same point.
      mLastMouseX = x;
      mLastMouseY = y;
    }
    // The dispatch sets the mouse-in-window flag when it is clear.
    if (!a.mCrashed && !a.mMouseIn)
      WriteHeader(false, DEMO_MOUSE_ENTER);
    bool down = false;
    int count = 0;
    // Recorded after the move, because the replay presses and releases at the last point.
    if (ButtonOf(msg, down, count)) {
      WriteHeader(true, DEMO_MOUSE_BUTTON);
      mStream.WriteNumBits(down ? 1 : 0, 1);
      mStream.WriteNumBits(count, 3);
    }
    return;
  }
  switch (msg) {
  case WM_ACTIVATEAPP:
    WriteHeader(false, DEMO_ACTIVATE);
    mStream.WriteNumBits(wp != 0 ? 1 : 0, 1);
    break;
  case WM_SIZE:
    // A size message of any other window would replay as the application being minimized or
    // restored.
    if (mainOrHidden) {
      WriteHeader(false, DEMO_SIZE);
      mStream.WriteBoolean(wp == SIZE_MINIMIZED);
    }
    break;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    WriteHeader(false, DEMO_KEY_DOWN);
    mStream.WriteNumBits(static_cast<int>(wp), 8);
    break;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    WriteHeader(false, DEMO_KEY_UP);
    mStream.WriteNumBits(static_cast<int>(wp), 8);
    break;
  case WM_CHAR:
    WriteHeader(false, DEMO_KEY_CHAR);
    mStream.WriteNumBits(1, 1);
    mStream.WriteNumBits(static_cast<int>(wp & 0xFFFF), 16);
    break;
  case WM_CLOSE:
    if (mainOrHidden)
      WriteHeader(false, DEMO_CLOSE);
    break;
  case WM_MOUSEWHEEL:
    WriteHeader(false, DEMO_MOUSE_WHEEL);
    // The high word is signed: -240 gives -2, stored in eight bits and read back with its sign.
    mStream.WriteNumBits(static_cast<int16_t>(HIWORD(wp)) / WHEEL_DELTA, 8);
    break;
  default: break;
  }
}

void DemoRecorder::RecordMouseInWindow(bool entered) {
  if (!mApp->mRecordingDemoBuffer || mApp->mShutdown)
    return;
  WriteHeader(false, entered ? DEMO_MOUSE_ENTER : DEMO_MOUSE_EXIT);
}

void DemoRecorder::RecordLoadingCompleted() {
  if (mApp->mRecordingDemoBuffer)
    WriteHeader(false, DEMO_LOADING_COMPLETE);
}

void DemoRecorder::RecordDisplay(bool windowed, int refreshRate) {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteHeader(false, DEMO_VIDEO_DATA);
  mStream.WriteBoolean(windowed);
  // The rate has one byte, so 300 is recorded as 255.
  mStream.WriteByte(static_cast<uchar>(std::clamp(refreshRate, 0, 255)));
}

void DemoRecorder::RecordRegistryRead(bool ok, uint32_t type, const void* data, uint32_t size) {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteHeader(false, DEMO_REGISTRY_READ);
  mStream.WriteNumBits(ok ? 1 : 0, 1);
  // A failed read is a single 0 bit; ReadPayload expects neither type nor size after it.
  if (!ok)
    return;
  mStream.WriteLong(static_cast<int32_t>(type));
  mStream.WriteLong(static_cast<int32_t>(size));
  const uchar* bytes = static_cast<const uchar*>(data);
  for (uint32_t i = 0; i < size; ++i)
    mStream.WriteByte(bytes ? bytes[i] : 0); // a size query has no data
}

void DemoRecorder::RecordRegistryWrite(bool ok) {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteHeader(false, DEMO_REGISTRY_WRITE);
  mStream.WriteNumBits(ok ? 1 : 0, 1);
}

// The id goes along so that TakeResult can tell which transfer the result belongs to.
void DemoRecorder::RecordResult(int transferId, int result, const std::string& content) {
  if (!mApp->mRecordingDemoBuffer)
    return;
  WriteHeader(false, DEMO_HTTP_RESULT);
  mStream.WriteLong(transferId);
  mStream.WriteByte(static_cast<uchar>(result));
  mStream.WriteString(content);
}

// --- Synchronous readers ------------------------------------------------------------------------

bool DemoRecorder::TakeRegistryRead(bool& found, uint32_t& type, std::string& bytes) {
  DemoCommand cmd;
  // On false none of the three outputs is written.
  if (!TakeCommand(DEMO_REGISTRY_READ, cmd))
    return false;
  found = cmd.mA != 0;
  type = static_cast<uint32_t>(cmd.mB);
  bytes = cmd.mData;
  return true;
}

bool DemoRecorder::TakeRegistryWrite(bool& result) {
  DemoCommand cmd;
  if (!TakeCommand(DEMO_REGISTRY_WRITE, cmd))
    return false;
  result = cmd.mA != 0;
  return true;
}

void DemoRecorder::TakeDisplayCommand() {
  DemoCommand cmd;
  // Takes the display command at the caller's own point; Execute applies the same two fields when
  // the replay loop meets one.
  if (!TakeCommand(DEMO_VIDEO_DATA, cmd))
    return;
  mApp->mIsWindowed = cmd.mA != 0;
  if (cmd.mB > 0)
    mApp->mSyncRefreshRate = cmd.mB;
}

// Unlike TakeCommand, this may be asked repeatedly: a result that is not due yet, another kind of
// command or another transfer's result gives false and stays pending. The id is part of the
// payload, so the payload is read once and mHttpPayloadRead remembers it until the right transfer
// asks or the replay loop skips the command.
bool DemoRecorder::TakeResult(int transferId, int& result, std::string& content) {
  if (!mApp->mPlayingDemoBuffer || mStreamEnded || mApp->mCloseHandled)
    return false;
  if (!ReadDemoCommandHeader() || mStreamEnded)
    return false;
  if (mPending.mClass || mPending.mCode != DEMO_HTTP_RESULT)
    return false; // stays pending
  if (!mHttpPayloadRead) {
    if (!mReader.ReadPayload(mPending)) {
      StopOutOfStep("the command runs past the end");
      return false;
    }
    mHttpPayloadRead = true;
  }
  if (mPending.mA != transferId)
    return false;
  mHttpPayloadRead = false;
  mHeaderNeeded = true;
  result = mPending.mB;
  content = mPending.mData;
  return true;
}

// --- The player's data files ------------------------------------------------------------------------

namespace {

// A data file's capture: the tag, 1 when the file was there (0: missing), its name,
// a NUL, then its bytes.
constexpr char kDataFileTag[] = "LUMOFILE";
// Eight characters; sizeof also counts the closing NUL.
constexpr size_t kDataFileTagLength = sizeof kDataFileTag - 1;

std::string ReadWholeDiskFile(const std::string& path, bool& present) {
  std::vector<uint8_t> bytes;
  present = ReadFileBytes(path, bytes);
  return std::string(bytes.begin(), bytes.end());
}

bool WriteWholeDiskFile(const std::string& path, const std::string& bytes) {
  FILE* f = OpenFileNoCase(path, "wb");
  if (!f)
    return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed whether or not the write succeeded, and both results count.
  return std::fclose(f) == 0 && ok;
}

} // namespace

// Puts the data files into the stream as they are at this moment. A missing file gets a block too,
// so that playback can tell "not there" from "not recorded".
void DemoRecorder::RecordDataFiles() {
  if (!mApp->mRecordingDemoBuffer)
    return;
  const std::string folder = GetAppDataFolder();
  for (const std::string& name : mApp->GetDemoDataFiles()) {
    bool present = false;
    std::string bytes = ReadWholeDiskFile(folder + name, present);
    std::string block = std::string(kDataFileTag) + (present ? '1' : '0') + name + '\0' + bytes;
    WriteHeader(false, DEMO_CAPTURE_BLOCK);
    mStream.WriteLong(static_cast<int32_t>(block.size()));
    mStream.WriteBytes(reinterpret_cast<const uchar*>(block.data()), static_cast<int>(block.size()));
  }
}

// Collects the data file blocks that stand one after another in the stream and are due now, by
// file name; a repeated name keeps its last block. The first command of another kind ends the loop
// and stays pending.
std::map<std::string, DemoRecorder::DataFile> DemoRecorder::TakeDataFiles() {
  std::map<std::string, DataFile> out;
  while (mApp->mPlayingDemoBuffer && !mStreamEnded) {
    if (!ReadDemoCommandHeader() || mStreamEnded || mPending.mClass || mPending.mCode != DEMO_CAPTURE_BLOCK)
      break;
    if (!mCapturePayloadRead) {
      if (!mReader.ReadPayload(mPending)) {
        StopOutOfStep("the command runs past the end");
        break;
      }
      mCapturePayloadRead = true;
    }
    const std::string& d = mPending.mData;
    // The search starts behind the flag. In "LUMOFILE1a.dat" the flag is at index 8 and the name
    // at 9 to 13, so the NUL is at 14 and the file's bytes begin at 15.
    size_t nul = d.find('\0', kDataFileTagLength + 1);
    if (d.compare(0, kDataFileTagLength, kDataFileTag) != 0 || d.size() <= kDataFileTagLength ||
        nul == std::string::npos)
      break; // another capture: it stays pending for its reader
    DataFile file;
    file.present = d[kDataFileTagLength] == '1';
    file.bytes = d.substr(nul + 1);
    out[d.substr(kDataFileTagLength + 1, nul - kDataFileTagLength - 1)] = std::move(file);
    mCapturePayloadRead = false;
    mHeaderNeeded = true;
  }
  return out;
}

// Gives the replay a data folder of its own, filled with the files as the recorded run found them,
// so that the player's live files are not written over. The blocks must be next in the stream when
// this is called, as RecordDataFiles wrote them.
void DemoRecorder::EnterPlaybackDataFolder() {
  if (!mApp->mPlayingDemoBuffer)
    return;
  const std::string live = GetAppDataFolder();
  const std::string folder = live + kPlaybackFolder + "/";
  MakeDirectories(folder);
  std::map<std::string, DataFile> held = TakeDataFiles();
  for (const std::string& name : mApp->GetDemoDataFiles()) {
    DataFile file;
    auto it = held.find(name);
    if (it != held.end())
      file = it->second; // as the recorded run found it
    else
      file.bytes = ReadWholeDiskFile(live + name, file.present); // a demo that holds none
    // An earlier playback may have left a file of this name, which the recorded run did not have.
    if (file.present)
      WriteWholeDiskFile(folder + name, file.bytes);
    else
      std::remove(ResolveNewPathNoCase(folder + name).c_str());
  }
  // Switched only now, because files the demo does not hold are read from the live folder above.
  SetAppDataFolder(folder);
}

// --- Captures --------------------------------------------------------------------------------------

void DemoRecorder::DemoCaptureBlock(Buffer& block) {
  // Recording stores the block's bytes; playing back replaces them with the recorded ones. In
  // neither mode, or when no matching command can be taken, the block stays as the caller filled
  // it.
  if (mApp->mRecordingDemoBuffer) {
    WriteHeader(false, DEMO_CAPTURE_BLOCK);
    mStream.WriteLong(block.GetDataLen());
    mStream.WriteBytes(block.GetDataPtr(), block.GetDataLen());
  } else if (mApp->mPlayingDemoBuffer && !mApp->mCloseHandled) {
    DemoCommand cmd;
    if (!TakeCommand(DEMO_CAPTURE_BLOCK, cmd))
      return;
    block.Clear();
    block.WriteBytes(reinterpret_cast<const uchar*>(cmd.mData.data()), static_cast<int>(cmd.mData.size()));
  }
}

// Passes the text through a buffer, so one call serves recording and playback alike; without
// either, the text comes back from what was just written.
void DemoRecorder::DemoCaptureString(std::string& text) {
  Buffer scratch;
  scratch.WriteString(text);
  DemoCaptureBlock(scratch);
  scratch.SeekFront();
  text = scratch.ReadString();
}

void DemoRecorder::DemoCaptureBool(bool& value) {
  Buffer scratch;
  scratch.WriteBoolean(value);
  DemoCaptureBlock(scratch);
  scratch.SeekFront();
  value = scratch.ReadBoolean();
}

// The free forms use the current application's recorder, making it if needed, and leave the value
// alone when there is no application.
void DemoCaptureBlock(Buffer& block) {
  if (gAppBase)
    DemoRecorder::Of(gAppBase).DemoCaptureBlock(block);
}

void DemoCaptureString(std::string& text) {
  if (gAppBase)
    DemoRecorder::Of(gAppBase).DemoCaptureString(text);
}

void DemoCaptureBool(bool& value) {
  if (gAppBase)
    DemoRecorder::Of(gAppBase).DemoCaptureBool(value);
}

// --- The main loop while playing back ----------------------------------------------------------------

bool DemoRecorder::PlaybackMayUpdate() {
  // Also reads the next header ahead, so that no update runs past a command that is due.
  if (ReadDemoCommandHeader() || mStreamEnded)
    return false; // a command is due, or the demo has nothing more to say
  // The recorded run had its loading done by this update, so a slower loading thread here must
  // catch up before the updates go on.
  if (mLoadingEventReplayed && !mApp->mLoadingCompletionHandled &&
      !mApp->mLoadingThreadCompleted.load(std::memory_order_acquire))
    return false; // the recorded run had finished loading here
  return true;
}

bool DemoRecorder::AdvancePlayback(bool allowSleep) {
  LumoAppBase& a = *mApp;
  // Fast-forward comes before the pause, so it also runs while paused.
  while (a.mUpdateCount < mJumpTarget || mRunToEnd) {
    // Fast-forward is silent; a single step, which sets mDrawOnce, leaves the sound as it is.
    if (!mMutedByFastForward && !mDrawOnce) {
      mMutedByFastForward = true;
      a.Mute(true);
    }
    a.ResetTiming();
    ReplayDemoCommands();
    if (a.mShutdown || !a.TryUpdate()) {
      // A command is due or loading has not caught up: the next loop step replays
      // and pumps messages, then fast-forward resumes.
      a.mUpdateAppState = 3;
      return true;
    }
    a.RunDeferredDeletes();
    a.mHasPendingDraw = true;
    uint32_t now = GetTickCount();
    // Fast-forward draws about once a second to show progress, and a single step draws its one
    // update at once.
    if (now - mLastFastForwardDraw >= 1000 || mDrawOnce) {
      mDrawOnce = false;
      mLastFastForwardDraw = now;
      a.DrawFrame();
      a.mUpdateAppState = 3;
      return true;
    }
  }
  if (mMutedByFastForward) {
    mMutedByFastForward = false;
    // Sounds begun while muted would otherwise be heard when the sound comes back.
    if (a.mSoundManager)
      a.mSoundManager->StopAllSounds();
    a.Unmute(true);
  }
  // Paused, or nothing can run now (a command is due, the stream has ended, loading
  // has not caught up with the recording).
  bool standStill = mPaused || (!a.mShutdown && !PlaybackMayUpdate());
  // False hands the step back to the normal main loop; true means it was dealt with here.
  if (!standStill)
    return false;
  // Nothing can run: finish the step so messages are still pumped, and wait.
  a.RunDeferredDeletes();
  a.mUpdateAppState = 3;
  if (allowSleep)
    Sleep(static_cast<DWORD>(a.mUpdateInterval));
  return true;
}

// --- Playback keys -----------------------------------------------------------------------------------

void DemoRecorder::HandlePlaybackKey(char16_t c) {
  LumoAppBase& a = *mApp;
  if (!a.mPlayingDemoBuffer)
    return;
  // Counts back from the demo's end, not from the current position. At 10 ms per update, 30000 ms
  // are 3000 updates, so a demo of 20000 jumps to 17000. A target already passed has no effect,
  // since playback only runs forward.
  auto jumpBack = [&](int ms) { mJumpTarget = mDemoLength - ms / std::max(a.mUpdateInterval, 1); };
  switch (c) {
  case u'+': a.mUpdateMultiplier *= 1.5; break;
  case u'-': a.mUpdateMultiplier /= 1.5; break;
  case u'=': a.mUpdateMultiplier = 1.0; break;
  case u'p':
  case u'P':
    mPaused = !mPaused;
    a.ResetTiming();
    break;
  case u'n':
  case u'N':
    // A single step is a fast-forward by one update, so it works while paused too.
    mJumpTarget = a.mUpdateCount + 1;
    mDrawOnce = true;
    break;
  case u'm':
  case u'M': mRunToEnd = true; break;
  case u'0': mJumpTarget = mDemoLength; break;
  case u'4': jumpBack(120000); break;
  case u'5': jumpBack(90000); break;
  case u'6': jumpBack(60000); break;
  case u'7': jumpBack(30000); break;
  case u'8': jumpBack(10000); break;
  case u'9': jumpBack(5000); break;
  case u'l':
  case u'L': a.ShowMarkerList(); break;
  case u'j':
  case u'J': a.ShowJumpToTime(); break;
  case u's':
  case u'S': ToggleDemoSound(); break;
  default: break;
  }
}

void DemoRecorder::ToggleDemoSound() {
  LumoAppBase& a = *mApp;
  // Music and effects are switched separately: a volume above 0 is remembered and set to 0, and
  // one at 0 gets the remembered value back.
  if (a.GetMusicVolume() != 0) {
    a.mDemoMusicVolume = a.GetMusicVolume();
    a.SetMusicVolume(0);
  } else {
    a.SetMusicVolume(a.mDemoMusicVolume);
  }
  if (a.GetSfxVolume() != 0) {
    a.mDemoSfxVolume = a.GetSfxVolume();
    a.SetSfxVolume(0);
  } else {
    a.SetSfxVolume(a.mDemoSfxVolume);
  }
}

} // namespace Lumo
