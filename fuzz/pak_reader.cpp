// Adds arbitrary bytes as an archive, then reads every entry it accepted with each
// read operation. A damaged archive must be refused without reading outside it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/Common.h"
#include "core/PakInterface.h"

namespace {

// The input lives in an in-memory file reached by name.
int InputFile() {
  static const int fd = memfd_create("fuzz_pak_reader", MFD_CLOEXEC);
  return fd;
}

void ReadWhole(Lumo::PakInterface& pak, const std::string& name) {
  Lumo::PakFile* f = pak.Open(name.c_str(), "rb");
  if (!f)
    return;
  char buf[97];
  while (pak.Read(buf, 3, 32, f) > 0) {
  }
  pak.Seek(f, -5, SEEK_END);
  while (pak.GetChar(f) >= 0) {
  }
  pak.UngetChar('x', f);
  pak.Seek(f, 0, SEEK_SET);
  while (pak.GetLine(buf, sizeof(buf), f)) {
  }
  (void)pak.Eof(f);
  (void)pak.Tell(f);
  pak.Close(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = InputFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    return 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::vector<Lumo::PakTableEntry> table;
  bool parsed = Lumo::ParsePakTable(data, size, table);

  Lumo::PakInterface pak;
  bool added = pak.AddPakFile(path);
  if (added != parsed)
    __builtin_trap();
  if (!added)
    return 0;
  for (const Lumo::PakTableEntry& e : table) {
    if (e.mStart + e.mSize > size)
      __builtin_trap();
    // Only names that resolve to their own entry: anything else would go to disk.
    if (Lumo::NormalizePakPath(e.mName) == Lumo::StringToUpper(e.mName))
      ReadWhole(pak, e.mName);
  }
  WIN32_FIND_DATAA find;
  HANDLE h = pak.FindFirst("*", &find);
  for (int i = 0; h != INVALID_HANDLE_VALUE && i < 64 && pak.FindNext(h, &find); ++i) {
  }
  pak.FindClose(h);
  return 0;
}
