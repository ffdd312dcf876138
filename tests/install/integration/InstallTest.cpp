// The game as a player installs it: "cmake --install" into a staging folder
// (DESTDIR), then the launcher started from somewhere else, as a desktop menu would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A PNG's width and height from its header, or 0 x 0.
std::pair<int, int> PngSize(const fs::path& p) {
  const std::string bytes = ReadAll(p);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
    return {0, 0};
  auto be32 = [&](size_t at) {
    return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) | (uint8_t(bytes[at + 2]) << 8) |
               uint8_t(bytes[at + 3]));
  };
  return {be32(16), be32(20)};
}

class InstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    stage = dir.Path() / "stage";
    root = stage / "opt" / "pellam";
    const std::string command = "DESTDIR=" + Quote(stage) + " " + Quote(LUMO_CMAKE) + " --install " +
                                Quote(LUMO_BUILD_DIR) + " --prefix /opt/pellam >" +
                                Quote(dir.Path() / "install.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path() / "install.log");
  }

  LumoTest::TempDir dir;
  fs::path stage, root;
};

TEST_F(InstallTest, PutsEverythingInItsPlace) {
  for (const char* file : {"lib/pellam-orinth/PellamOrinth", "lib/pellam-orinth/main.pak",
                           "lib/pellam-orinth/fonts.conf", "bin/pellam-orinth",
                           "share/applications/pellam-orinth.desktop"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  EXPECT_EQ(access((root / "bin/pellam-orinth").c_str(), X_OK), 0);
  for (int size : {48, 64, 128, 256}) {
    const fs::path icon =
        root / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/pellam-orinth.png";
    EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
  }
  // Nothing lands outside the staging folder's prefix.
  for (const auto& entry : fs::directory_iterator(stage))
    EXPECT_EQ(entry.path().filename(), "opt");

  const std::string entry = ReadAll(root / "share/applications/pellam-orinth.desktop");
  EXPECT_NE(entry.find("\nExec=/opt/pellam/bin/pellam-orinth\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=pellam-orinth\n"), std::string::npos) << entry;
  const std::string validate = "desktop-file-validate " + Quote(root / "share/applications/pellam-orinth.desktop") +
                               " >" + Quote(dir.Path() / "validate.log") + " 2>&1";
  const int result = std::system(validate.c_str());
  ASSERT_TRUE(WIFEXITED(result));
  ASSERT_NE(WEXITSTATUS(result), 127) << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
  EXPECT_EQ(WEXITSTATUS(result), 0) << ReadAll(dir.Path() / "validate.log");
}

// Started from another folder, the launcher finds the data beside the program,
// loads it up to the title screen, and stops in order when the desktop asks.
TEST_F(InstallTest, TheLauncherStartsTheGameFromAnyFolderAndStopsInOrder) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path log = dir.Path() / "stderr.txt";
  const std::string launcher = (root / "bin/pellam-orinth").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(elsewhere.c_str()) != 0 || !freopen(log.c_str(), "w", stderr))
      _exit(90);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LUMO_HEADLESS_MESSAGEBOX", "ok", 1);
    setenv("LUMO_DEBUG", "1", 1);
    execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  ASSERT_GT(pid, 0);

  // The loading thread reports when the start-up and title groups are loaded.
  bool loaded = false, ended = false;
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !loaded && !ended && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loaded = ReadAll(log).find("Resource Loading Time:") != std::string::npos;
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames of the title
    kill(pid, SIGTERM);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !ended && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  const std::string output = ReadAll(log);
  EXPECT_TRUE(loaded) << output;
  ASSERT_TRUE(ended) << "the game did not stop on SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_TRUE(output.rfind("[", 0) != 0 && output.find("\n[") == std::string::npos)
      << "a message box (\"[caption] text\" headless) came up: " << output;
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written into the folder it was started from";
}

} // namespace
