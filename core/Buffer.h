#pragma once
// A growable byte buffer written and read in bits. Bit i of the stream is bit
// (i mod 8) of byte i / 8, lowest bit first; multi-byte values are stored low
// byte first. Writing appends at the end; reading has its own position and
// yields zeros past the end.

#include <cstdint>
#include <string>
#include <vector>

namespace Lumo {

using uchar = unsigned char;

class Buffer {
public:
  Buffer() = default;
  virtual ~Buffer() = default;

  void SeekFront() { mReadBitPos = 0; }
  void Clear();
  // The data becomes a copy of the bytes; the read and write positions stay.
  void SetData(const uchar* data, int length);

  void WriteByte(uchar b);
  // The low count bits of value (count 0..32), lowest first.
  void WriteNumBits(int value, int count);
  void WriteBoolean(bool b) { WriteByte(b ? 1 : 0); }
  void WriteShort(int16_t v);
  void WriteLong(int32_t v);
  // A 16-bit length, then the bytes; at most 32767 bytes are written.
  void WriteString(const std::string& s);
  void WriteBytes(const uchar* data, int length);

  uchar ReadByte();
  int ReadNumBits(int count, bool signExtend);
  bool ReadBoolean() { return ReadByte() != 0; }
  int16_t ReadShort();
  int32_t ReadLong();
  // A signed 16-bit length; when it is not above 0 the string is empty.
  std::string ReadString();
  void ReadBytes(uchar* data, int length);

  const uchar* GetDataPtr() const { return mData.empty() ? nullptr : mData.data(); }
  int GetDataLen() const { return static_cast<int>((mDataBitSize + 7) / 8); }
  int64_t GetDataBitSize() const { return mDataBitSize; }
  bool AtEnd() const { return mReadBitPos >= mDataBitSize; }

private:
  std::vector<uchar> mData;
  int64_t mDataBitSize = 0;
  int64_t mReadBitPos = 0;
  int64_t mWriteBitPos = 0;
};

} // namespace Lumo
