/*
 * Turns a fault record and the crashed process's memory map into the crash report, then into a
 * text file or an HTTP form post. The map text is parsed into sorted mappings, and the fault and
 * frame addresses are looked up in them to give the section:offset pairs printed in the report and
 * its title. MapFileSymbols works on the finished text: a map file is loaded first, then Apply
 * swaps those pairs for names. The post is built body first, because the headers need the boundary
 * and length that the body settles.
 */
#include "core/debug/CrashReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <unistd.h>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/debug/HTTPTransfer.h"
#include "platform/win32/XdgFolders.h"

namespace Lumo {

namespace {
struct ExceptionName {
  uint32_t code;
  const char* name;
};
// The entry with code 0xFFFFFFFF and no name ends the table. GetExceptionName stops there, so an
// entry added after it would not be found.
const ExceptionName kExceptionNames[] = {
    {0x40000005, "Segment Notification"}, {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},          {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},     {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},              {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"}, {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},     {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},            {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"}, {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"}, {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},       {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"}, {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"}, {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"}, {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},          {0xFFFFFFFF, nullptr},
};

// Reads exactly n hex digits of either case, so "0010" gives 16; up to 8 digits fit the result.
// out is written only on success, and a range running past the end of s fails before any character
// is read.
bool IsHex(const std::string& s, size_t at, size_t n, uint32_t& out) {
  if (at + n > s.size())
    return false;
  uint32_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0)
      return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string Hex16(uint64_t v) { return StrFormat("%016" PRIX64, v); }
} // namespace

const char* GetExceptionName(uint32_t code) {
  for (const ExceptionName& e : kExceptionNames) {
    if (e.code == 0xFFFFFFFF)
      break;
    if (e.code == code)
      return e.name;
  }
  return nullptr;
}

std::vector<CrashMapping> ParseMemoryMap(const std::string& maps) {
  std::vector<CrashMapping> out;
  size_t pos = 0;
  while (pos < maps.size()) {
    size_t e = maps.find('\n', pos);
    if (e == std::string::npos)
      e = maps.size();
    std::string line = maps.substr(pos, e - pos);
    pos = e + 1;
    unsigned long long start = 0, end = 0, off = 0;
    char perms[8] = {};
    int consumed = 0;
    // The skipped device and inode fields do not count toward the 4 results. consumed shows
    // whether they were there: it stays 0 unless the scan gets as far as %n.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s%n", &start, &end, perms, &off,
                    &consumed) < 4 || consumed <= 0)
      continue;
    // Everything after the inode is taken as the path, so a path with blanks in it stays whole.
    std::string path = Trim(line.substr(static_cast<size_t>(consumed)));
    if (path.empty() || path[0] != '/')
      continue; // anonymous memory, the stack, the heap
    out.push_back(CrashMapping{start, end, off, path});
  }
  // GetLogicalAddress numbers sections by position in this vector, so the order made here decides
  // the section numbers in the report.
  std::sort(out.begin(), out.end(), [](const CrashMapping& a, const CrashMapping& b) { return a.start < b.start; });
  return out;
}

LogicalAddress GetLogicalAddress(const std::vector<CrashMapping>& maps, uint64_t address) {
  LogicalAddress la;
  for (const CrashMapping& m : maps) {
    // The end is exclusive: an address on the border of two adjoining mappings belongs to the
    // later one.
    if (address < m.start || address >= m.end)
      continue;
    // The section is the count of this path's mappings up to and including the one holding the
    // address. With a file mapped at 0x1000-0x2000 (file offset 0) and 0x2000-0x5000 (file offset
    // 0x1000), address 0x2010 gives section 2, offset 0x10 and file offset 0x1010.
    int section = 0;
    for (const CrashMapping& n : maps) {
      if (n.path == m.path)
        ++section;
      // Compares identity, not contents. Both loops must walk the vector by reference, since
      // copies would have addresses of their own and the count would run on.
      if (&n == &m)
        break;
    }
    la.section = section;
    la.offset = static_cast<uint32_t>(address - m.start);
    la.path = m.path;
    la.module = BaseName(m.path);
    la.fileOffset = address - m.start + m.fileOffset;
    break;
  }
  return la;
}

std::string BuildCrashErrorTitle(const CrashReportInput& in) {
  LogicalAddress la = GetLogicalAddress(ParseMemoryMap(in.maps), in.dump->address);
  return StrFormat("Exception at %04X:%08X", la.section, la.offset);
}

std::string BuildCrashReportText(const CrashReportInput& in) {
  const CrashDump& d = *in.dump;
  std::vector<CrashMapping> maps = ParseMemoryMap(in.maps);
  std::string r;
  if (const char* name = GetExceptionName(d.code))
    r += StrFormat("Exception: %s (code 0x%x) at address %s in thread %X\r\n", name, d.code,
                   Hex16(d.address).c_str(), d.threadId);
  else
    r += StrFormat("Unknown exception: (code 0x%x) at address %s in thread %X\r\n", d.code,
                   Hex16(d.address).c_str(), d.threadId);
  LogicalAddress fault = GetLogicalAddress(maps, d.address);
  r += "Module: " + fault.module + "\r\n";
  r += StrFormat("Logical Address: %04X:%08X\r\n", fault.section, fault.offset);
  r += "\r\n";

  // The stack: unwound frames with symbols where they are known, else the chain of
  // frame pointers.
  uint32_t frames = std::min<uint32_t>(d.frameCount, CrashDump::kMaxFrames);
  // The frame count is already capped at kMaxFrames, so a damaged count in the dump cannot run
  // either loop further.
  if (d.walk == CrashDump::WalkUnwind) {
    for (uint32_t i = 0; i < frames; ++i) {
      const CrashDump::Frame& f = d.frames[i];
      // A zero pc ends the unwound frames even when the count says there are more.
      if (f.pc == 0)
        break;
      LogicalAddress la = GetLogicalAddress(maps, f.pc);
      std::string name;
      uint64_t disp = 0;
      // The lookup takes an offset into the module's file because the report process can have the
      // module loaded at another address. A frame without a symbol keeps its section:offset, which
      // a map file can still turn into a name.
      if (!la.path.empty() && in.symbols && in.symbols(la.path, la.fileOffset, name, disp))
        r += StrFormat("%s %s %s+%" PRIX64 "\r\n", Hex16(f.fp).c_str(), Hex16(f.pc).c_str(),
                       name.c_str(), disp);
      else
        r += StrFormat("%s %s %04X:%08X %s\r\n", Hex16(f.fp).c_str(), Hex16(f.pc).c_str(),
                       la.section, la.offset, la.module.c_str());
      r += "\r\n";
    }
  } else {
    for (uint32_t i = 0; i < frames; ++i) {
      const CrashDump::Frame& f = d.frames[i];
      LogicalAddress la = GetLogicalAddress(maps, f.pc);
      r += StrFormat("%s  %s  %04X:%08X %s\r\n", Hex16(f.pc).c_str(), Hex16(f.fp).c_str(),
                     la.section, la.offset, la.module.c_str());
    }
  }
  r += "\r\n";

  r += StrFormat("RAX:%s RBX:%s RCX:%s RDX:%s RSI:%s RDI:%s\r\n", Hex16(d.rax).c_str(),
                 Hex16(d.rbx).c_str(), Hex16(d.rcx).c_str(), Hex16(d.rdx).c_str(),
                 Hex16(d.rsi).c_str(), Hex16(d.rdi).c_str());
  r += StrFormat("R8:%s R9:%s R10:%s R11:%s R12:%s R13:%s R14:%s R15:%s\r\n", Hex16(d.r8).c_str(),
                 Hex16(d.r9).c_str(), Hex16(d.r10).c_str(), Hex16(d.r11).c_str(),
                 Hex16(d.r12).c_str(), Hex16(d.r13).c_str(), Hex16(d.r14).c_str(),
                 Hex16(d.r15).c_str());
  r += StrFormat("RIP:%s RSP:%s  RBP:%s\r\n", Hex16(d.rip).c_str(), Hex16(d.rsp).c_str(),
                 Hex16(d.rbp).c_str());
  r += StrFormat("CS:%04X SS:%04X FS:%04X GS:%04X\r\n", d.cs, d.ss, d.fs, d.gs);
  r += StrFormat("Flags:%08X\r\n", static_cast<uint32_t>(d.eflags));
  r += "\r\n";

  r += in.systemLine + "\r\n";
  if (d.hasApp && d.appInfo[0]) {
    // The application's lines date from the last snapshot, so their loaded time is moved on by the
    // whole seconds up to the crash: 2.9 s counts as 2. A crash time not later than the snapshot
    // gives 0, which leaves the text unchanged.
    int64_t seconds = d.crashNs > d.snapshotNs ? (d.crashNs - d.snapshotNs) / 1000000000 : 0;
    r += "\r\n" + AdvanceTimeLoaded(d.appInfo, seconds);
  }
  return r;
}

std::string AdvanceTimeLoaded(const std::string& appInfo, int64_t seconds) {
  const std::string key = "Time Loaded: ";
  size_t p = appInfo.find(key);
  if (p == std::string::npos || seconds <= 0)
    return appInfo;
  int h = 0, m = 0, s = 0, n = 0;
  // %n gives the length of the time as it was written, so the splice below removes just those
  // characters whatever their width. A time that does not parse leaves the text as it is.
  if (std::sscanf(appInfo.c_str() + p + key.size(), "%d:%d:%d%n", &h, &m, &s, &n) != 3)
    return appInfo;
  // 01:59:50 plus 15 seconds is 7190 + 15 = 7205, printed as 02:00:05. Hours do not wrap into
  // days: 23:59:59 plus 1 becomes 24:00:00.
  int64_t total = static_cast<int64_t>(h) * 3600 + m * 60 + s + seconds;
  std::string t = StrFormat("%02d:%02d:%02d", static_cast<int>(total / 3600),
                            static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
  return appInfo.substr(0, p + key.size()) + t + appInfo.substr(p + key.size() + static_cast<size_t>(n));
}

// --- Map files -------------------------------------------------------------------------

bool MapFileSymbols::Load(const std::string& path) {
  // Nothing is cleared first: a second file adds to the symbols already held, and a repeated
  // section:offset takes the later entry.
  FILE* f = OpenFileNoCase(path, "rb");
  if (!f)
    return false;
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      ParseLine(line);
      line.clear();
    } else if (c != '\r' && line.size() < 65536) {
      // Carriage returns are dropped because ParseLine tests exact columns and lengths. Text past
      // 65536 characters of a line is cut off, which bounds the memory used on a file without line
      // ends.
      line += static_cast<char>(c);
    }
  }
  if (!line.empty())
    ParseLine(line);
  std::fclose(f);
  return true;
}

void MapFileSymbols::ParseLine(const std::string& line) {
  uint32_t section = 0, offset = 0;
  // A symbol row has fixed columns: section in 1-4, colon at 5, offset in 6-13, name from 21 up to
  // the next blank. A row for _main at 0001:00000010 is stored under {1, 0x10}. The length test
  // comes first so that the indexing stays inside the line.
  if (line.size() > 22 && line[5] == ':' && IsHex(line, 1, 4, section) && IsHex(line, 6, 8, offset) &&
      line[20] == ' ') {
    size_t blank = line.find(' ', 21);
    if (blank != std::string::npos && blank > 21)
      mSymbols[{section, offset}] = line.substr(21, blank - 21);
    return;
  }
  // The text in the heading's first parentheses is the source file for the number rows that
  // follow, until the next heading. A heading without a closed pair empties mSourceFile, so its
  // rows are passed over instead of being credited to the previous file.
  if (line.compare(0, 12, "Line numbers") == 0) {
    size_t open = line.find('(');
    size_t close = open == std::string::npos ? open : line.find(')', open + 1);
    mSourceFile = close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
    return;
  }
  if (!mSourceFile.empty() && line.size() == 80) {
    // A row is four cells of 20 columns: line number in 0-5, section in 7-10, offset in 12-19. A
    // cell whose number is blank or not all digits is skipped, and the others are still read.
    for (size_t c = 0; c < 80; c += 20) {
      std::string num = Trim(line.substr(c, 6));
      if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos)
        continue;
      if (IsHex(line, c + 7, 4, section) && IsHex(line, c + 12, 8, offset))
        mLines[{section, offset}] = {mSourceFile, std::atoi(num.c_str())};
    }
  }
}

std::string MapFileSymbols::Apply(const std::string& text) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t section = 0, offset = 0;
    if (i + 13 <= text.size() && text[i + 4] == ':' && IsHex(text, i, 4, section) &&
        IsHex(text, i + 5, 8, offset)) {
      // upper_bound finds the first symbol past the address, so one step back is the nearest at or
      // below it. With _main at 0001:00000010, the text 0001:00000025 becomes _main+0x15. The
      // begin() test must come before the decrement, and the section must match, since the step
      // back can land in a lower section.
      auto it = mSymbols.upper_bound({section, offset});
      if (it != mSymbols.begin() && (--it)->first.first == section) {
        std::string rep = it->second;
        if (offset != it->first.second)
          rep += StrFormat("+0x%X", offset - it->first.second);
        // Source lines are found the same way, but only for an address that has a symbol.
        auto lt = mLines.upper_bound({section, offset});
        if (lt != mLines.begin() && (--lt)->first.first == section)
          rep += StrFormat("\r\n    %s line %d +0x%X", lt->second.first.c_str(), lt->second.second,
                           offset - lt->first.second);
        out += rep;
        // Skips the 13 characters of the pair; the name put in its place is not scanned again.
        i += 13;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// --- The form post ---------------------------------------------------------------------

std::string BuildCrashReportBody(const CrashReportForm& form, std::string& boundary) {
  // Extra fields are not checked against the fixed names, so an extra "prod" would go out as a
  // second part of that name.
  std::vector<std::pair<std::string, std::string>> fields(form.extraFields.begin(), form.extraFields.end());
  fields.push_back({"prod", form.product});
  fields.push_back({"version", form.version});
  fields.push_back({"usertext", form.userText});
  fields.push_back({"errortitle", form.errorTitle});
  fields.push_back({"errortext", form.errorText});
  // A part holding the boundary line would end the part early: lengthen the boundary
  // until no part holds it.
  boundary = kCrashBoundary;
  std::mt19937 rng(std::random_device{}());
  auto holds = [&](const std::string& b) {
    for (const auto& [name, value] : fields)
      if (value.find(b) != std::string::npos || name.find(b) != std::string::npos)
        return true;
    // The attachment is searched only when it is sent.
    return form.attach && form.attachment.find(b) != std::string::npos;
  };
  // Each try starts again from the fixed boundary and adds 16 random hex digits, so repeated tries
  // do not make it longer still.
  while (holds(boundary))
    boundary = std::string(kCrashBoundary) + StrFormat("%08x%08x", static_cast<unsigned>(rng()), static_cast<unsigned>(rng()));

  std::string body;
  for (const auto& [name, value] : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  if (form.attach)
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"mebrik.dmo\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
            form.attachment + "\r\n";
  body += "--" + boundary + "--\r\n";
  return body;
}

std::string BuildCrashReportRequest(const CrashReportForm& form, const std::string& serverAddress) {
  std::string boundary;
  std::string body = BuildCrashReportBody(form, boundary);
  std::string r = "POST /dovane_error.php HTTP/1.1\r\n";
  r += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
  r += "User-Agent: Mozilla/4.0 (compatible; mebrik)\r\n";
  r += "Host: " + HTTPTransfer::HostHeader(HTTPTransfer::SplitAddress(serverAddress)) + "\r\n";
  // Counts the body alone, in bytes, including any zero bytes of the attachment.
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "Connection: close\r\n";
  r += "\r\n";
  return r + body;
}

// --- crash.txt -------------------------------------------------------------------------

std::string GetCrashTextPath() {
  if (access(".", W_OK) == 0)
    return "crash.txt";
  return ProgramFolder(XdgKind::State, true) + "/crash.txt";
}

bool WriteCrashText(const std::string& path, const std::string& report) {
  FILE* f = OpenFileNoCase(path, "wb");
  if (!f)
    return false;
  std::string all = report + "\r\n";
  bool ok = std::fwrite(all.data(), 1, all.size(), f) == all.size();
  // fclose stands first so the file is closed even after a short write. Its result matters too,
  // since buffered bytes may fail to reach the file only at this point.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

} // namespace Lumo
