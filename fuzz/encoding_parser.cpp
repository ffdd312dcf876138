// Reads arbitrary bytes as a text file with every encoding the sniffing can pick.
// Nothing may crash or read past the input, and no more characters may come out
// than the bytes went in.

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "core/EncodingParser.h"

namespace {

int InputFile() {
  static const int fd = memfd_create("fuzz_encoding_parser", MFD_CLOEXEC);
  return fd;
}

class Reader : public Lumo::EncodingParser {
public:
  size_t ReadAll() {
    size_t n = 0;
    char16_t c;
    while (GetChar(c)) {
      ++n;
      if (n == 3) {
        PutBack(c);
        PutBack(u'\n');
        GetChar(c);
        GetChar(c);
      }
    }
    return n;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    return 0;
  Reader reader;
  if (!reader.OpenFile("/proc/self/fd/" + std::to_string(fd)))
    return 0;
  size_t chars = reader.ReadAll();
  if (chars > size || reader.GetCurrentLineNum() < 1 ||
      static_cast<size_t>(reader.GetCurrentLineNum()) > size + 3)
    __builtin_trap();
  (void)reader.GetErrorText();
  return 0;
}
