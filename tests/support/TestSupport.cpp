/*
 * Keeps one temporary root per process and hands out numbered folders below it. InitTestRoot must
 * run before the first TempDir, or the folders would land relative to the current one.
 */
#include "TestSupport.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace LumoTest {

namespace {
std::filesystem::path gRoot;
std::atomic<int> gCounter{0};
} // namespace

void InitTestRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumo-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create the test folder");
  gRoot = pattern;
}

void RemoveTestRoot() {
  std::error_code ec;
  if (!gRoot.empty())
    std::filesystem::remove_all(gRoot, ec);
}

const std::filesystem::path& TestRoot() { return gRoot; }

TempDir::TempDir() {
  mPath = gRoot / ("tmp" + std::to_string(gCounter.fetch_add(1)));
  std::filesystem::create_directories(mPath);
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(mPath, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = mPath / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

} // namespace LumoTest
