#pragma once
// The crash report's texts, built from a fault record: the report itself, the map-file
// symbols put into it, "crash.txt", and the form post that sends it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/crash/CrashSignals.h"

namespace Lumo {

// The name of an exception code, or null when the table has none.
const char* GetExceptionName(uint32_t code);

// One mapping of the crashed process's memory map.
struct CrashMapping {
  uint64_t start = 0, end = 0, fileOffset = 0;
  std::string path;
};
std::vector<CrashMapping> ParseMemoryMap(const std::string& maps);

// Where a code address lies: the module's mappings numbered from 1 in address order
// are its sections. An address in no module gives 0, 0 and empty names.
struct LogicalAddress {
  int section = 0;
  uint32_t offset = 0;
  std::string module; // file name only
  std::string path;
  uint64_t fileOffset = 0; // the address as an offset into the module's file
};
LogicalAddress GetLogicalAddress(const std::vector<CrashMapping>& maps, uint64_t address);

// A symbol for a module-file offset: its name and the distance from its start.
using CrashSymbolLookup =
    std::function<bool(const std::string& path, uint64_t fileOffset, std::string& name, uint64_t& disp)>;

struct CrashReportInput {
  const CrashDump* dump = nullptr;
  std::string maps;
  CrashSymbolLookup symbols; // may be empty: no symbols
  std::string systemLine;    // e.g. "Linux Ver: 6.1.0 #1 SMP x86_64"
};
// The report text; every line ends with CR LF.
std::string BuildCrashReportText(const CrashReportInput& in);
// "Exception at SSSS:OOOOOOOO" of the faulting address.
std::string BuildCrashErrorTitle(const CrashReportInput& in);

// The application's lines with "Time Loaded: hh:mm:ss" moved on by seconds.
std::string AdvanceTimeLoaded(const std::string& appInfo, int64_t seconds);

// Symbols of a linker map file (public symbols and line numbers by section:offset).
class MapFileSymbols {
public:
  bool Load(const std::string& path);
  void ParseLine(const std::string& line);
  // Every "SSSS:OOOOOOOO" of the text with a known symbol becomes its name (and
  // its source line when known).
  std::string Apply(const std::string& text) const;
  bool Empty() const { return mSymbols.empty(); }

private:
  using Key = std::pair<uint32_t, uint32_t>;
  std::map<Key, std::string> mSymbols;
  std::map<Key, std::pair<std::string, int>> mLines;
  std::string mSourceFile;
};

// The report as a multipart form post to the server.
struct CrashReportForm {
  std::map<std::string, std::string> extraFields; // sent first, in name order
  std::string product, version, userText, errorTitle, errorText;
  bool attach = false;
  std::string attachment; // the file's bytes
};
constexpr const char* kCrashBoundary = "---------------------------7d3e1f30eec";
// The body; boundary receives the one used (the fixed one, lengthened while any part
// holds it).
std::string BuildCrashReportBody(const CrashReportForm& form, std::string& boundary);
std::string BuildCrashReportRequest(const CrashReportForm& form, const std::string& serverAddress);

// Where "crash.txt" goes: the working directory when it is writable, else the
// program's state folder.
std::string GetCrashTextPath();
// The report and one CR LF, byte for byte; false when it cannot be written.
bool WriteCrashText(const std::string& path, const std::string& report);

} // namespace Lumo
