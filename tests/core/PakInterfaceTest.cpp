/*
 * Exercises PakInterface on archives that are built in a temporary folder, either by
 * PF::BuildArchive or byte by byte and then scrambled. A test adds an archive with AddPakFile,
 * opens entries by name and compares the bytes read back with the source. Names are turned into a
 * key relative to the working directory, so tests that mix archive entries with loose files first
 * enter the folder through ScopedCwd. The last test does the same through the free functions,
 * which share one reader for the whole process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/PakFormat.h"
#include "core/PakInterface.h"
#include "support/TestSupport.h"

using namespace Lumo;
namespace PF = Lumo::PakFormat;

namespace {

// Runs a test body inside a folder and goes back afterwards.
class ScopedCwd {
public:
  // mOld is initialised before the body runs, so it holds the caller's folder and not dir. In the
  // tests the object is a local, destroyed before the fixture's mDir, so the process leaves the
  // folder before TempDir is destroyed.
  explicit ScopedCwd(const std::filesystem::path& dir) : mOld(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(mOld); }

private:
  std::filesystem::path mOld;
};

std::string ReadEntry(PakInterface& pak, const char* name, const char* mode = "rb") {
  PakFile* f = pak.Open(name, mode);
  if (!f)
    return "<none>";
  std::string out;
  char buf[7];
  int n;
  while ((n = pak.Read(buf, 1, sizeof(buf), f)) > 0)
    out.append(buf, static_cast<size_t>(n));
  pak.Close(f);
  return out;
}

// The plain table of one entry followed by raw data bytes, scrambled; used to make
// damaged archives byte by byte.
std::string Scrambled(std::string plain) {
  // The parameter is a copy, so scrambling in place leaves the caller's string plain; the
  // damaged-archive test uses c.plain twice.
  PF::Scramble(plain);
  return plain;
}

std::string LE32(uint32_t v) {
  std::string s;
  PF::AppendLE(s, v, 4);
  return s;
}

// The signature and a version of zero: the first 8 bytes of a plain archive.
const std::string kHeader = LE32(PF::kSignature) + LE32(0);
// Built by count, because a literal made of zero bytes would convert to an empty string.
const std::string kTime(8, '\0');

} // namespace

class PakInterfaceTest : public ::testing::Test {
protected:
  // The file lands in mDir under the given name, so using a name again replaces the earlier
  // archive on disk.
  std::string WriteArchive(const std::string& name, const std::vector<PF::SourceEntry>& entries) {
    return mDir.Write(name, PF::BuildArchive(entries)).string();
  }

  LumoTest::TempDir mDir;
};

TEST_F(PakInterfaceTest, FindsEntriesByNormalisedNameOnlyForReadModes) {
  ScopedCwd cwd(mDir.Path());
  std::string archive = WriteArchive("main.pak", {{"properties\\resources.xml", 0, "manifest"},
                                                  {"images\\Title.png", 0, "png"}});
  // The loose file has the same name as an archive entry but other contents, so the text that
  // comes back shows which of the two was opened.
  mDir.Write("Properties/Resources.XML", "loose");
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile("main.pak"));

  for (const char* mode : {"r", "rb", "rt", "RB"})
    EXPECT_EQ(ReadEntry(pak, "Properties/Resources.XML", mode), "manifest") << mode;
  // The doubled slash collapses, x/.. cancels out and the case is folded, which leaves
  // IMAGES\TITLE.PNG.
  EXPECT_EQ(ReadEntry(pak, "images//x/../TITLE.PNG"), "png");
  // An absolute path below the working directory loses that prefix and so reaches the same entry.
  EXPECT_EQ(ReadEntry(pak, (mDir.Path() / "images/title.png").c_str()), "png");
  // Any other mode goes to the disk file, found without regard to case.
  EXPECT_EQ(ReadEntry(pak, "properties/resources.xml", "r+b"), "loose");
  EXPECT_EQ(ReadEntry(pak, "images/missing.png"), "<none>");
  EXPECT_EQ(ReadEntry(pak, "properties"), "<none>"); // a folder is not a file
  // The archive reads as itself, unscrambled.
  EXPECT_EQ(ReadEntry(pak, "main.pak").substr(0, 8), kHeader);
}

// a.txt and A.TXT have one key, so within an archive the second entry replaces the first under
// either spelling. The same holds across archives: b.txt reads b1 until two.pak is added, then b2.
TEST_F(PakInterfaceTest, LaterEntryOfTheSameNameWins) {
  std::string first = WriteArchive("one.pak", {{"a.txt", 0, "first"}, {"A.TXT", 0, "second"}, {"b.txt", 0, "b1"}});
  std::string second = WriteArchive("two.pak", {{"B.txt", 0, "b2"}});
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(first));
  EXPECT_EQ(ReadEntry(pak, "a.txt"), "second");
  EXPECT_EQ(ReadEntry(pak, "A.TXT"), "second");
  EXPECT_EQ(ReadEntry(pak, "b.txt"), "b1");
  ASSERT_TRUE(pak.AddPakFile(second));
  EXPECT_EQ(ReadEntry(pak, "b.txt"), "b2");
}

// An update copying over the archive while the game runs: the file is cut to nothing
// or rewritten, and every entry still reads as it was when the archive was added.
TEST_F(PakInterfaceTest, EntriesStillReadAfterTheArchiveFileIsTruncatedOrRewritten) {
  // The letters repeat every 23 bytes, which does not divide a power of two. Data taken from a
  // wrong 64 KiB block would therefore show: 65536 % 23 is 9, so each block starts nine letters
  // further on.
  std::string big(3 * 65536, 'x');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>('a' + i % 23);
  std::string path = WriteArchive("main.pak", {{"small.txt", 0, "small"}, {"big.bin", 0, big}});
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(path));
  // Opened before the file is cut, so that a handle already in use is covered as well as the ones
  // ReadEntry opens later.
  PakFile* open = pak.Open("big.bin", "rb");
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(ReadEntry(pak, "big.bin"), big);
  EXPECT_EQ(ReadEntry(pak, "small.txt"), "small");
  std::vector<char> tail(16);
  ASSERT_EQ(pak.Seek(open, -16, SEEK_END), 0);
  EXPECT_EQ(pak.Read(tail.data(), 1, 16, open), 16);
  EXPECT_EQ(std::string(tail.data(), 16), big.substr(big.size() - 16));
  pak.Close(open);

  WriteArchive("main.pak", {{"small.txt", 0, "other"}});
  EXPECT_EQ(ReadEntry(pak, "small.txt"), "small");
  // The new file on disk has no big.bin at all, so this entry can only come from what was held
  // since AddPakFile.
  EXPECT_EQ(ReadEntry(pak, "big.bin").size(), big.size());
}

TEST_F(PakInterfaceTest, EntryReadsMirrorTheFileFunctions) {
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(WriteArchive("x.pak", {{"crlf.txt", 0, "a\r\nb\r\r"}, {"n.bin", 0, "0123456789"}})));

  PakFile* f = pak.Open("crlf.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pak.GetChar(f), 'a');
  EXPECT_EQ(pak.GetChar(f), '\n'); // the carriage return is skipped
  EXPECT_EQ(pak.GetChar(f), 'b');
  EXPECT_FALSE(pak.Eof(f));
  // Two carriage returns are left at this point. Eof was still false in front of them; GetChar
  // skips both, finds the end and only then does Eof turn true.
  EXPECT_EQ(pak.GetChar(f), -1);
  EXPECT_TRUE(pak.Eof(f));
  // Ungetting returns the character it was given and steps back one byte, here from 6 to 5.
  EXPECT_EQ(pak.UngetChar('z', f), 'z');
  EXPECT_EQ(pak.Tell(f), 5);
  char line[8];
  pak.Seek(f, 0, SEEK_SET);
  // A line keeps its newline but loses carriage returns. The last line ends with the data and has
  // no newline, and the call after it returns null.
  ASSERT_EQ(pak.GetLine(line, sizeof(line), f), line);
  EXPECT_STREQ(line, "a\n");
  ASSERT_EQ(pak.GetLine(line, sizeof(line), f), line);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(pak.GetLine(line, sizeof(line), f), nullptr);
  pak.Close(f);

  f = pak.Open("n.bin", "rb");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  pak.Seek(f, 7, SEEK_SET);
  // A partial element is copied but not counted, and the entry is then at its end.
  EXPECT_EQ(pak.Read(buf, 4, 1, f), 0);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_TRUE(pak.Eof(f));
  // Positions are clamped to 0..10, the size of the entry. An unknown origin such as 7 leaves the
  // position alone and still returns 0. The largest long added to position 5 must end at 10 and
  // not wrap to a negative position.
  struct Case {
    long start, offset;
    int origin;
    long expect;
  } seeks[] = {
      {5, 0, SEEK_END, 10},  {5, 100, SEEK_END, 10}, {5, -3, SEEK_CUR, 2},        {5, -100, SEEK_CUR, 0},
      {5, 99, SEEK_SET, 10}, {5, 1, 7, 5},           {5, 0x7FFFFFFFFFFFFFFF, SEEK_CUR, 10},
  };
  for (const Case& c : seeks) {
    pak.Seek(f, c.start, SEEK_SET);
    EXPECT_EQ(pak.Seek(f, c.offset, c.origin), 0);
    EXPECT_EQ(pak.Tell(f), c.expect) << c.offset << " from " << c.origin;
  }
  pak.Seek(f, 2, SEEK_SET);
  // 3 * 0x7FFFFFFF does not fit in 32 bits, so the request has to be cut to the bytes left without
  // a wrapped product. All 8 bytes are copied, though only 8 / 3 = 2 elements are counted.
  EXPECT_EQ(pak.Read(buf, 3, 0x7FFFFFFF, f), 2); // 8 bytes left: two whole elements
  EXPECT_EQ(std::string(buf, 8), "23456789");
  EXPECT_EQ(pak.Read(buf, 0, 5, f), 0);
  pak.Close(f);
}

TEST_F(PakInterfaceTest, OnlyTheEndByteIsAnEmptyArchive) {
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(WriteArchive("empty.pak", {})));
  EXPECT_EQ(pak.GetEntryCount(), 1u); // the archive's own record
}

TEST_F(PakInterfaceTest, DamagedArchivesAreRefusedWhole) {
  // A flags byte of zero, the name length 5 and the name; the size and the time follow in each
  // case. Length and name are separate literals because \x05A would be read as one hex escape.
  const std::string entry = std::string(1, '\0') + "\x05" + "A.TXT";
  struct Case {
    const char* what;
    std::string plain;
  } cases[] = {
      {"empty file", ""},
      {"short header", LE32(PF::kSignature)},
      {"wrong signature", LE32(0xBAC04AC1) + LE32(0) + "\x80"},
      {"version 1", LE32(PF::kSignature) + LE32(1) + "\x80"},
      {"no end byte", kHeader},
      {"cut after the flags", kHeader + std::string(1, '\0')},
      {"cut after the name length", kHeader + std::string(1, '\0') + "\x05"},
      {"cut inside the name", kHeader + std::string(1, '\0') + "\x05" + "A.T"},
      {"cut inside the size", kHeader + entry + "\x02\x00"},
      {"cut inside the time", kHeader + entry + LE32(2) + "\0\0\0"},
      {"no end byte after an entry", kHeader + entry + LE32(2) + kTime},
      {"size past the end", kHeader + entry + LE32(3) + kTime + "\x80" + "hi"},
      {"size of 4 GiB - 1", kHeader + entry + LE32(0xFFFFFFFF) + kTime + "\x80" + "hi"},
      // 0xFFFFFFFF + 3 wraps to 2 in 32 bits, which the data area would hold.
      {"sizes summing past 32 bits",
       kHeader + entry + LE32(0xFFFFFFFF) + kTime + entry + LE32(3) + kTime + "\x80" + "hi"},
  };
  for (const Case& c : cases) {
    std::string path = mDir.Write("bad.pak", Scrambled(c.plain)).string();
    // A fresh reader for each case: a refused archive must leave no entry behind, not even the
    // record of the archive itself.
    PakInterface pak;
    EXPECT_FALSE(pak.AddPakFile(path)) << c.what;
    EXPECT_EQ(pak.GetEntryCount(), 0u) << c.what;
    std::vector<PakTableEntry> table;
    std::string stored = Scrambled(c.plain);
    // The parser is also called directly on the same bytes, so the refusal is shown to come from
    // the table and not from opening the file.
    EXPECT_FALSE(ParsePakTable(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), table)) << c.what;
  }
  // The same bytes with a size that fits are accepted.
  std::string good = mDir.Write("good.pak", Scrambled(kHeader + entry + LE32(2) + kTime + "\x80" + "hi")).string();
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(good));
  EXPECT_EQ(ReadEntry(pak, "a.txt"), "hi");
  EXPECT_FALSE(pak.AddPakFile(mDir.Path().string() + "/missing.pak"));
  EXPECT_FALSE(pak.AddPakFile(mDir.Path().string()));
}

// Keys are upper case with single backslashes, and ".." removes the part before it. A leading "."
// and a trailing separator are kept.
TEST(NormalizePakPathTest, BuildsTheLookupKey) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"images/Title.png", "IMAGES\\TITLE.PNG"}, {"a//b", "A\\B"},         {"a/b/../c", "A\\C"},
      {"a/../b", "B"},                           {"./a", ".\\A"},          {"a/", "A\\"},
      {"a\\\\b/\\c", "A\\B\\C"},                 {"a/b/../../c", "C"},     {"/../a", "A"},
      {"c:\\elsewhere\\x", "C:\\ELSEWHERE\\X"},  {"/not/the/cwd", "\\NOT\\THE\\CWD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizePakPath(c.name), c.key) << c.name;
  std::string cwd = std::filesystem::current_path().string();
  // Only a path below the working directory loses its prefix; /not/the/cwd above keeps its leading
  // backslash.
  EXPECT_EQ(NormalizePakPath(cwd + "/Sub/x.png"), "SUB\\X.PNG");
}

TEST_F(PakInterfaceTest, SearchesTheArchiveThenTheDisk) {
  ScopedCwd cwd(mDir.Path());
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(WriteArchive(
      "f.pak", {{"demos\\b.dmo", 5, "12"}, {"demos\\A.dmo", 5, "1"}, {"demos\\c.txt", 5, ""}, {"other.dmo", 5, ""}})));
  mDir.Write("demos/loose.dmo", "x");

  WIN32_FIND_DATAA data;
  std::vector<std::string> found;
  HANDLE h = pak.FindFirst("demos/*.dmo", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // FindFirst has already filled in the first match, so it is taken before FindNext is called.
  do {
    found.push_back(data.cFileName);
  } while (pak.FindNext(h, &data));
  EXPECT_TRUE(pak.FindClose(h));
  // Archive matches come first and in key order, A.dmo before b.dmo although b was written first;
  // the loose file follows. Names come without their folder.
  EXPECT_EQ(found, (std::vector<std::string>{"A.dmo", "b.dmo", "loose.dmo"}));
  EXPECT_EQ(pak.FindFirst("nothing/*.png", &data), INVALID_HANDLE_VALUE);
}

TEST_F(PakInterfaceTest, FreeFunctionsGoThroughTheProcessReader) {
  ScopedCwd cwd(mDir.Path());
  PakInterface* reader = GetPakInterface();
  ASSERT_NE(reader, nullptr);
  PakInterface local; // a second reader does not replace the published one
  EXPECT_EQ(GetPakInterface(), reader);

  mDir.Write("Loose/File.TXT", "a\r\nb");
  PakFile* f = PakOpen("loose/file.txt");
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(PakRead(buf, 1, 8, f), 4);
  EXPECT_EQ(std::string(buf, 4), "a\r\nb");
  EXPECT_NE(PakEof(f), 0);
  PakClose(f);

  // This reader is shared by the process, hence an entry name that no other test here uses.
  ASSERT_TRUE(reader->AddPakFile(WriteArchive("free.pak", {{"freefn\\entry.txt", 0, "x\ry"}})));
  f = PakOpen("FreeFn/Entry.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PakGetChar(f), 'x');
  EXPECT_EQ(PakGetChar(f), 'y');
  EXPECT_EQ(PakUngetChar('y', f), 'y');
  EXPECT_EQ(PakTell(f), 2);
  EXPECT_EQ(PakSeek(f, 0, SEEK_SET), 0);
  // Block reads keep the carriage return that PakGetChar skipped above, so all 3 bytes arrive.
  EXPECT_EQ(PakRead(buf, 1, 8, f), 3);
  EXPECT_EQ(std::string(buf, 3), "x\ry");
  PakClose(f);
}
