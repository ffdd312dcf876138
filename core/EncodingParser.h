#pragma once
// Base of every text-file reader: opens a file through the archive layer, picks its
// encoding from its first bytes (UTF-16 with a byte-order mark in either order, UTF-8
// with its signature, otherwise one byte per character) and hands out 16-bit
// characters with a put-back stack, a line count and a kept error text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lumo {

struct PakFile;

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
  // Appends to out the characters that GetChar would deliver next, for as long as
  // each is a single byte for which plain(byte) holds and nothing is put back. A
  // fast path for long runs of ordinary text; lines are counted as GetChar does.
  template <typename Plain> void TakeRun(std::u16string& out, Plain plain) {
    if (!mPutBack.empty() || mReader == Reader::UTF16)
      return;
    size_t p = mPos;
    const uint8_t* buf = mBuffer.get();
    if (mReader == Reader::UTF8) {
      while (p < mEnd && buf[p] < 0x80 && plain(buf[p]))
        ++p;
    } else {
      while (p < mEnd && plain(buf[p]))
        ++p;
    }
    size_t n = p - mPos;
    if (n == 0)
      return;
    size_t at = out.size();
    out.resize(at + n);
    char16_t* dst = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
      dst[i] = buf[mPos + i];
      mLineNum += buf[mPos + i] == '\n';
    }
    mPos = p;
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
