#pragma once
// Base of every text-file reader: opens a file through the archive layer, picks its
// encoding from its first bytes (UTF-16 with a byte-order mark in either order, UTF-8
// with its signature, otherwise one byte per character) and hands out 16-bit
// characters with a put-back stack, a line count and a kept error text.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lumo {

struct PakFile;

// The byte table of EncodingParser::TakeRun for the bytes that plain accepts: every
// such byte is plain for the byte reader, those below 0x80 also for UTF-8.
template <typename Plain> constexpr std::array<uint8_t, 256> MakeRunTable(Plain plain) {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    if (plain(static_cast<uint8_t>(b)))
      table[b] = b < 0x80 ? 3 : 1;
  return table;
}

class EncodingParser {
public:
  EncodingParser();
  virtual ~EncodingParser();
  EncodingParser(const EncodingParser&) = delete;
  EncodingParser& operator=(const EncodingParser&) = delete;

  // False (line 0, error "Unable to open file <name>") when the file cannot be opened.
  bool OpenFile(const std::string& name);
  // Line 1, no failure, no error text; the put-back stack and the reader stay.
  virtual void Reset();

  bool HasFailed() const { return mHasFailed; }
  std::u16string GetErrorText() const { return mErrorText; }
  int GetCurrentLineNum() const { return mLineNum; }
  std::string GetFilename() const { return mFilename; }

protected:
  enum class Reader { Byte, UTF8, UTF16 };

  // The next character; false at the end of the input or after a decoding error
  // (error "Illegal Character").
  bool GetChar(char16_t& out) {
    if (!mPutBack.empty()) {
      out = mPutBack.back();
      mPutBack.pop_back();
    } else if (mPos < mEnd && (mBuffer[mPos] < 0x80 ? mReader != Reader::UTF16 : mReader == Reader::Byte)) {
      out = mBuffer[mPos++];
    } else if (!GetCharSlow(out)) {
      return false;
    }
    if (out == u'\n')
      ++mLineNum;
    return true;
  }
  // Takes the characters that GetChar would deliver next, for as long as each is a
  // single byte marked plain in table and nothing is put back, and appends them to
  // out (when given). A fast path for runs of ordinary text; lines are counted as
  // GetChar does. The table has 256 entries: bit 0 marks a byte plain for the byte
  // reader, bit 1 for the UTF-8 reader (MakeRunTable). The number taken.
  size_t TakeRun(std::u16string* out, const uint8_t* table) {
    if (!mPutBack.empty() || mReader == Reader::UTF16)
      return 0;
    const uint8_t bit = mReader == Reader::UTF8 ? 2 : 1;
    const uint8_t* buf = mBuffer.get();
    size_t p = mPos;
    while (p < mEnd && (table[buf[p]] & bit))
      ++p;
    size_t n = p - mPos;
    if (n == 0)
      return 0;
    if (out) {
      size_t at = out->size();
      out->resize(at + n);
      char16_t* dst = out->data() + at;
      for (size_t i = 0; i < n; ++i)
        dst[i] = buf[mPos + i];
    }
    if (table[static_cast<uint8_t>('\n')] & bit) {
      for (size_t i = mPos; i < p; ++i)
        mLineNum += buf[i] == '\n';
    }
    mPos = p;
    return n;
  }
  // The last character pushed is delivered first.
  void PutBack(char16_t c) { mPutBack.push_back(c); }
  // Marks the parse failed and keeps text (replacing an earlier one).
  void Fail(const std::u16string& text);

  // The three character readers: false when nothing was delivered, with error set
  // for a decoding error and clear at the end of the input.
  bool ReadByteChar(char16_t& out, bool& error);
  bool ReadUTF8Char(char16_t& out, bool& error);
  bool ReadUTF16Char(char16_t& out, bool& error);

private:
  bool GetCharSlow(char16_t& out);
  // Makes at least `need` bytes available unless the file ends first; the count
  // actually available.
  size_t Fill(size_t need);
  void CloseFile();

  std::string mFilename;
  std::u16string mErrorText;
  int mLineNum = 0;
  PakFile* mFile = nullptr;
  bool mHasFailed = false;
  std::vector<char16_t> mPutBack;
  Reader mReader = Reader::UTF8;
  bool mFirstChar = false;
  bool mByteSwap = false;

  // Read-ahead of the file's bytes; the readers decode from mBuffer[mPos, mEnd).
  std::unique_ptr<uint8_t[]> mBuffer;
  size_t mPos = 0;
  size_t mEnd = 0;
  bool mAtEnd = true;
};

} // namespace Lumo
