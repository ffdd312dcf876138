// Parses arbitrary bytes as XML until the end or the first error. Nothing may
// crash, hang or grow without bound, and an error always comes with its text.

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "core/XMLParser.h"

namespace {

int InputFile() {
  static const int fd = memfd_create("fuzz_xml_parser", MFD_CLOEXEC);
  return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    return 0;
  Lumo::XMLParser parser;
  if (!parser.OpenFile("/proc/self/fd/" + std::to_string(fd)))
    return 0;
  Lumo::XMLElement element;
  size_t elements = 0;
  while (parser.NextElement(&element)) {
    // Every element uses up at least one character of the input.
    if (++elements > 2 * size + 2)
      __builtin_trap();
    if (element.mAttributeOrder.size() < element.mAttributes.size() && !element.mAttributes.count(u"/"))
      __builtin_trap();
  }
  if (parser.HasFailed() && parser.GetErrorText().empty())
    __builtin_trap();
  return 0;
}
