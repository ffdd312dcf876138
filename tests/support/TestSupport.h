#pragma once

#include <filesystem>
#include <string>

namespace LumoTest {

// A fresh folder under the process's temporary root, removed at destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  // Writes a file (creating folders) and returns its full path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

private:
  std::filesystem::path mPath;
};

// The per-process root the XDG folders point into for this test run.
const std::filesystem::path& TestRoot();

} // namespace LumoTest
