/*
 * Runs the packer as a child process on small directory trees and checks its exit status, its
 * listing and the files it leaves behind. Archives it packs are opened again through PakInterface,
 * so the writer is tested against the reader. For extraction, archives are also built directly
 * with PF::BuildArchive, since names such as ".." or "/evil.txt" cannot come from a source tree.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/PakFormat.h"
#include "core/PakInterface.h"
#include "support/TestSupport.h"

using namespace Lumo;
namespace fs = std::filesystem;
namespace PF = Lumo::PakFormat;

extern char** environ;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the packer with the given arguments; its exit status, with what it printed
// in out.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
  // The capture file has one fixed name and is truncated on every run, so its text has to be read
  // before the next call, and two runs at once would overwrite each other.
  fs::path capture = LumoTest::TestRoot() / "paktool.out";
  std::vector<std::string> all{LUMO_PAKTOOL};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must not change until the child has started.
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Error output is dropped, so a listing compared byte for byte holds only what went to standard
  // output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  // The child has to exit before the capture is read, or the text could be incomplete.
  waitpid(pid, &status, 0);
  if (out)
    *out = Slurp(capture);
  // A child ended by a signal gives -1, as a failed spawn does, so a crash cannot pass for the
  // refusal status 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadEntry(PakInterface& pak, const char* name, const char* mode = "rb") {
  PakFile* f = pak.Open(name, mode);
  if (!f)
    return "<none>";
  std::string out;
  char buf[64];
  int n;
  while ((n = pak.Read(buf, 1, sizeof(buf), f)) > 0)
    out.append(buf, static_cast<size_t>(n));
  pak.Close(f);
  return out;
}

// Sorted because directory iteration has no fixed order. The sort is by byte value, so
// "Properties" comes before "empty.txt". A missing root gives an empty list, and empty directories
// do not show.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> out;
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (!e.is_directory())
        out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace

class PakToolTest : public ::testing::Test {
protected:
  LumoTest::TempDir mDir;
};

TEST_F(PakToolTest, PackListAndExtractRoundTrip) {
  // The length is passed because the leading zero byte would otherwise end the string. The CR LF
  // pair would reveal a text-mode translation in the reads below.
  std::string binary("\x00\xF7\xFF\r\n\x80", 6);
  mDir.Write("src/Properties/Resources.xml", "<ResourceManifest/>");
  mDir.Write("src/images/Title.png", binary);
  mDir.Write("src/empty.txt", "");
  mDir.Write("src/vhw.dat", "loose");
  mDir.Write("src/main.pak", "an old archive");
  fs::create_symlink("/etc/hostname", mDir.Path() / "src/link.txt");
  std::string archive = (mDir.Path() / "out.pak").string();

  ASSERT_EQ(RunTool({"pack", (mDir.Path() / "src").string(), archive, "--time", "1000000000", "--exclude", "VHW.*"}),
            0);
  std::string listing;
  ASSERT_EQ(RunTool({"list", archive}, &listing), 0);
  // The upper-case pattern dropped the lower-case vhw.dat, and main.pak and the symbolic link are
  // absent too. Names are ordered without regard to case and use backslashes. 1000000000 seconds
  // after the epoch is 01:46:40 in UTC.
  EXPECT_EQ(listing, "         0  2001-09-09 01:46:40  empty.txt\n"
                     "         6  2001-09-09 01:46:40  images\\Title.png\n"
                     "        19  2001-09-09 01:46:40  Properties\\Resources.xml\n");

  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(archive));
  for (const char* mode : {"r", "rb", "rt"}) {
    EXPECT_EQ(ReadEntry(pak, "properties/resources.xml", mode), "<ResourceManifest/>");
    EXPECT_EQ(ReadEntry(pak, "IMAGES\\title.PNG", mode), binary);
  }
  EXPECT_EQ(ReadEntry(pak, "images/title.png", "r+b"), "<none>"); // not on disk
  EXPECT_EQ(ReadEntry(pak, "empty.txt"), "");

  fs::path out = mDir.Path() / "extracted";
  ASSERT_EQ(RunTool({"extract", archive, out.string()}), 0);
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Properties/Resources.xml", "empty.txt", "images/Title.png"}));
  EXPECT_EQ(Slurp(out / "images/Title.png"), binary);
  struct stat st;
  ASSERT_EQ(stat((out / "images/Title.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(PakToolTest, NamesEqualButForCaseNeedAllowDupAndTheLaterWins) {
  // Needs a file system that tells case apart; elsewhere the second write would replace the first
  // file.
  mDir.Write("src/A.txt", "upper");
  mDir.Write("src/a.txt", "lower");
  std::string archive = mDir.Write("out.pak", "kept").string();
  EXPECT_EQ(RunTool({"pack", (mDir.Path() / "src").string(), archive}), 1);
  EXPECT_EQ(Slurp(archive), "kept"); // a refused run leaves the old file alone
  EXPECT_FALSE(fs::exists(archive + ".tmp"));

  ASSERT_EQ(RunTool({"pack", (mDir.Path() / "src").string(), archive, "--allow-dup"}), 0);
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(archive));
  EXPECT_EQ(ReadEntry(pak, "A.TXT"), "lower");
}

TEST_F(PakToolTest, PackRefusesNamesTheReaderCannotFind) {
  // Each name is legal on a POSIX file system. The backslash is the separator inside an archive,
  // so "back\slash.txt" would turn into a directory and a file.
  for (const char* name : {"..x/a.txt", "caf\xC3\xA9.txt", "back\\slash.txt"}) {
    LumoTest::TempDir dir;
    dir.Write(std::string("src/") + name, "x");
    EXPECT_EQ(RunTool({"pack", (dir.Path() / "src").string(), (dir.Path() / "out.pak").string()}), 1) << name;
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak")) << name;
  }
}

TEST_F(PakToolTest, ExtractNeverWritesOutsideTheTarget) {
  for (const char* name : {"..\\evil.txt", "a\\..\\..\\evil.txt", "a/../../evil.txt", "\\evil.txt", "/evil.txt",
                           "c:\\evil.txt", ".."}) {
    LumoTest::TempDir dir;
    std::string archive =
        dir.Write("bad.pak", PF::BuildArchive({{"good.txt", 0, "fine"}, {name, 0, "evil"}})).string();
    // Two levels deep, so a name that climbs one level out of the target still lands below dir,
    // where FilesBelow sees it.
    fs::path target = dir.Path() / "deep/target";
    EXPECT_EQ(RunTool({"extract", archive, target.string()}), 1) << name;
    // Even good.txt, which comes first in the archive, is absent: one bad name leaves nothing
    // extracted.
    EXPECT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"bad.pak"})) << name;
  }

  // A link already inside the target is not followed.
  fs::path outside = mDir.Path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(mDir.Path() / "target");
  fs::create_directory_symlink(outside, mDir.Path() / "target/link");
  // Written through the link, the entry would end up as outside/x.txt.
  std::string archive = mDir.Write("link.pak", PF::BuildArchive({{"link\\x.txt", 0, "evil"}})).string();
  EXPECT_EQ(RunTool({"extract", archive, (mDir.Path() / "target").string()}), 1);
  EXPECT_TRUE(fs::is_empty(outside));

  std::string damaged = mDir.Write("damaged.pak", "not an archive").string();
  EXPECT_EQ(RunTool({"extract", damaged, (mDir.Path() / "t2").string()}), 1);
  EXPECT_EQ(RunTool({"list", damaged}), 1);
}
