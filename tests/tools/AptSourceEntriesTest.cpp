// The fuzz build fetches libpng's source from the package sources the system's apt
// configuration names: the entries script reads them from both forms apt knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the script for the bookworm release, with its two inputs redirected through environment
// variables, and returns what it printed. The paths are put in single quotes, so they must not
// contain one themselves.
std::string Entries(const fs::path& list, const fs::path& parts, const fs::path& out) {
  // Three steps up from this source file lead to the project's root, so the source tree must still
  // be in place when the test runs.
  const fs::path script = fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts/apt-source-entries.sh";
  // Error output goes to the same file, so a failure message can be shown below, and a stray
  // warning would break the exact comparison.
  const std::string command = "APT_SOURCE_LIST='" + list.string() + "' APT_SOURCE_PARTS='" + parts.string() + "' '" +
                              script.string() + "' bookworm >'" + out.string() + "' 2>&1";
  const int result = std::system(command.c_str());
  // system returns a wait status, not the exit code, so it has to be unpacked first.
  EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << ReadAll(out);
  return ReadAll(out);
}

// In the one-line form, a deb line turns into a deb-src entry, the existing deb-src line adds no
// second copy, and bookworm-updates counts as part of the release. The signed-by option is carried
// over, while arch and the trailing comment are dropped. The nodistro line names another suite and
// is left out.
TEST(AptSourceEntries, TheReleasesDebEntriesOfBothFormsBecomeSourceEntries) {
  LumoTest::TempDir dir;
  // Addresses of the example domain only: what the script copies is the point.
  const fs::path list = dir.Write("sources.list", "# a comment\n"
                                                  "deb http://one.example/debian bookworm main contrib\n"
                                                  "deb-src http://one.example/debian bookworm main\n"
                                                  "deb [arch=amd64 signed-by=/k/one.gpg] http://two.example/d "
                                                  "bookworm-updates main # trailing\n"
                                                  "deb http://three.example/other nodistro main\n");
  // In the stanza form, the first keeps only its bookworm suite, the second is switched off by its
  // Enabled field, and the third lists both types but must give one entry, with its inline key
  // copied line by line.
  dir.Write("parts/mirror.sources", "Types: deb\n"
                                    "URIs: http://four.example/debian-security\n"
                                    "Suites: bookworm-security trixie-security\n"
                                    "Components: main\n"
                                    "Signed-By: /k/four.gpg\n"
                                    "\n"
                                    "Types: deb\n"
                                    "URIs: http://five.example/debian\n"
                                    "Suites: bookworm\n"
                                    "Components: main\n"
                                    "Enabled: no\n"
                                    "\n"
                                    "Types: deb-src deb\n"
                                    "URIs: http://six.example/debian\n"
                                    "Suites: bookworm\n"
                                    "Components: main\n"
                                    "Signed-By:\n"
                                    " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
                                    " .\n"
                                    " -----END PGP PUBLIC KEY BLOCK-----\n");
  // The file name does not end in .list or .sources, so its otherwise matching line must not
  // appear.
  dir.Write("parts/old.list.disabled", "deb http://seven.example/debian bookworm main\n");
  // The order counts too: entries from the main list come first, then those of the parts folder,
  // each closed by a blank line.
  EXPECT_EQ(Entries(list, dir.Path() / "parts", dir.Path() / "out.txt"),
            "Types: deb-src\nURIs: http://one.example/debian\nSuites: bookworm\nComponents: main contrib\n\n"
            "Types: deb-src\nURIs: http://two.example/d\nSuites: bookworm-updates\nComponents: main\n"
            "Signed-By: /k/one.gpg\n\n"
            "Types: deb-src\nURIs: http://four.example/debian-security\nSuites: bookworm-security\n"
            "Components: main\nSigned-By: /k/four.gpg\n\n"
            "Types: deb-src\nURIs: http://six.example/debian\nSuites: bookworm\nComponents: main\n"
            "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n -----END PGP PUBLIC KEY BLOCK-----\n\n");
  // No configuration at all: nothing, and no failure.
  EXPECT_EQ(Entries(dir.Path() / "none.list", dir.Path() / "none.d", dir.Path() / "empty.txt"), "");
}

} // namespace
