/*
 * Turns the bytes of a file opened through the archive layer into 16-bit characters. OpenFile
 * picks one of three readers from the first bytes and leaves the file at its start. After that the
 * inline GetChar in the header comes here, through GetCharSlow, when the buffer has run out or a
 * character needs real decoding. The readers take their bytes through Fill and advance mPos, so
 * the unread bytes are those from mPos up to mEnd. When a read gives false, HasFailed tells a
 * decoding error from the end of the input.
 */
#include "core/EncodingParser.h"

#include <cstring>

#include "core/Common.h"
#include "core/PakInterface.h"

namespace Lumo {

namespace {
constexpr size_t kBufferSize = 16384;
}

EncodingParser::EncodingParser() = default;

EncodingParser::~EncodingParser() { CloseFile(); }

// Leaves an empty range with mAtEnd set, so later reads find no bytes. The buffer itself is kept
// for the next OpenFile.
void EncodingParser::CloseFile() {
  if (mFile)
    PakClose(mFile);
  mFile = nullptr;
  mPos = mEnd = 0;
  mAtEnd = true;
}

bool EncodingParser::OpenFile(const std::string& name) {
  CloseFile();
  mFile = PakOpen(name.c_str());
  if (!mFile) {
    mLineNum = 0;
    Fail(u"Unable to open file " + StringToWString(name));
    return false;
  }

  mReader = Reader::Byte;
  PakSeek(mFile, 0, SEEK_END);
  long size = PakTell(mFile);
  PakSeek(mFile, 0, SEEK_SET);
  if (size >= 2) {
    uint8_t head[3] = {0, 0, 0};
    int got = PakRead(head, 1, size >= 3 ? 3 : 2, mFile);
    if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
      mReader = Reader::UTF16;
    else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
      mReader = Reader::UTF8;
    // Reading starts again at the first byte; the readers drop the mark.
    PakSeek(mFile, 0, SEEK_SET);
  }

  if (!mBuffer)
    mBuffer = std::make_unique<uint8_t[]>(kBufferSize);
  mPos = mEnd = 0;
  mAtEnd = false;
  mFilename = name;
  // Reset is virtual, so an override runs here with the file open and the reader already chosen.
  Reset();
  return true;
}

void EncodingParser::Reset() {
  mLineNum = 1;
  mHasFailed = false;
  mErrorText.clear();
  mFirstChar = true;
  mByteSwap = false;
}

void EncodingParser::Fail(const std::u16string& text) {
  mHasFailed = true;
  mErrorText = text;
}

size_t EncodingParser::Fill(size_t need) {
  size_t avail = mEnd - mPos;
  if (avail >= need || mAtEnd || !mFile)
    return avail;
  // Moves the unread bytes to the front so that a character split by the buffer's end becomes
  // contiguous. With 1 byte left and 2 needed, that byte goes to index 0 and up to 16383 more are
  // read behind it.
  if (mPos > 0) {
    std::memmove(mBuffer.get(), mBuffer.get() + mPos, avail);
    mPos = 0;
    mEnd = avail;
  }
  while (mEnd - mPos < need) {
    int got = PakRead(mBuffer.get() + mEnd, 1, static_cast<int>(kBufferSize - mEnd), mFile);
    if (got <= 0) {
      mAtEnd = true;
      break;
    }
    mEnd += static_cast<size_t>(got);
  }
  return mEnd - mPos;
}

bool EncodingParser::GetCharSlow(char16_t& out) {
  if (!mFile)
    return false;
  bool error = false;
  bool ok = false;
  switch (mReader) {
  case Reader::Byte: ok = ReadByteChar(out, error); break;
  case Reader::UTF8: ok = ReadUTF8Char(out, error); break;
  case Reader::UTF16: ok = ReadUTF16Char(out, error); break;
  }
  if (!ok && error)
    Fail(u"Illegal Character");
  return ok;
}

bool EncodingParser::ReadByteChar(char16_t& out, bool& error) {
  error = false;
  if (Fill(1) == 0)
    return false;
  out = mBuffer[mPos++];
  return true;
}

bool EncodingParser::ReadUTF8Char(char16_t& out, bool& error) {
  error = false;
  for (;;) {
    if (Fill(1) == 0)
      return false;
    uint8_t lead = mBuffer[mPos++];
    uint32_t value = lead;
    if (lead >= 0x80) {
      // Set in advance, so each early return below counts as a decoding error.
      error = true;
      if ((lead & 0xC0) == 0x80)
        return false;
      static constexpr uint8_t kMasks[] = {0xE0, 0xF0, 0xF8, 0xFC};
      int follow = 0;
      uint8_t mask = 0;
      for (int i = 0; i < 4; ++i) {
        uint8_t m = kMasks[i];
        // Matches a run of one bits ended by a zero. Lead 0xE2 fails mask 0xE0 but gives 0xE0
        // under 0xF0, so two bytes follow and value starts at 2; 0x82 and 0xAC then make it
        // 0x20AC.
        if ((lead & m) == ((m << 1) & m)) {
          follow = i + 1;
          mask = m;
          break;
        }
      }
      if (follow == 0)
        return false;
      value = lead & static_cast<uint8_t>(~mask);
      size_t avail = Fill(static_cast<size_t>(follow));
      uint8_t second = 0;
      for (int i = 0; i < follow; ++i) {
        if (static_cast<size_t>(i) >= avail)
          return false;
        uint8_t b = mBuffer[mPos++];
        if ((b & 0xC0) != 0x80)
          return false;
        if (i == 0)
          second = b;
        value = (value << 6) | (b & 0x3F);
      }
      // Refuses values that a shorter sequence could hold: 0xC0 0xAF would give 0x2F, which fits
      // in one byte.
      bool overlong = (follow == 1 && (lead & 0x3E) == 0) ||
                      (follow == 2 && (lead & 0x1F) == 0 && (second & 0x20) == 0) ||
                      (follow == 3 && (lead & 0x0F) == 0 && (second & 0x30) == 0) ||
                      (follow == 4 && (lead & 0x07) == 0 && (second & 0x38) == 0);
      if (overlong)
        return false;
      if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
        return false;
      error = false;
    }
    if (value == 0xFEFF && mFirstChar) {
      mFirstChar = false;
      continue;
    }
    // Code points above U+FFFF keep their low 16 bits.
    out = static_cast<char16_t>(value & 0xFFFF);
    return true;
  }
}

bool EncodingParser::ReadUTF16Char(char16_t& out, bool& error) {
  error = false;
  for (;;) {
    if (Fill(2) < 2) {
      mPos = mEnd; // a last odd byte is dropped
      return false;
    }
    // Units are assembled low byte first, so a mark stored as FE FF reads as 0xFFFE and turns
    // swapping on. The bytes 00 41 then give 0x4100, delivered as 0x0041.
    uint16_t v = static_cast<uint16_t>(mBuffer[mPos] | (mBuffer[mPos + 1] << 8));
    mPos += 2;
    if (mFirstChar) {
      mFirstChar = false;
      if (v == 0xFEFF) {
        mByteSwap = false;
        continue;
      }
      if (v == 0xFFFE) {
        mByteSwap = true;
        continue;
      }
    }
    out = mByteSwap ? static_cast<char16_t>((v >> 8) | (v << 8)) : static_cast<char16_t>(v);
    return true;
  }
}

} // namespace Lumo
