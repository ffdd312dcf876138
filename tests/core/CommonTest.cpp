/*
 * Exercises the general helpers: number parsing, narrow and wide text, path arithmetic, Windows
 * version queries, folder creation and tree deletion. The pure functions run through tables of
 * input and expected output, while the file tests work on real files inside a temporary folder.
 * The version tests plant a fake system version and then ask the helpers about it. Answers to
 * those questions are cached for the process, so a planted version takes effect only once the
 * cache has been reset as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"
#include "core/Common.h"
#include "platform/win32/System.h"

using namespace Lumo;
namespace fs = std::filesystem;

// The output is checked on failure too: it starts at 77, and a rejected text must leave 0 there,
// not the old value. An "x" is accepted as the second character after "0" or "-", so "-x10" is
// minus 0x10, or -16, while "-0x10" has it one place too late and fails. A prefix or sign with no
// digits after it counts as zero.
TEST(CommonTest, StringToInt) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},          {"123", true, 123},     {"-42", true, -42},
      {"0x1F", true, 31},      {"0X1f", true, 31},     {"-x10", true, -16},
      {"-0x10", false, 0},     {"0x", true, 0},        {"-", true, 0},
      {"", false, 0},          {"12a", false, 0},      {"1x2", false, 0},
      {"00x5", false, 0},      {" 1", false, 0},       {"xff", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", true, -2147483647 - 1}, // wraps
      {"4294967297", true, 1},
      {"0xFFFFFFFF", true, -1},
  };
  // Values wrap at 32 bits and are not rejected: 4294967297 is 2^32 + 1 and gives 1. The narrow
  // and wide overloads must agree on each row, so the output is set back to 77 between the two
  // calls.
  for (const Case& c : cases) {
    int out = 77;
    EXPECT_EQ(StringToInt(std::string(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
    out = 77;
    EXPECT_EQ(StringToInt(StringToWString(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}

// The accepted form is an optional minus, digits and at most one point. Exponents and leading
// spaces are refused, and a refusal stores 0.0 over the old value.
TEST(CommonTest, StringToDouble) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {
      {u"12.5", true, 12.5}, {u".5", true, 0.5},    {u"3.", true, 3.0},  {u"-2.25", true, -2.25},
      {u"", false, 0.0},     {u"1.2.3", false, 0.0}, {u"1e3", false, 0.0}, {u" 1", false, 0.0},
      {u"0.125", true, 0.125},
  };
  for (const Case& c : cases) {
    double out = 9.0;
    EXPECT_EQ(StringToDouble(c.text, out), c.ok);
    EXPECT_DOUBLE_EQ(out, c.value);
  }
  double out = 1.0;
  EXPECT_TRUE(StringToDouble(u"-", out));
  EXPECT_EQ(out, 0.0);
  // Negative zero compares equal to 0.0, so the check above cannot tell them apart and the sign
  // bit is asked for directly.
  EXPECT_TRUE(std::signbit(out)); // negative zero
}

// Each byte becomes the character with the same number, so 0xE9 turns into U+00E9 and back without
// loss.
TEST(CommonTest, NarrowWideConversion) {
  std::string bytes = "a\xE9\xFF";
  std::u16string wide = StringToWString(bytes);
  EXPECT_EQ(wide, std::u16string(u"a\u00E9\u00FF"));
  EXPECT_EQ(WStringToString(wide), bytes);
  // U+0100 does not fit in a byte. One such character empties the whole result; it is not dropped
  // or replaced, so an empty string can also mean failure.
  EXPECT_EQ(WStringToString(u"ab\u0100c"), "");
  EXPECT_EQ(WStringToString(u""), "");
}

TEST(CommonTest, CaseTrimAndSearch) {
  // The narrow version changes ASCII letters and leaves the byte 0xE9 as it is. The wide one below
  // also maps accented, Greek and Cyrillic letters, and U+00FF goes to U+0178, outside the
  // one-byte range.
  EXPECT_EQ(StringToUpper(std::string("abc-XYZ\xE9")), "ABC-XYZ\xE9");
  EXPECT_EQ(StringToLower(std::string("ABC-xyz")), "abc-xyz");
  EXPECT_EQ(StringToUpper(std::u16string(u"abz\u00E9\u00FF\u0101\u03B1\u0430\u0451")),
            u"ABZ\u00C9\u0178\u0100\u0391\u0410\u0401");
  EXPECT_EQ(Trim(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(Trim("   "), "");

  EXPECT_TRUE(StringLessNoCase("apple", "BANANA"));
  // Texts that differ just in case are less in neither direction. An ordered container relies on
  // this to treat them as the same key.
  EXPECT_FALSE(StringLessNoCase("APPLE", "apple"));
  EXPECT_FALSE(StringLessNoCase("apple", "APPLE"));
  EXPECT_TRUE(StringLessNoCase("app", "APPLE"));
  // Compared lower-cased: 'z' sorts after '_', though 'Z' comes before it.
  EXPECT_FALSE(StringLessNoCase("Z", "_"));
  EXPECT_TRUE(StringLessNoCase("_", "Z"));
  EXPECT_EQ(StrFindNoCase("Hello World", "WORLD"), 6);
  EXPECT_EQ(StrFindNoCase("Hello", "lo"), 3);
  EXPECT_EQ(StrFindNoCase("Hello", "xyz"), -1);
  // An empty search text is found at position 0, whereas one longer than the text gives -1.
  EXPECT_EQ(StrFindNoCase("Hello", ""), 0);
  EXPECT_EQ(StrFindNoCase("", "a"), -1);
  EXPECT_EQ(StrFindNoCase("ab", "abc"), -1);
}

TEST(CommonTest, CommaSeparateAndXmlDecode) {
  EXPECT_EQ(CommaSeparate(0), u"0");
  EXPECT_EQ(CommaSeparate(999), u"999");
  EXPECT_EQ(CommaSeparate(1000), u"1,000");
  EXPECT_EQ(CommaSeparate(1234567), u"1,234,567");
  EXPECT_EQ(CommaSeparate(2147483647), u"2,147,483,647");
  // A negative number gives empty text, not a signed one.
  EXPECT_EQ(CommaSeparate(-5), u"");

  // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again. An unknown name
  // leaves just the ampersand and loses the name and its semicolon, and names are case-sensitive,
  // so "&LT;" counts as unknown. Without a later semicolon the text stays as it was.
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"a &amp;lt; b", u"a &lt; b"},
      {u"&foo;x", u"&x"},
      {u"AT&T", u"AT&T"},
      {u"&lt;&gt;&quot;&apos;&nbsp;&cr;", u"<>\"' \n"},
      {u"&;", u"&"},
      {u"&LT;", u"&"},
      {u"a & b; c", u"a & c"}, // the name runs to the next ";"
      {u"&", u"&"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XMLDecodeString(c.in), c.out);
}

// Either kind of slash separates folders, even mixed in one path. Only a dot after the last
// separator starts an extension, so "c:\a.b\file" keeps its full name, and only the last extension
// goes: "archive.tar.gz" gives "archive.tar".
TEST(CommonTest, FileNameParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"c:\\a.b\\file", "file", "c:\\a.b"},
      {"archive.tar.gz", "archive.tar", ""},
      {"images/a.png", "a", "images"},
      {"a\\b/c.txt", "c", "a\\b"},
      {"a/b\\c", "c", "a/b"},
      {"noext", "noext", ""},
      {"dir/", "", "dir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileNameWithoutExtension(c.path), c.name) << c.path;
    EXPECT_EQ(GetFileDirectory(c.path), c.dir) << c.path;
  }
  EXPECT_EQ(RemoveTrailingSlash("a/b/"), "a/b");
  EXPECT_EQ(RemoveTrailingSlash("a\\"), "a");
  EXPECT_EQ(RemoveTrailingSlash("a"), "a");
  EXPECT_EQ(RemoveTrailingSlash(""), "");
  // Empty stays empty, since adding a slash would turn "no folder" into the root. Otherwise a
  // backslash is added unless a slash of either kind is already there.
  EXPECT_EQ(AddTrailingSlash(""), "");
  EXPECT_EQ(AddTrailingSlash("a"), "a\\");
  EXPECT_EQ(AddTrailingSlash("a/"), "a/");
}

// Leading ".." steps each remove one folder from the end of the base: "../../a.png" from "fonts/"
// uses up "fonts" with the first step and keeps the second, giving "../a.png". A base that itself
// ends in ".." has no folder to remove, so the steps add up. A ".." further inside the path is
// left alone. Absolute paths ignore the base, except that one starting with a backslash takes the
// drive letter from it.
TEST(CommonTest, GetPathFrom) {
  struct Case {
    const char* path;
    const char* base;
    const char* result;
  } cases[] = {
      {"images/a.png", "fonts\\", "fonts\\images\\a.png"},
      {"../a.png", "data/fonts", "data/a.png"},
      {"../../a.png", "fonts/", "../a.png"},
      {"x/../a.png", "fonts/", "fonts/x/../a.png"},
      {"./a.png", "fonts", "fonts/a.png"},
      {"a.png", "fonts", "fonts/a.png"},
      {"a.png", "", "a.png"},
      {"c:\\x\\a.png", "fonts", "c:\\x\\a.png"},
      {"/abs/a.png", "fonts", "/abs/a.png"},
      {"\\a.png", "d:\\fonts", "d:\\a.png"},
      {"..\\a.png", "d:\\fonts\\sub", "d:\\fonts\\a.png"},
      {"../a.png", "../x/", "../a.png"},
      {"../a.png", "../", "../../a.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPathFrom(c.path, c.base), c.result) << c.path << " from " << c.base;
}

// Puts the real answers back after each test. Both the planted version and the cache outlive a
// test, so leaving either would change what later tests see.
class VersionTest : public ::testing::Test {
protected:
  void TearDown() override {
    ResetSystemVersionForTest();
    ResetVersionCache();
  }
};

TEST_F(VersionTest, DefaultIsVistaOrLaterNt) {
  ResetSystemVersionForTest();
  ResetVersionCache();
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_FALSE(IsWin9x());
}

TEST_F(VersionTest, AnswersAreCachedAfterSuccess) {
  SystemVersionForTest v;
  v.major = 4;
  v.minor = 10;
  v.platformId = VER_PLATFORM_WIN32_WINDOWS;
  // With the extended query failing, the answers have to come from the basic record.
  v.failExtended = true; // 9x knows only the basic record
  SetSystemVersionForTest(v);
  ResetVersionCache();
  EXPECT_TRUE(IsWin9x());
  EXPECT_FALSE(IsVistaOrLater());
  // Counted after both questions have been answered once, so any further query made by the
  // repeated questions below would raise it.
  int queries = SystemVersionQueryCount();
  ResetSystemVersionForTest();
  EXPECT_TRUE(IsWin9x()); // still the cached answer
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_EQ(SystemVersionQueryCount(), queries);
}

// A failed query answers false but is not remembered. The second question follows without a cache
// reset, so it can turn true only by asking the system again.
TEST_F(VersionTest, FailedQueryIsAskedAgain) {
  SystemVersionForTest v;
  v.failExtended = true;
  v.failBasic = true;
  SetSystemVersionForTest(v);
  ResetVersionCache();
  EXPECT_FALSE(IsVistaOrLater());
  ResetSystemVersionForTest();
  EXPECT_TRUE(IsVistaOrLater());
}

TEST_F(VersionTest, AppDataFolder) {
  LumoTest::TempDir dir;
  SystemVersionForTest xp;
  // Major version 5 is before Vista. There the folder setting is ignored: it reads back empty and
  // no directory is made.
  xp.major = 5;
  SetSystemVersionForTest(xp);
  ResetVersionCache();
  SetAppDataFolder(dir.Path().string() + "\\Vorlin\\Pellam Orinth");
  EXPECT_EQ(GetAppDataFolder(), "");
  EXPECT_FALSE(fs::exists(dir.Path() / "Vorlin"));

  ResetSystemVersionForTest();
  ResetVersionCache();
  SetAppDataFolder(dir.Path().string() + "\\Vorlin\\Pellam Orinth");
  // From Vista on, the folder is created with its parents, backslashes become slashes and one
  // trailing slash is added. A path that already ends in a slash gets no second one.
  EXPECT_EQ(GetAppDataFolder(), dir.Path().string() + "/Vorlin/Pellam Orinth/");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "Vorlin" / "Pellam Orinth"));
  SetAppDataFolder(dir.Path().string() + "/x/");
  EXPECT_EQ(GetAppDataFolder(), dir.Path().string() + "/x/");
  SetAppDataFolder("");
  EXPECT_EQ(GetAppDataFolder(), "");
}

TEST(CommonTest, MakeDirectoriesAndFileDate) {
  LumoTest::TempDir dir;
  std::string base = dir.Path().string();
  MakeDirectories(base + "\\one\\two/three");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "one" / "two" / "three"));
  MakeDirectories(base + "/one/two/three"); // exists: ignored

  auto file = dir.Write("one/f.txt", "x");
  fs::last_write_time(file, fs::file_time_type::clock::now());
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(GetFileDate(file.string()), static_cast<int64_t>(st.st_mtime));
  // The lookup ignores case, so "F.TXT" finds "f.txt" and gives the same whole-second time.
  EXPECT_EQ(GetFileDate(base + "/one/F.TXT"), static_cast<int64_t>(st.st_mtime));
  EXPECT_EQ(GetFileDate(base + "/missing"), 0);
  EXPECT_TRUE(AllowAllAccess(base + "/one"));
  // Permissions stay the user's own.
  struct stat after;
  ASSERT_EQ(stat((base + "/one").c_str(), &after), 0);
  // 0002 is the write bit for other users. The call reports success without having set it.
  EXPECT_EQ(after.st_mode & 0002, 0u);
}

// The links lead out of the doomed tree to files that must survive. A walk that stepped through
// the directory link would delete them.
TEST(CommonTest, DeleteTreeRemovesLinksWithoutFollowingThem) {
  LumoTest::TempDir dir;
  dir.Write("outside/keep.txt", "precious");
  dir.Write("outside/sub/keep2.txt", "precious");
  dir.Write("victim/a.txt", "1");
  dir.Write("victim/deep/b.txt", "2");
  fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "victim" / "deep" / "link");
  fs::create_symlink(dir.Path() / "outside" / "keep.txt", dir.Path() / "victim" / "filelink");

  EXPECT_TRUE(DeleteTree((dir.Path() / "victim").string()));
  EXPECT_FALSE(fs::exists(dir.Path() / "victim"));
  EXPECT_TRUE(fs::exists(dir.Path() / "outside" / "keep.txt"));
  EXPECT_TRUE(fs::exists(dir.Path() / "outside" / "sub" / "keep2.txt"));

  // A link given as the folder itself is removed, its target kept.
  fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "toplink");
  // With a trailing slash, POSIX path lookup goes through the link to its target, so the slash
  // must be dropped before the path is examined.
  EXPECT_TRUE(DeleteTree((dir.Path() / "toplink").string() + "/"));
  // symlink_status looks at the link itself; a plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "toplink")));
  EXPECT_TRUE(fs::exists(dir.Path() / "outside" / "keep.txt"));
}

TEST(CommonTest, DeleteTreeRefusesRootsAndMissingFolders) {
  LumoTest::TempDir dir;
  dir.Write("home/keep.txt", "x");
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // HOME points into the temporary folder, so the home-folder rule can be tried on files that do
  // not matter, even if the refusal should not work. Spellings with a trailing slash or "." must
  // be recognised as the same folder.
  setenv("HOME", (dir.Path() / "home").c_str(), 1);
  for (const std::string& bad : {std::string(""), std::string("a"), std::string("/"),
                                 std::string("//"), (dir.Path() / "home").string(),
                                 (dir.Path() / "home").string() + "/",
                                 (dir.Path() / "home" / ".").string()})
    EXPECT_FALSE(DeleteTree(bad)) << bad;
  setenv("HOME", oldHome.c_str(), 1);
  EXPECT_TRUE(fs::exists(dir.Path() / "home" / "keep.txt"));
  EXPECT_FALSE(DeleteTree((dir.Path() / "missing").string()));
}

TEST(CommonTest, DeleteTreeReportsPartialFailure) {
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  LumoTest::TempDir dir;
  dir.Write("t/locked/f.txt", "x");
  dir.Write("t/free.txt", "y");
  // Removing an entry needs write permission on its folder, so f.txt cannot be deleted and the
  // result must be false.
  fs::permissions(dir.Path() / "t" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(DeleteTree((dir.Path() / "t").string()));
  EXPECT_FALSE(fs::exists(dir.Path() / "t" / "free.txt")); // the walk went on
  // Write permission is given back so that what is left can be removed.
  fs::permissions(dir.Path() / "t" / "locked", fs::perms::owner_all);
}
