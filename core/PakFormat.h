#pragma once
// The layout of "main.pak", shared by the reader (core/PakInterface) and the packer
// (tools/paktool). All integers are little-endian; every stored byte, header and
// table included, is the plain byte XOR kScrambleKey.
//
//   u32 signature, u32 version,
//   entries { u8 flags (bit 7 clear), u8 name length, name, u32 size, u64 file time },
//   one end byte with bit 7 set,
//   the entries' data back to back in table order.
//
// The key only hides the bytes from casual viewing; it protects nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Lumo::PakFormat {

constexpr uint32_t kSignature = 0xBAC04AC0u;
constexpr uint32_t kVersion = 0;
constexpr uint8_t kScrambleKey = 0xF7;
constexpr uint8_t kEndFlag = 0x80;
constexpr size_t kHeaderSize = 8;
// flags, name length, size and file time around the name.
constexpr size_t kEntryFixedSize = 1 + 1 + 4 + 8;
constexpr size_t kMaxNameLength = 255;
// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// One entry to write: its name in the stored form (components joined by "\",
// no leading separator, no "." or ".." components), last-write time and bytes.
struct SourceEntry {
  std::string mName;
  uint64_t mFileTime = 0;
  std::string_view mData;
};

inline void AppendLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The plain (unscrambled) bytes of the header and table for the given entries.
// Names longer than kMaxNameLength are cut; callers check names beforehand.
inline std::string BuildPlainTable(const std::vector<SourceEntry>& entries) {
  std::string out;
  AppendLE(out, kSignature, 4);
  AppendLE(out, kVersion, 4);
  for (const SourceEntry& e : entries) {
    size_t len = e.mName.size() < kMaxNameLength ? e.mName.size() : kMaxNameLength;
    out.push_back(0);
    out.push_back(static_cast<char>(len));
    out.append(e.mName, 0, len);
    AppendLE(out, e.mData.size(), 4);
    AppendLE(out, e.mFileTime, 8);
  }
  out.push_back(static_cast<char>(kEndFlag));
  return out;
}

inline void Scramble(std::string& bytes, size_t from = 0, uint8_t key = kScrambleKey) {
  for (size_t i = from; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key);
}

// A whole archive as stored on disk.
inline std::string BuildArchive(const std::vector<SourceEntry>& entries, uint8_t key = kScrambleKey) {
  std::string out = BuildPlainTable(entries);
  for (const SourceEntry& e : entries)
    out.append(e.mData);
  Scramble(out, 0, key);
  return out;
}

} // namespace Lumo::PakFormat
