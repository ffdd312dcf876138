// Reads arbitrary bytes as a demo file, then decodes every command of its stream.
// A damaged demo must be refused, or decoded, without reading outside the file.

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "core/Buffer.h"
#include "core/debug/DemoRecorder.h"

namespace {

int InputFile() {
  static const int fd = memfd_create("fuzz_demo_file", MFD_CLOEXEC);
  return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    return 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  Lumo::DemoFileContents contents;
  std::string error;
  if (!Lumo::DemoRecorder::ParseDemoFile(path, "v1.1", contents, error)) {
    if (error.empty())
      __builtin_trap();
    return 0;
  }
  if (contents.mStream.empty() || contents.mStream.size() > size)
    __builtin_trap();

  Lumo::Buffer stream;
  stream.SetData(contents.mStream.data(), static_cast<int>(contents.mStream.size()));
  int64_t bits = static_cast<int64_t>(contents.mStream.size()) * 8;
  Lumo::DemoStreamReader reader(stream, bits);
  Lumo::DemoCommand cmd;
  int64_t lastLeft = bits + 1;
  while (reader.ReadHeader(cmd)) {
    bool whole = reader.ReadPayload(cmd);
    if (cmd.mData.size() * 8 > static_cast<size_t>(bits) || reader.BitsLeft() < 0 || reader.BitsLeft() >= lastLeft)
      __builtin_trap();
    lastLeft = reader.BitsLeft();
    if (!whole)
      break;
  }
  return 0;
}
