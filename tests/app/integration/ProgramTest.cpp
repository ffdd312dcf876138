// The game's program itself, started as a player would start it, headless: it stops
// in order when told to and saves its settings, and "-crash" ends in the crash report.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The program beside the tests in the build tree.
fs::path ProgramPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return {};
  self[n] = 0;
  return fs::path(self).parent_path().parent_path() / "game" / "PellamOrinth";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    program = ProgramPath();
    if (!fs::exists(program))
      GTEST_SKIP() << "the program is not built: " << program;
  }

  // Starts the program in the test folder on SDL's dummy drivers; message boxes
  // answer themselves on stderr.
  pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.Path().c_str()) != 0)
        _exit(90);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("LUMO_HEADLESS_MESSAGEBOX", "ok", 1);
      std::vector<char*> argv;
      std::string name = program.string();
      argv.push_back(name.data());
      std::vector<std::string> copies = args;
      for (std::string& a : copies)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(91);
    }
    return pid;
  }

  // Waits for the program up to the limit; false when it is still running.
  static bool WaitFor(pid_t pid, int& status, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits, and kills a program that never ends, so that a hang fails the test.
  static int WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!WaitFor(pid, status, limit)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
    }
    return status;
  }

  fs::path program;
  LumoTest::TempDir dir;
};

TEST_F(ProgramTest, StopsInOrderWhenToldAndKeepsItsSettings) {
  pid_t pid = Start({});
  ASSERT_GT(pid, 0);
  int status = 0;
  bool ranOn = !WaitFor(pid, status, std::chrono::milliseconds(2000));
  if (ranOn) {
    // The desktop asks it to end (as at logout): the close it gets becomes an orderly stop.
    kill(pid, SIGTERM);
    status = WaitOrKill(pid, std::chrono::milliseconds(30000));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dir.Path() / "crash.txt"));
  if (ranOn) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    std::string registry = ReadAll(fs::path(config) / "Vorlin" / "Pellam Orinth" / "registry");
    EXPECT_NE(registry.find("ScreenMode"), std::string::npos) << "settings saved at the stop";
  }
}

TEST_F(ProgramTest, CrashOptionEndsInACrashReportNamingTheProgramsFunctions) {
  pid_t pid = Start({"-crash"});
  ASSERT_GT(pid, 0);
  int status = WaitOrKill(pid, std::chrono::milliseconds(30000));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
  std::string text = ReadAll(dir.Path() / "crash.txt");
  EXPECT_EQ(text.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("\r\nModule: PellamOrinth\r\n"), std::string::npos);
  EXPECT_NE(text.find("Lumo::LumoAppBase::Initialize()"), std::string::npos) << "the program's own symbols";
  EXPECT_NE(text.find("Product: Pellam Orinth\r\n"), std::string::npos);
}

} // namespace
