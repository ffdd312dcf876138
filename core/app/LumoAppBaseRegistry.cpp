// Registry settings: the typed reads and writes every subsystem uses, and the
// application's own settings.
#include <cstring>

#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"

namespace Lumo {

// Splits name at its last backslash: "A\B\C" opens SOFTWARE\<mRegKey>\A\B and puts "C" in
// valueName, while a plain "C" opens the application's own key. On true the caller owns *key and
// has to close it.
bool LumoAppBase::OpenRegistryKey(const std::string& name, bool write, HKEY* key, std::string* valueName) {
  if (mRegKey.empty())
    return false;
  std::string path = "SOFTWARE\\" + mRegKey;
  size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) {
    path += "\\" + name.substr(0, slash);
    *valueName = name.substr(slash + 1);
  } else {
    *valueName = name;
  }
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, write ? KEY_WRITE : KEY_READ, key) == ERROR_SUCCESS)
    return true;
  // A missing key fails a read at once; only a write goes on to create it.
  if (!write)
    return false;
  DWORD disposition = 0;
  char keyClass[] = "Key";
  return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, key, &disposition) == ERROR_SUCCESS;
}

// Every typed write ends up here. During playback the registry is left alone and the recorded
// outcome is returned, so the game takes the same branch it took when the demo was made.
bool LumoAppBase::WriteRegistryValue(const std::string& name, uint32_t type, const void* data, uint32_t size) {
  if (mRegKey.empty())
    return false;
  if (mPlayingDemoBuffer) {
    // Once the close has been handled, nothing more is taken from the demo: writes then report
    // success and reads report failure.
    if (mCloseHandled)
      return true;
    bool recorded = false;
    // The recorder is given no value name, so entries are matched by the order of calls alone.
    // Adding, dropping or reordering registry calls puts older demos out of step.
    return DemoRecorder::Of(this).TakeRegistryWrite(recorded) && recorded;
  }
  HKEY key = nullptr;
  std::string value;
  bool ok = false;
  if (OpenRegistryKey(name, true, &key, &value)) {
    // A failed write is reported as one.
    ok = RegSetValueExA(key, value.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  // Recorded even when the key could not be opened, because playback takes one entry for each
  // call.
  if (mRecordingDemoBuffer)
    DemoRecorder::Of(this).RecordRegistryWrite(ok);
  return ok;
}

// The stored size leaves out the terminator: "abc" takes 3 bytes. ReadRegistryString copes with
// values of either kind.
bool LumoAppBase::WriteRegistryString(const std::string& name, const std::string& text) {
  return WriteRegistryValue(name, REG_SZ, text.data(), static_cast<uint32_t>(text.size()));
}

bool LumoAppBase::WriteRegistryInt(const std::string& name, int value) {
  uint8_t bytes[4];
  uint32_t v = static_cast<uint32_t>(value);
  // Lowest byte first, as REG_DWORD requires: 258 is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return WriteRegistryValue(name, REG_DWORD, bytes, 4);
}

bool LumoAppBase::WriteRegistryBool(const std::string& name, bool value) { return WriteRegistryInt(name, value ? 1 : 0); }

// Answers a read from the demo's bytes. The type is handed over even when the result is false. Six
// recorded bytes for a 4-byte buffer set *size to 6 and copy nothing.
bool LumoAppBase::CopyRecordedRegistryValue(uint32_t recordedType, const std::string& recordedBytes,
                                            uint32_t* type, void* data, uint32_t* size) {
  uint32_t n = static_cast<uint32_t>(recordedBytes.size());
  if (type)
    *type = recordedType;
  if (!size)
    return false;
  if (!data || n > *size) {
    *size = n; // what the caller would need; nothing is written
    return false;
  }
  std::memcpy(data, recordedBytes.data(), n);
  *size = n;
  return true;
}

// On entry *size is the capacity of data, on success the number of bytes read. A failed read of
// the real registry leaves *type and *size as they were.
bool LumoAppBase::ReadRegistryValue(const std::string& name, uint32_t* type, void* data, uint32_t* size) {
  if (mRegKey.empty())
    return false;
  if (mPlayingDemoBuffer) {
    if (mCloseHandled)
      return false;
    bool found = false;
    uint32_t t = 0;
    std::string bytes;
    if (!DemoRecorder::Of(this).TakeRegistryRead(found, t, bytes) || !found)
      return false;
    return CopyRecordedRegistryValue(t, bytes, type, data, size);
  }
  HKEY key = nullptr;
  std::string value;
  bool ok = false;
  DWORD t = 0, sz = size ? *size : 0;
  if (OpenRegistryKey(name, false, &key, &value)) {
    ok = RegQueryValueExA(key, value.c_str(), nullptr, &t, static_cast<BYTE*>(data), &sz) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (ok) {
    if (type)
      *type = t;
    if (size)
      *size = sz;
  }
  // After a failure sz may hold the size needed, which can exceed the buffer, so the recorder is
  // told 0 bytes.
  if (mRecordingDemoBuffer)
    DemoRecorder::Of(this).RecordRegistryRead(ok, t, data, ok ? sz : 0);
  return ok;
}

// *out is written only on success, so a caller's default survives a missing value, a wrong type or
// a wrong size.
bool LumoAppBase::ReadRegistryInt(const std::string& name, int* out) {
  uint8_t bytes[4] = {};
  uint32_t type = 0, size = 4;
  if (!ReadRegistryValue(name, &type, bytes, &size) || type != REG_DWORD || size != 4)
    return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  *out = static_cast<int>(v);
  return true;
}

bool LumoAppBase::ReadRegistryBool(const std::string& name, bool* out) {
  int v = 0;
  if (!ReadRegistryInt(name, &v))
    return false;
  *out = v != 0;
  return true;
}

// A value longer than 4095 bytes fails the read instead of being cut short, and *out then keeps
// its old text.
bool LumoAppBase::ReadRegistryString(const std::string& name, std::string* out) {
  char buf[4096];
  uint32_t type = 0, size = sizeof buf - 1; // room for the terminator the value lacks
  if (!ReadRegistryValue(name, &type, buf, &size) || (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  out->assign(buf, size);
  // Values stored with a terminator would otherwise keep it as part of the string. Nulls inside
  // the text stay.
  while (!out->empty() && out->back() == '\0')
    out->pop_back();
  return true;
}

// Splits the name as OpenRegistryKey does but never creates a key. A missing key or value is
// silently ignored, and the demo recorder takes no part.
void LumoAppBase::EraseRegistryValue(const std::string& name) {
  HKEY key = nullptr;
  std::string value;
  if (mRegKey.empty())
    return;
  std::string path = "SOFTWARE\\" + mRegKey;
  size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) {
    path += "\\" + name.substr(0, slash);
    value = name.substr(slash + 1);
  } else {
    value = name;
  }
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, value.c_str());
  RegCloseKey(key);
}

// Each setting keeps its present value when its read fails, so defaults have to be in place before
// this runs.
void LumoAppBase::LoadSettings() {
  mReadFromRegistry = true;
  mRegKey = LookupStringNarrow("RegistryKey", mRegKey);
  if (!mRegKey.empty()) {
    int v = 0;
    bool b = false;
    // Volumes are stored as whole percentages: 75 becomes 0.75.
    if (ReadRegistryInt("MusicVolume", &v))
      mMusicVolume = v / 100.0;
    if (ReadRegistryInt("SfxVolume", &v))
      mSfxVolume = v / 100.0;
    if (ReadRegistryInt("Muted", &v))
      mMuteCount = v;
    if (ReadRegistryInt("ScreenMode", &v))
      mIsWindowed = v == 0;
    if (ReadRegistryInt("PreferredX", &v))
      mPreferredX = v;
    if (ReadRegistryInt("PreferredY", &v))
      mPreferredY = v;
    if (ReadRegistryInt("CustomCursors", &v))
      SetCustomCursorsEnabled(v != 0);
    if (ReadRegistryBool("WaitForVSync", &b))
      mWaitForVSync = b;
    // Has to be read before the write below replaces it. The stored value is 1 from here until
    // SaveSettings puts 0, so a 1 found now means that the last run did not get that far.
    if (ReadRegistryInt("InProgress", &v))
      mInProgressValue = static_cast<uint32_t>(v);
  }
  if (!mIsScreenSaver)
    WriteRegistryInt("InProgress", 1);
}

void LumoAppBase::SaveSettings() {
  // Rounded so a stored 29 reads back as 0.29 and is saved as 29 again, not 28.
  WriteRegistryInt("MusicVolume", static_cast<int>(mMusicVolume * 100.0 + 1e-6));
  WriteRegistryInt("SfxVolume", static_cast<int>(mSfxVolume * 100.0 + 1e-6));
  // Automatic mutes are not saved: a count of 1 that is wholly automatic stores 0, while 2 with
  // one automatic stores 1.
  WriteRegistryInt("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
  WriteRegistryInt("ScreenMode", mIsWindowed ? 0 : 1);
  WriteRegistryInt("PreferredX", mPreferredX);
  WriteRegistryInt("PreferredY", mPreferredY);
  WriteRegistryInt("CustomCursors", mCustomCursorsEnabled ? 1 : 0);
  WriteRegistryInt("InProgress", 0);
  WriteRegistryBool("WaitForVSync", mWaitForVSync);
}

} // namespace Lumo
