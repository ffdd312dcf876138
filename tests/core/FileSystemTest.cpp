/*
 * Checks file access that ignores case and accepts backslashes on a file system where case
 * matters. Paths are matched component by component against the names really on disk, and the
 * open, existence and read helpers are tried with wrongly cased names. The fixture builds a small
 * tree with mixed-case names for each test. Later tests cover relative paths, which depend on the
 * process-wide working folder, and folder listings that are kept and must not go stale.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/FileSystem.h"
#include "support/TestSupport.h"

using namespace Lumo;
namespace fs = std::filesystem;

namespace {

// Reads from the current position until fread gives nothing more. The file stays open, and closing
// it is left to the caller.
std::string ReadAll(FILE* f) {
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    s.append(buf, n);
  return s;
}

} // namespace

class FileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    mDir.Write("Properties/Resources.XML", "manifest");
    mDir.Write("Images/Sub Folder/Logo.PNG", "png");
    // Shares its first letters with "Images", so a match on a mere prefix would pick the wrong
    // folder.
    mDir.Write("images2/x.txt", "other");
    mBase = mDir.Path().string();
  }
  LumoTest::TempDir mDir;
  std::string mBase;
};

// Backslashes turn into slashes, and each component takes the spelling found on disk. At the first
// one that does not exist the matching stops: "/images/missing/logo.png" still gets "Images", and
// the rest follows as asked. Dots and trailing slashes are kept.
TEST_F(FileSystemTest, ResolvesEachComponentWithoutRegardToCase) {
  struct Case {
    const char* asked;
    const char* found; // relative to the folder
  } cases[] = {
      {"/Properties/Resources.XML", "/Properties/Resources.XML"}, // exact
      {"\\properties\\resources.xml", "/Properties/Resources.XML"},
      {"/PROPERTIES/resources.XML", "/Properties/Resources.XML"},
      {"/images/sub folder/logo.png", "/Images/Sub Folder/Logo.PNG"},
      {"/images/SUB FOLDER/./logo.png", "/Images/Sub Folder/./Logo.PNG"},
      {"/IMAGES2/X.TXT", "/images2/x.txt"},
      {"/images/missing/logo.png", "/Images/missing/logo.png"}, // rest kept as given
      {"/Properties/", "/Properties/"},
      {"/properties/", "/Properties/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolvePathNoCase(mBase + c.asked), mBase + c.found) << c.asked;
  EXPECT_EQ(ResolvePathNoCase(""), "");
}

TEST_F(FileSystemTest, OpenReadsAndCreatesCaseBlind) {
  FILE* f = OpenFileNoCase(mBase + "\\PROPERTIES\\resources.xml", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "manifest");
  std::fclose(f);
  EXPECT_EQ(OpenFileNoCase(mBase + "/properties/nothere.xml", "rb"), nullptr);
  // On Linux, fopen can open a folder for reading and fail only at the first read, so it has to be
  // turned away explicitly.
  EXPECT_EQ(OpenFileNoCase(mBase + "/PROPERTIES", "rb"), nullptr); // a folder is no file

  // Writing an existing name in other case replaces that file.
  f = OpenFileNoCase(mBase + "/properties/RESOURCES.xml", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  // The old content had 8 bytes and "new" has 3, so this size shows that the original file was
  // overwritten and no second one was made beside it.
  EXPECT_EQ(fs::file_size(mDir.Path() / "Properties" / "Resources.XML"), 3u);

  // A new name goes into the existing folder, with the name as given.
  f = OpenFileNoCase(mBase + "/PROPERTIES/NewFile.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(mDir.Path() / "Properties" / "NewFile.txt"));
  // The folder part must exist.
  EXPECT_EQ(OpenFileNoCase(mBase + "/nofolder/new.txt", "w"), nullptr);
  // Only the folder part takes the spelling on disk; the new file name keeps the case it was
  // given.
  EXPECT_EQ(ResolveNewPathNoCase(mBase + "/images/NEW.png"), mBase + "/Images/NEW.png");
}

TEST_F(FileSystemTest, ExistenceAndWholeFileReads) {
  EXPECT_TRUE(FileExists(mBase + "/images/sub folder/LOGO.png"));
  // A folder counts as existing; IsDirectory is what tells it from a file.
  EXPECT_TRUE(FileExists(mBase + "/images"));
  EXPECT_FALSE(FileExists(mBase + "/images/none"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(IsDirectory(mBase + "/IMAGES"));
  EXPECT_FALSE(IsDirectory(mBase + "/images2/x.txt"));

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(mBase + "/IMAGES2/x.TXT", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "other");
  // Steps of 7 run through all 256 byte values, zeros included, so a read that stopped at a zero
  // or translated line ends would show.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  mDir.Write("big.bin", big);
  ASSERT_TRUE(ReadFileBytes(mBase + "/BIG.bin", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  EXPECT_FALSE(ReadFileBytes(mBase + "/missing", bytes));
  // The vector still held the big file, and a failed read must empty it rather than leave old
  // bytes behind.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadFileBytes(mBase + "/images", bytes)); // a folder
}

TEST(FileSystemRelativeTest, RelativePathsResolveFromTheWorkingFolder) {
  LumoTest::TempDir dir;
  dir.Write("Data/File.Txt", "d");
  fs::path old = fs::current_path();
  // The working folder belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECTs, which carry on after a failure, so that step is still reached.
  fs::current_path(dir.Path());
  EXPECT_EQ(ResolvePathNoCase("data\\file.txt"), "Data/File.Txt");
  EXPECT_EQ(ResolvePathNoCase("./DATA/FILE.TXT"), "./Data/File.Txt");
  fs::current_path(old);
}

// Listings of folders are kept between lookups; names added or removed later, also
// in a long-settled folder, must still be seen.
TEST_F(FileSystemTest, LookupsSeeNamesAddedAndRemovedLater) {
  const fs::path folder = mDir.Path() / "Sounds";
  fs::create_directories(folder);
  mDir.Write("Sounds/Click.WAV", "1");
  EXPECT_EQ(ResolvePathNoCase(mBase + "/sounds/click.wav"), mBase + "/Sounds/Click.WAV");
  // The name is not there yet, so it comes back as given. This lookup may leave a listing without
  // it, which the next one must not trust.
  EXPECT_EQ(ResolvePathNoCase(mBase + "/sounds/beep.wav"), mBase + "/Sounds/beep.wav");

  mDir.Write("Sounds/BEEP.wav", "2");
  EXPECT_EQ(ResolvePathNoCase(mBase + "/sounds/beep.wav"), mBase + "/Sounds/BEEP.wav");

  // Age the folder so its listing is kept, then change it again.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(folder, old);
  EXPECT_EQ(ResolvePathNoCase(mBase + "/sounds/beep.wav"), mBase + "/Sounds/BEEP.wav");
  // Removing and adding entries moves the folder's modification time away from the aged value,
  // which shows that a kept listing is out of date. The same name returns in another case, so an
  // old listing would give "BEEP.wav".
  fs::remove(folder / "BEEP.wav");
  mDir.Write("Sounds/Beep.Wav", "3");
  EXPECT_EQ(ResolvePathNoCase(mBase + "/sounds/beep.wav"), mBase + "/Sounds/Beep.Wav");
}
