// The game as a player installs it: "cmake --install" into a staging folder
// (DESTDIR), then the launcher started from somewhere else, as a desktop menu would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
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

// Runs a shell command in a folder; its output goes to the log.
int Shell(const fs::path& cwd, const std::string& command, const fs::path& log) {
  const std::string line = "cd " + Quote(cwd) + " && " + command + " >" + Quote(log) + " 2>&1";
  const int result = std::system(line.c_str());
  return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

// The value of a key of a desktop entry, "" when missing.
std::string EntryValue(const std::string& entry, const std::string& key) {
  const size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos)
    return "";
  const size_t from = at + key.size() + 2;
  return entry.substr(from, entry.find('\n', from) - from);
}

// An Exec value split into its arguments as a desktop reads it: first the escapes
// of a string value, then the quoting of Exec (double quotes, inside which '"',
// '`', '$' and '\' are escaped by a backslash). Empty when it is malformed.
std::vector<std::string> ExecArguments(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char c = value[++i];
    text += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  std::vector<std::string> args;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\"`$\\", text[i + 1]))
          ++i;
        else if (std::strchr("\"`$\\", text[i]))
          return {};
        arg += text[i];
      }
      if (i == text.size())
        return {}; // no closing quote
      ++i;
    } else {
      for (; i < text.size() && text[i] != ' '; ++i) {
        if (std::strchr("\t\n\"'\\><~|&;$*?#()`", text[i]))
          return {}; // reserved outside quotes
        arg += text[i];
      }
    }
    if (arg.find('%') != std::string::npos && arg.find("%%") == std::string::npos)
      return {}; // a field code: the launcher takes none
    size_t pct;
    while ((pct = arg.find("%%")) != std::string::npos)
      arg.replace(pct, 2, "%");
    args.push_back(arg);
  }
  return args;
}

void ExpectValidEntry(const fs::path& entry, const fs::path& work) {
  const int result = Shell(work, "desktop-file-validate " + Quote(entry), work / "validate.log");
  ASSERT_NE(result, 127) << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
  EXPECT_EQ(result, 0) << ReadAll(work / "validate.log");
}

struct LaunchResult {
  bool loaded = false, ended = false;
  int status = 0;
  std::string output;
};

// Starts a program from another folder, as a desktop menu would, waits until the
// loading thread reports the start-up and title groups loaded, then asks it to stop.
LaunchResult StartAndStop(const std::string& program, const fs::path& elsewhere, const fs::path& log) {
  LaunchResult run;
  fs::create_directories(elsewhere);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(elsewhere.c_str()) != 0 || !freopen(log.c_str(), "w", stderr))
      _exit(90);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LUMO_HEADLESS_MESSAGEBOX", "ok", 1);
    setenv("LUMO_DEBUG", "1", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  if (pid < 0)
    return run;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !run.loaded && !run.ended && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.loaded = ReadAll(log).find("Resource Loading Time:") != std::string::npos;
    run.ended = waitpid(pid, &run.status, WNOHANG) == pid;
  }
  if (!run.ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames of the title
    kill(pid, SIGTERM);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !run.ended && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      run.ended = waitpid(pid, &run.status, WNOHANG) == pid;
    }
    if (!run.ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &run.status, 0);
    }
  }
  run.output = ReadAll(log);
  return run;
}

// The game started through an installed desktop entry's Exec line reaches its title.
void ExpectEntryStartsTheGame(const fs::path& entryFile, const fs::path& work) {
  const std::string entry = ReadAll(entryFile);
  const std::vector<std::string> args = ExecArguments(EntryValue(entry, "Exec"));
  ASSERT_EQ(args.size(), 1u) << entry;
  EXPECT_TRUE(fs::path(args[0]).is_absolute()) << args[0];
  EXPECT_EQ(EntryValue(entry, "TryExec"), args[0]);
  const LaunchResult run = StartAndStop(args[0], work / "elsewhere", work / "stderr.txt");
  EXPECT_TRUE(run.loaded) << run.output;
  EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "status " << run.status << ": " << run.output;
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
  ExpectValidEntry(root / "share/applications/pellam-orinth.desktop", dir.Path());
  // What an uninstall needs stays with the installed files, named as installed.
  const std::string list = ReadAll(root / "lib/pellam-orinth/installed-files.txt");
  EXPECT_NE(list.find("file /opt/pellam/bin/pellam-orinth\n"), std::string::npos) << list;
  EXPECT_NE(list.find("folder /opt/pellam\n"), std::string::npos) << list;
  EXPECT_EQ(list.find(stage.string()), std::string::npos) << "no staging folder in it: " << list;
}

// Started from another folder, the launcher finds the data beside the program,
// loads it up to the title screen, and stops in order when the desktop asks.
TEST_F(InstallTest, TheLauncherStartsTheGameFromAnyFolderAndStopsInOrder) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  const LaunchResult run = StartAndStop((root / "bin/pellam-orinth").string(), elsewhere, dir.Path() / "stderr.txt");
  EXPECT_TRUE(run.loaded) << run.output;
  ASSERT_TRUE(run.ended) << "the game did not stop on SIGTERM";
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_TRUE(run.output.rfind("[", 0) != 0 && run.output.find("\n[") == std::string::npos)
      << "a message box (\"[caption] text\" headless) came up: " << run.output;
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written into the folder it was started from";
}

// A relative prefix holding a space: the entry names the launcher by its full path,
// quoted, and a desktop starts the game with it. The uninstall needs only the
// installed list, and removes the folders the install made but not the others.
TEST(InstallLayout, ASpacedRelativePrefixStartsFromItsEntryAndUninstallsWhole) {
  LumoTest::TempDir dir;
  const fs::path prefix = dir.Path() / "my games";
  dir.Write("my games/share/keep.txt", "the player's own");
  ASSERT_EQ(Shell(dir.Path(), Quote(LUMO_CMAKE) + " --install " + Quote(LUMO_BUILD_DIR) + " --prefix './my games'",
                  dir.Path() / "install.log"),
            0)
      << ReadAll(dir.Path() / "install.log");
  const fs::path entry = prefix / "share/applications/pellam-orinth.desktop";
  EXPECT_EQ(EntryValue(ReadAll(entry), "Exec"), "\"" + (prefix / "bin/pellam-orinth").string() + "\"");
  ExpectValidEntry(entry, dir.Path());
  ExpectEntryStartsTheGame(entry, dir.Path());

  ASSERT_EQ(Shell(dir.Path(), Quote(fs::path(LUMO_SOURCE_DIR) / "scripts/install.sh") + " --uninstall './my games'",
                  dir.Path() / "uninstall.log"),
            0)
      << ReadAll(dir.Path() / "uninstall.log");
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(prefix))
    left.push_back(fs::relative(e.path(), prefix).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share", "share/keep.txt"}));
  EXPECT_NE(Shell(dir.Path(), Quote(fs::path(LUMO_SOURCE_DIR) / "scripts/install.sh") + " --uninstall './my games'",
                  dir.Path() / "again.log"),
            0)
      << "nothing left to remove";
}

// An absolute bin folder, as distributions lay out games: the launcher goes there,
// finds the program under the prefix, and the entry names it as it is.
TEST(InstallLayout, AnAbsoluteBinFolderHoldsTheLauncherThatFindsTheProgram) {
  LumoTest::TempDir dir;
  const fs::path bin = dir.Path() / "usr/games", prefix = dir.Path() / "usr";
  const std::string configure = Quote(LUMO_CMAKE) + " -S " + Quote(fs::path(LUMO_SOURCE_DIR) / "tests/install/prebuilt") +
                                " -B rules -DLUMO_BUILD=" + Quote(LUMO_BUILD_DIR) +
                                " -DCMAKE_INSTALL_BINDIR=" + Quote(bin) + " -DCMAKE_INSTALL_PREFIX=" + Quote(prefix);
  ASSERT_EQ(Shell(dir.Path(), configure, dir.Path() / "configure.log"), 0) << ReadAll(dir.Path() / "configure.log");
  ASSERT_EQ(Shell(dir.Path(), Quote(LUMO_CMAKE) + " --install rules", dir.Path() / "install.log"), 0)
      << ReadAll(dir.Path() / "install.log");
  EXPECT_TRUE(fs::is_regular_file(bin / "pellam-orinth"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "lib/pellam-orinth/PellamOrinth"));
  const fs::path entry = prefix / "share/applications/pellam-orinth.desktop";
  EXPECT_EQ(EntryValue(ReadAll(entry), "Exec"), (bin / "pellam-orinth").string());
  ExpectValidEntry(entry, dir.Path());
  ExpectEntryStartsTheGame(entry, dir.Path());
}

// How a desktop splits an Exec line, which the checks above rely on.
TEST(InstallLayout, ExecLinesSplitAsADesktopReadsThem) {
  struct Case {
    std::string value;
    std::vector<std::string> args;
  } cases[] = {
      {"/usr/games/pellam-orinth", {"/usr/games/pellam-orinth"}},
      {"\"/home/a b/bin/pellam-orinth\"", {"/home/a b/bin/pellam-orinth"}},
      {"\"/x/\\\\$y\\\\\\\\z/p\"", {"/x/$y\\z/p"}},
      {"/home/a b/p", {"/home/a", "b/p"}}, // unquoted, a space splits the path
      {"\"/home/a\"b\"", {}}, // and so does a bare quote inside them
      {"/x/100%%/p", {"/x/100%/p"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExecArguments(c.value), c.args) << c.value;
}

} // namespace
