/*
 * Stores and reads back integers, strings and raw bytes as one stream of bits. The multi-byte
 * calls all go through WriteByte and ReadByte, which spread a value over two stored bytes when the
 * position is inside a byte, so bit fields and whole bytes can be mixed. The stream holds no type
 * marks or padding: a reader must ask for the same fields and widths in the order they were
 * written.
 */
#include "core/Buffer.h"

#include <algorithm>

namespace Lumo {

void Buffer::Clear() {
  mData.clear();
  mDataBitSize = 0;
  mReadBitPos = 0;
  mWriteBitPos = 0;
}

void Buffer::SetData(const uchar* data, int length) {
  if (!data || length < 0)
    length = 0;
  mData.assign(data, data + length);
  mDataBitSize = static_cast<int64_t>(length) * 8;
}

void Buffer::WriteByte(uchar b) {
  int shift = static_cast<int>(mWriteBitPos % 8);
  if (shift == 0) {
    mData.push_back(b);
  } else {
    if (mData.empty()) // the data was replaced under a partial byte
      mData.push_back(0);
    // Inside a byte the value is split. At bit 3, the low 5 bits of b fill the current byte and
    // the high 3 bits start a new one.
    mData.back() = static_cast<uchar>(mData.back() | (b << shift));
    mData.push_back(static_cast<uchar>(b >> (8 - shift)));
  }
  mWriteBitPos += 8;
  mDataBitSize = std::max(mDataBitSize, mWriteBitPos);
}

void Buffer::WriteNumBits(int value, int count) {
  count = std::clamp(count, 0, 32);
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < count; ++i) {
    int shift = static_cast<int>(mWriteBitPos % 8);
    if (shift == 0 || mData.empty())
      mData.push_back(0);
    if (bits & (1u << i))
      mData.back() = static_cast<uchar>(mData.back() | (1u << shift));
    ++mWriteBitPos;
  }
  // SetData may have stored more bits than were written, so the size only grows here.
  mDataBitSize = std::max(mDataBitSize, mWriteBitPos);
}

void Buffer::WriteShort(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  WriteByte(static_cast<uchar>(u & 0xFF));
  WriteByte(static_cast<uchar>(u >> 8));
}

void Buffer::WriteLong(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    WriteByte(static_cast<uchar>((u >> (8 * i)) & 0xFF));
}

void Buffer::WriteString(const std::string& s) {
  // The length reads back as a signed 16-bit value: a longer string could never
  // be read again and its bytes would shift every later field, so it is cut.
  size_t length = std::min<size_t>(s.size(), 32767);
  WriteShort(static_cast<int16_t>(length));
  for (size_t i = 0; i < length; ++i)
    WriteByte(static_cast<uchar>(s[i]));
}

void Buffer::WriteBytes(const uchar* data, int length) {
  if (!data)
    return;
  for (int i = 0; i < length; ++i)
    WriteByte(data[i]);
}

uchar Buffer::ReadByte() {
  int64_t n = static_cast<int64_t>(mData.size());
  // The rounding gives the last byte the read touches. With two bytes stored, position 3 gives
  // index 1 and is read; position 9 gives 2, so the result is 0 and the position stays.
  if ((mReadBitPos + 7) / 8 >= n)
    return 0;
  int64_t index = mReadBitPos / 8;
  int shift = static_cast<int>(mReadBitPos % 8);
  uchar b;
  if (shift == 0)
    b = mData[static_cast<size_t>(index)];
  else
    b = static_cast<uchar>((mData[static_cast<size_t>(index)] >> shift) |
                           (mData[static_cast<size_t>(index) + 1] << (8 - shift)));
  mReadBitPos += 8;
  return b;
}

// Reads bit by bit and stops at the end of the data, leaving the missing high bits 0. With
// signExtend the last bit read is the sign: the three bits 101 give 5, or -3 when extended.
int Buffer::ReadNumBits(int count, bool signExtend) {
  count = std::clamp(count, 0, 32);
  int64_t n = static_cast<int64_t>(mData.size());
  uint32_t result = 0;
  bool lastSet = false;
  for (int i = 0; i < count; ++i) {
    if (mReadBitPos / 8 >= n)
      break;
    lastSet = (mData[static_cast<size_t>(mReadBitPos / 8)] >> (mReadBitPos % 8)) & 1;
    if (lastSet)
      result |= 1u << i;
    ++mReadBitPos;
  }
  // A full 32-bit value needs no extension, and shifting by 32 would be undefined.
  if (signExtend && lastSet && count < 32)
    result |= ~0u << count;
  return static_cast<int>(result);
}

int16_t Buffer::ReadShort() {
  // Two statements fix the order of the reads; within one expression it would be unspecified.
  uint16_t lo = ReadByte();
  uint16_t hi = ReadByte();
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t Buffer::ReadLong() {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  return static_cast<int32_t>(u);
}

// If the data ends early the string keeps its stored length and is filled up with zero bytes.
std::string Buffer::ReadString() {
  int length = ReadShort();
  std::string s;
  if (length <= 0)
    return s;
  s.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    s.push_back(static_cast<char>(ReadByte()));
  return s;
}

void Buffer::ReadBytes(uchar* data, int length) {
  if (!data)
    return;
  for (int i = 0; i < length; ++i)
    data[i] = ReadByte();
}

} // namespace Lumo
