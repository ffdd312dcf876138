/*
 * Keeps the registry as a table in memory and its stored form with the host. A call that opens,
 * reads or changes a key takes the mutex, loads the stored bytes if that has not happened yet,
 * turns its handle into a folded path and looks that up in gKeys. Creating a key and setting or
 * deleting a value write the whole table back before returning, so there is no separate flush.
 * Lookups use folded names, while the spelling first written is kept beside them for storing.
 */
#include "platform/win32/WinReg.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"

namespace {

struct Value {
  std::string name; // as first written
  DWORD type = REG_NONE;
  // Kept exactly as given: a string value has a terminator only if its writer passed one.
  std::string bytes;
};

struct Key {
  std::string path; // as first written, "\"-separated, from the root's name
  std::map<std::string, Value> values; // by folded name
};

// Holds a path and not a pointer to a Key, so it survives RegistryReload emptying the table; the
// next call looks the path up afresh.
struct Handle {
  uint32_t magic = 0x5245474B; // "REGK"
  std::string key;             // folded path
};

// Recursive because Load and Store run under it and call RegistryParse and RegistrySerialize,
// which lock it again.
std::recursive_mutex gRegMutex;
bool gLoaded = false;
std::map<std::string, Key> gKeys; // by folded path

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// "SOFTWARE\\Vorlin\\" and "software/vorlin" name one key.
std::string Normalize(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '/')
      c = '\\';
    // Drops leading and doubled separators; the loop below removes the trailing one.
    if (c == '\\' && (out.empty() || out.back() == '\\'))
      continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\')
    out.pop_back();
  return out;
}

// The predefined roots are fixed numbers, not pointers; any other value gives null.
const char* RootName(HKEY k) {
  switch (reinterpret_cast<uintptr_t>(k)) {
  case 0x80000000u: return "HKEY_CLASSES_ROOT";
  case 0x80000001u: return "HKEY_CURRENT_USER";
  case 0x80000002u: return "HKEY_LOCAL_MACHINE";
  default: return nullptr;
  }
}

Handle* AsHandle(HKEY k) {
  // Must come before the cast is used: reading magic through a root's number would access an
  // address that is no Handle.
  if (RootName(k))
    return nullptr;
  auto* h = reinterpret_cast<Handle*>(k);
  return (h && h->magic == 0x5245474B) ? h : nullptr;
}

// Full display path of (key, sub key); false for a bad handle.
bool Resolve(HKEY key, LPCSTR subKey, std::string& path) {
  if (const char* root = RootName(key)) {
    path = root;
  } else if (Handle* h = AsHandle(key)) {
    auto it = gKeys.find(h->key);
    // If the key has gone since the handle was opened, its folded path serves in place of the
    // written one.
    path = it != gKeys.end() ? it->second.path : h->key;
  } else {
    return false;
  }
  // A null or empty sub key means the key itself.
  std::string sub = Normalize(subKey ? subKey : "");
  if (!sub.empty())
    path += "\\" + sub;
  return true;
}

void Put32(std::string& s, uint32_t v) {
  // Lowest byte first: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool Get32(const std::string& s, size_t& pos, uint32_t& v) {
  // With pos past the end the subtraction wraps to a large number, and the second test then
  // refuses it.
  if (s.size() - pos < 4 || pos > s.size())
    return false;
  v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

bool GetBytes(const std::string& s, size_t& pos, uint32_t n, std::string& out) {
  // Compares n with the bytes that are left, so a huge length in the data is refused before
  // anything is copied.
  if (pos > s.size() || s.size() - pos < n)
    return false;
  out.assign(s, pos, n);
  pos += n;
  return true;
}

const char kMagic[] = "LUMOREG1";

void Load() {
  if (gLoaded)
    return;
  // Set first, so a failed or empty load leaves an empty table and is not tried again at each
  // call.
  gLoaded = true;
  gKeys.clear();
  std::string bytes;
  if (Lumo::GetHost().LoadRegistry(bytes) && !bytes.empty())
    Lumo::RegistryParse(bytes);
}

bool Store() { return Lumo::GetHost().StoreRegistry(Lumo::RegistrySerialize()); }

// Every key on the way to path exists afterwards.
void CreatePath(const std::string& path) {
  // "A\B\C" makes sure of "A", "A\B" and "A\B\C" in turn. A key that already exists keeps its
  // spelling and values.
  size_t pos = 0;
  while (true) {
    size_t next = path.find('\\', pos);
    std::string part = path.substr(0, next);
    Key& k = gKeys[Fold(part)];
    if (k.path.empty())
      k.path = part;
    if (next == std::string::npos)
      break;
    pos = next + 1;
  }
}

// Each open makes a separate handle, which the caller owns until RegCloseKey.
HKEY NewHandle(const std::string& path) {
  auto* h = new Handle;
  h->key = Fold(path);
  return reinterpret_cast<HKEY>(h);
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  Load();
  std::string path;
  if (!Resolve(key, subKey, path))
    return ERROR_INVALID_HANDLE;
  if (!gKeys.count(Fold(path)))
    return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(path);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY result,
                        LPDWORD disposition) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  Load();
  std::string path;
  if (!Resolve(key, subKey, path))
    return ERROR_INVALID_HANDLE;
  bool existed = gKeys.count(Fold(path)) != 0;
  // Only a new key is written to the store; opening an existing one leaves it untouched.
  if (!existed) {
    CreatePath(path);
    if (!Store())
      return ERROR_WRITE_FAULT;
  }
  if (disposition)
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewHandle(path);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD size) {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  Load();
  // Values are reached through opened handles only: a predefined root is refused here and in the
  // set and delete calls.
  Handle* h = AsHandle(key);
  if (!h)
    return ERROR_INVALID_HANDLE;
  auto k = gKeys.find(h->key);
  if (k == gKeys.end())
    return ERROR_INVALID_HANDLE;
  // A null name and "" both mean the key's unnamed value.
  auto v = k->second.values.find(Fold(name ? name : ""));
  if (v == k->second.values.end())
    return ERROR_FILE_NOT_FOUND;
  const Value& val = v->second;
  DWORD need = static_cast<DWORD>(val.bytes.size());
  if (type)
    *type = val.type;
  // Without a buffer the call only reports type and size.
  if (!data) {
    if (size)
      *size = need;
    return ERROR_SUCCESS;
  }
  if (!size)
    return ERROR_INVALID_PARAMETER;
  // Nothing is copied; the caller learns the size to come back with. For a 5-byte value and *size
  // 4, *size becomes 5.
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, val.bytes.data(), need);
  // Ends a string stored without a terminator if there is room, without counting the zero: "abc"
  // stored as 3 bytes in a buffer of 10 sets data[3] and reports 3.
  if ((val.type == REG_SZ || val.type == REG_EXPAND_SZ) && *size > need)
    data[need] = 0;
  *size = need;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  Load();
  Handle* h = AsHandle(key);
  if (!h)
    return ERROR_INVALID_HANDLE;
  auto k = gKeys.find(h->key);
  if (k == gKeys.end())
    return ERROR_INVALID_HANDLE;
  if (!data && size > 0)
    return ERROR_INVALID_PARAMETER;
  std::string n = name ? name : "";
  // Adds the value if it is new; otherwise type and bytes are replaced and the first spelling of
  // the name stays.
  Value& v = k->second.values[Fold(n)];
  if (v.name.empty())
    v.name = n;
  v.type = type;
  v.bytes.assign(reinterpret_cast<const char*>(data), data ? size : 0);
  return Store() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  Load();
  Handle* h = AsHandle(key);
  if (!h)
    return ERROR_INVALID_HANDLE;
  auto k = gKeys.find(h->key);
  if (k == gKeys.end())
    return ERROR_INVALID_HANDLE;
  if (k->second.values.erase(Fold(name ? name : "")) == 0)
    return ERROR_FILE_NOT_FOUND;
  return Store() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LSTATUS RegCloseKey(HKEY key) {
  // Roots own no Handle, so closing one succeeds and frees nothing.
  if (RootName(key))
    return ERROR_SUCCESS;
  Handle* h = AsHandle(key);
  if (!h)
    return ERROR_INVALID_HANDLE;
  h->magic = 0;
  delete h;
  return ERROR_SUCCESS;
}

namespace Lumo {

// Only empties the table; the next call that needs it loads from the host again.
void RegistryReload() {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  gLoaded = false;
  gKeys.clear();
}

// File form: "LUMOREG1", then per key 'K', u32 length, path, u32 value count, and per
// value u32 name length, name, u32 type, u32 size, bytes. Little-endian.
std::string RegistrySerialize() {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  std::string s(kMagic, sizeof kMagic - 1);
  // The map is ordered by folded path, so a parent comes before its sub keys.
  for (const auto& [folded, k] : gKeys) {
    s += 'K';
    Put32(s, static_cast<uint32_t>(k.path.size()));
    s += k.path;
    Put32(s, static_cast<uint32_t>(k.values.size()));
    for (const auto& [fn, v] : k.values) {
      Put32(s, static_cast<uint32_t>(v.name.size()));
      s += v.name;
      Put32(s, v.type);
      Put32(s, static_cast<uint32_t>(v.bytes.size()));
      s += v.bytes;
    }
  }
  return s;
}

bool RegistryParse(const std::string& bytes) {
  std::lock_guard<std::recursive_mutex> lock(gRegMutex);
  // Marks the table as loaded even if parsing fails, so Load does not replace the result. Bad data
  // further on returns false, with the keys and values read up to there left in the table.
  gLoaded = true;
  gKeys.clear();
  if (bytes.compare(0, sizeof kMagic - 1, kMagic) != 0)
    return false;
  size_t pos = sizeof kMagic - 1;
  while (pos < bytes.size()) {
    if (bytes[pos++] != 'K')
      return false;
    uint32_t len, count;
    std::string path;
    if (!Get32(bytes, pos, len) || !GetBytes(bytes, pos, len, path) || !Get32(bytes, pos, count))
      return false;
    path = Normalize(path);
    // Adds parents the data does not list, so keys may come in any order.
    CreatePath(path);
    Key& k = gKeys[Fold(path)];
    for (uint32_t i = 0; i < count; ++i) {
      Value v;
      uint32_t size;
      if (!Get32(bytes, pos, len) || !GetBytes(bytes, pos, len, v.name) || !Get32(bytes, pos, v.type) ||
          !Get32(bytes, pos, size) || !GetBytes(bytes, pos, size, v.bytes))
        return false;
      std::string f = Fold(v.name);
      // If a name appears twice within a key, the later value wins.
      k.values[f] = std::move(v);
    }
  }
  return true;
}

} // namespace Lumo
