/*
 * Checks how files in several encodings are decoded to 16-bit characters, with line counting and
 * error reporting. A table pairs raw bytes with the characters, failure flag and line number they
 * must give, and the main test runs each row from disk and again from an archive. CharReader
 * drains a file through GetChar, which stops the same way at the end and at bad input, so
 * HasFailed has to be asked afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/EncodingParser.h"
#include "core/PakFormat.h"
#include "core/PakInterface.h"
#include "support/TestSupport.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

// Makes the base class's GetChar and PutBack callable from the tests through the
// using-declarations.
class CharReader : public EncodingParser {
public:
  // Every character up to the end or the first failure.
  std::u16string ReadAll() {
    std::u16string out;
    char16_t c;
    while (GetChar(c))
      out += c;
    return out;
  }
  using EncodingParser::GetChar;
  using EncodingParser::PutBack;
};

struct Case {
  const char* what;
  // Built from literals with the s suffix, which keep zero bytes inside the text; a plain literal
  // would be cut at the first one, and UTF-16 data is full of them.
  std::string bytes;
  std::u16string chars; // delivered before the end or the failure
  bool fails;
  // Starts at 1 and goes up with each line feed delivered, so "\r\n" counts once.
  int line; // line number afterwards
};

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\xFE" directly before "A" would be read as one escape. In the row above U+FFFF, the bytes F0 90
// 80 BC encode U+1003C, whose low 16 bits are 0x003C, the "<" expected. Overlong forms, surrogates
// and cut sequences fail in UTF-8, but characters before them are still delivered.
const Case kCases[] = {
    {"one byte 0xFF", "\xFF"s, u"\u00FF", false, 1},
    {"no marker: one byte per character", "\xC3\xA9\r\n"s, u"\u00C3\u00A9\r\n", false, 2},
    {"UTF-16LE", "\xFF\xFE" "A\0\xE9\0\n\0"s, u"A\u00E9\n", false, 2},
    {"UTF-16BE", "\xFE\xFF" "\0A\x30\x42"s, u"A\u3042", false, 1},
    {"UTF-16 surrogates pass through", "\xFF\xFE\x3D\xD8\x00\xDE"s, u"\xD83D\xDE00", false, 1},
    {"UTF-16 odd last byte dropped", "\xFF\xFE" "A\0B"s, u"A", false, 1},
    {"UTF-16 second mark delivered", "\xFF\xFE\xFF\xFE"s, u"\uFEFF", false, 1},
    {"UTF-8", "\xEF\xBB\xBF" "A\xC3\xA9\xE3\x81\x82"s, u"A\u00E9\u3042", false, 1},
    {"UTF-8 second signature delivered", "\xEF\xBB\xBF" "A\xEF\xBB\xBF"s, u"A\uFEFF", false, 1},
    {"UTF-8 above U+FFFF keeps 16 bits", "\xEF\xBB\xBF\xF0\x90\x80\xBC"s, u"<", false, 1},
    {"UTF-8 overlong zero", "\xEF\xBB\xBF" "a\n\xC0\x80"s, u"a\n", true, 2},
    {"UTF-8 overlong three bytes", "\xEF\xBB\xBF\xE0\x80\xAF"s, u"", true, 1},
    {"UTF-8 surrogate", "\xEF\xBB\xBF\xED\xA0\x80"s, u"", true, 1},
    {"UTF-8 U+FFFE", "\xEF\xBB\xBF\xEF\xBF\xBE"s, u"", true, 1},
    {"UTF-8 stray continuation", "\xEF\xBB\xBF" "a\x80"s, u"a", true, 1},
    {"UTF-8 lead 0xFE", "\xEF\xBB\xBF\xFE"s, u"", true, 1},
    {"UTF-8 cut at the end", "\xEF\xBB\xBF" "ab\xE3\x81"s, u"ab", true, 1},
    {"UTF-8 bad continuation", "\xEF\xBB\xBF\xC3" "A"s, u"", true, 1},
    // The marker must start the file: a leading carriage return hides it.
    {"carriage return before a mark", "\r\xFF\xFE"s, u"\r\u00FF\u00FE", false, 1},
};

// Spells each character as four hex digits, so a failed comparison shows the exact codes even
// where the text would not print.
std::string Describe(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    char buf[8];
    std::snprintf(buf, sizeof(buf), "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

} // namespace

class EncodingParserTest : public ::testing::Test {
protected:
  LumoTest::TempDir mDir;
};

TEST_F(EncodingParserTest, DecodesEachEncodingFromDiskAndFromTheArchive) {
  std::vector<PakFormat::SourceEntry> entries;
  std::vector<std::string> names;
  // These names exist just as archive entries; the copies on disk get other names, so opening one
  // of these shows that the archive is searched.
  for (size_t i = 0; i < std::size(kCases); ++i)
    names.push_back("encodingtest\\case" + std::to_string(i) + ".txt");
  for (size_t i = 0; i < std::size(kCases); ++i)
    entries.push_back({names[i], 0, kCases[i].bytes});
  std::string archive = mDir.Write("enc.pak", PakFormat::BuildArchive(entries)).string();
  ASSERT_TRUE(GetPakInterface()->AddPakFile(archive));

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    std::string disk = mDir.Write("case" + std::to_string(i) + ".txt", c.bytes).string();
    for (const std::string& name : {disk, names[i]}) {
      CharReader reader;
      ASSERT_TRUE(reader.OpenFile(name)) << name;
      EXPECT_EQ(reader.GetCurrentLineNum(), 1);
      std::u16string got = reader.ReadAll();
      EXPECT_EQ(Describe(got), Describe(c.chars)) << c.what << " from " << name;
      EXPECT_EQ(reader.HasFailed(), c.fails) << c.what;
      EXPECT_EQ(reader.GetErrorText(), c.fails ? u"Illegal Character" : u"") << c.what;
      EXPECT_EQ(reader.GetCurrentLineNum(), c.line) << c.what;
      EXPECT_EQ(reader.GetFilename(), name);
    }
  }
}

TEST_F(EncodingParserTest, ReadsAcrossTheReadAheadBuffer) {
  // Multi-byte sequences and pairs straddle every buffer boundary.
  std::string utf8 = "\xEF\xBB\xBF";
  // Big-endian, so the loop appends the high byte before the low one.
  std::string utf16 = "\xFE\xFF";
  std::u16string expect;
  for (int i = 0; i < 30000; ++i) {
    char16_t c = (i % 3 == 0) ? u'\n' : (i % 3 == 1) ? u'\u00E9' : u'\u3042';
    expect += c;
    utf8 += c == u'\n' ? "\n" : c == u'\u00E9' ? "\xC3\xA9" : "\xE3\x81\x82";
    utf16 += static_cast<char>(c >> 8);
    utf16 += static_cast<char>(c & 0xFF);
  }
  for (const std::string& bytes : {utf8, utf16}) {
    CharReader reader;
    ASSERT_TRUE(reader.OpenFile(mDir.Write("big.txt", bytes).string()));
    // Compared inside EXPECT_TRUE, so a failure does not print 30000 characters.
    EXPECT_TRUE(reader.ReadAll() == expect);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(reader.GetCurrentLineNum(), 10001);
  }
}

// Characters put back come out last in, first out, before anything from the file: "b" then a line
// feed reads as a line feed, then "b". The line feed counts when it is read, and putting it back
// takes nothing off the number, so it ends at 2.
TEST_F(EncodingParserTest, PutBackComesFirstAndCountsLines) {
  CharReader reader;
  ASSERT_TRUE(reader.OpenFile(mDir.Write("p.txt", "xy").string()));
  reader.PutBack(u'b');
  reader.PutBack(u'\n');
  EXPECT_EQ(Describe(reader.ReadAll()), Describe(u"\nbxy"));
  EXPECT_EQ(reader.GetCurrentLineNum(), 2);
}

TEST_F(EncodingParserTest, FailedOpenLeavesNothingToRead) {
  CharReader reader;
  EXPECT_FALSE(reader.OpenFile("no such/file.txt"));
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_EQ(reader.GetErrorText(), u"Unable to open file no such/file.txt");
  EXPECT_EQ(reader.GetCurrentLineNum(), 0);
  char16_t c;
  EXPECT_FALSE(reader.GetChar(c));
  EXPECT_FALSE(reader.OpenFile(mDir.Path().string()));
}
