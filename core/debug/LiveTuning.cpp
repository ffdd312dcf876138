/*
 * Rereads the source files of marked sites and writes the literals found there into the records
 * the running sites look at. Sites enter the table when they first run and from a scan of the
 * image; the marker's address is the key both times, so the two meet in one entry. A reload goes
 * through the files with a site that has run and pairs macros with sites by line, then by order
 * within the line. Registration, scan and reload share one table behind one mutex.
 */
#include "core/debug/LiveTuning.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/debug/DebugBox.h"
#include "platform/win32/WinUser.h"

// The markers of every marked site, gathered into one section by the linker.
extern "C" {
// Weak, so a program without a single marked site still links; both addresses are then null, which
// ModValScanImage tests for.
extern const Lumo::ModValMarker __start_lumo_modval[] __attribute__((weak, visibility("hidden")));
extern const Lumo::ModValMarker __stop_lumo_modval[] __attribute__((weak, visibility("hidden")));
}

namespace Lumo {

namespace {
// Recursive because ModValReload holds it while it calls ModValScanImage, which locks it again.
std::recursive_mutex gTableMutex;
ModValTable& TheTable() {
  static ModValTable table;
  return table;
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

int64_t ModValFileTime(const std::string& path) {
  struct stat st {};
  if (stat(ResolvePathNoCase(path).c_str(), &st) != 0)
    return 0;
  // Nanoseconds keep two saves within the same second apart: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool ModValTable::ParseMarker(const char* text, std::string& path, int& line, int& index) {
  if (!text || std::strncmp(text, "LUMOMODVAL", 10) != 0)
    return false;
  std::string rest = text + 10;
  // From the end: digits, ",", digits.
  size_t e = rest.size();
  size_t i = e;
  while (i > 0 && IsDigit(rest[i - 1]))
    --i;
  if (i == e || i == 0 || rest[i - 1] != ',')
    return false;
  size_t comma = i - 1;
  size_t j = comma;
  while (j > 0 && IsDigit(rest[j - 1]))
    --j;
  if (j == comma)
    return false;
  if (std::sscanf(rest.c_str() + j, "%d,%d", &line, &index) != 2)
    return false;
  path = rest.substr(0, j);
  return !path.empty();
}

// A known key is left alone, so scan and registration may come in either order. The list stays
// sorted by line and index, which ReloadFile relies on to walk it forward only.
void ModValTable::AddSite(const void* key, const std::string& path, int line, int index) {
  File& f = mFiles[path];
  for (const Site& s : f.sites)
    if (s.key == key)
      return;
  Site site{line, index, key};
  auto at = std::upper_bound(f.sites.begin(), f.sites.end(), site, [](const Site& a, const Site& b) {
    return a.line != b.line ? a.line < b.line : a.index < b.index;
  });
  f.sites.insert(at, site);
}

// The record lives on the heap and stays at one address while the map grows, since a site keeps
// the returned pointer in a static for the rest of the run. A second call with the same key
// returns the same record.
ModValRecord* ModValTable::Register(const void* key, const std::string& path, int line, int index) {
  AddSite(key, path, line, index);
  mFiles[path].used = true;
  std::unique_ptr<ModValRecord>& r = mRecords[key];
  if (!r)
    r = std::make_unique<ModValRecord>();
  return r.get();
}

ModValRecord* ModValTable::Record(const void* key) {
  auto it = mRecords.find(key);
  return it == mRecords.end() ? nullptr : it->second.get();
}

// Expects the text just after the "(" and tries text, named constant, integer and real in that
// order. The number forms count only when ")" follows at once: "1.5f)" stops being an integer at
// the "." and is then read as the real 1.5. Blanks are not skipped.
bool ModValTable::ParseArgument(const std::string& s, ModValRecord& out) const {
  size_t i = 0;
  // A text.
  if (i < s.size() && s[i] == '"') {
    std::string text;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        text += s[i];
        continue;
      }
      if (++i >= s.size())
        return false;
      switch (s[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      default: return false;
      }
    }
    if (i >= s.size())
      return false;
    out.textValue = text;
    out.intValue = 0;
    out.realValue = 0;
    return true;
  }
  // An integer: a named constant, decimal, or hexadecimal after "0x".
  if (i < s.size() && (IsLetter(s[i]) || s[i] == '_')) {
    size_t j = i;
    while (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]) || s[j] == '_'))
      ++j;
    // An unknown word falls through to the real branch, which refuses it for having no digit.
    auto it = mNamedConstants.find(s.substr(i, j - i));
    if (it != mNamedConstants.end() && j < s.size() && s[j] == ')') {
      out.intValue = it->second;
      out.realValue = it->second;
      out.textValue.clear();
      return true;
    }
  }
  {
    size_t j = i;
    bool negative = j < s.size() && s[j] == '-';
    if (negative)
      ++j;
    // Unsigned, so too many digits wrap round instead of overflowing a signed value; 0xFFFFFFFF
    // comes out as -1, and "-5" as 0 - 5, which converts back to -5.
    uint32_t v = 0;
    size_t digits = 0;
    if (j + 1 < s.size() && s[j] == '0' && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
      for (j += 2; j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])); ++j, ++digits)
        v = v * 16 + static_cast<uint32_t>(IsDigit(s[j]) ? s[j] - '0' : (std::tolower(s[j]) - 'a' + 10));
    } else {
      for (; j < s.size() && IsDigit(s[j]); ++j, ++digits)
        v = v * 10 + static_cast<uint32_t>(s[j] - '0');
    }
    if (digits > 0 && j < s.size() && s[j] == ')') {
      if (negative)
        v = 0u - v;
      out.intValue = static_cast<int>(v);
      out.realValue = out.intValue;
      out.textValue.clear();
      return true;
    }
  }
  // A real: "-", digits, "." and digits, "f".
  {
    size_t j = i;
    if (j < s.size() && s[j] == '-')
      ++j;
    size_t start = j;
    while (j < s.size() && IsDigit(s[j]))
      ++j;
    if (j == start)
      return false;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && IsDigit(s[j]))
        ++j;
    }
    size_t numberEnd = j;
    if (j < s.size() && s[j] == 'f')
      ++j;
    if (j >= s.size() || s[j] != ')')
      return false;
    double d = std::strtod(s.substr(i, numberEnd - i).c_str(), nullptr);
    out.realValue = d;
    // Converting a double outside the range of int is undefined, so 3000000000.0 gives 0 here
    // while realValue keeps it; 2.9 is cut to 2.
    out.intValue = std::isfinite(d) && std::fabs(d) < 2147483647.0 ? static_cast<int>(d) : 0;
    out.textValue.clear();
    return true;
  }
}

// Goes through the file once, character by character, carrying the string and comment states from
// line to line so that an "M(" inside text or a comment is not taken for a site. Values stored
// before an error stay in their records.
bool ModValTable::ReloadFile(const std::string& path, File& file) {
  FILE* f = OpenFileNoCase(path, "rb");
  if (!f) {
    ShowDebugBox("ERROR: Unable to open " + path + " for reparsing.", "MODVAL ERROR!", MB_ICONERROR);
    return false;
  }
  auto fail = [&](const std::string& text) {
    if (f)
      std::fclose(f);
    f = nullptr;
    ShowDebugBox(text, "MODVAL ERROR", MB_ICONERROR);
    return false;
  };
  bool inString = false, inBlock = false, inLineComment = false;
  size_t nextSite = 0;
  int lineNo = 0;
  std::string line;
  bool eof = false;
  while (!eof) {
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
      line += static_cast<char>(c);
    if (c == EOF) {
      eof = true;
      if (line.empty())
        break;
    }
    // Dropped before the backslash test, so continued lines are also recognized in files with CRLF
    // line ends.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    ++lineNo;
    const bool endsWithBackslash = !line.empty() && line.back() == '\\';
    if (inLineComment) {
      inLineComment = endsWithBackslash;
      continue;
    }
    bool continued = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char ch = line[i];
      char next = i + 1 < line.size() ? line[i + 1] : 0;
      if (inBlock) {
        if (ch == '*' && next == '/') {
          inBlock = false;
          ++i;
        }
        continue;
      }
      if (inString) {
        // The character after a backslash is skipped, so an escaped quote does not end the string;
        // a backslash at the end of the line carries the string on to the next.
        if (ch == '\\') {
          if (i + 1 == line.size())
            continued = true;
          ++i;
        } else if (ch == '"') {
          inString = false;
        }
        continue;
      }
      if (ch == '"') {
        inString = true;
        continue;
      }
      if (ch == '/' && next == '/') {
        inLineComment = endsWithBackslash;
        break;
      }
      if (ch == '/' && next == '*') {
        inBlock = true;
        ++i;
        continue;
      }
      if (ch != '(')
        continue;
      bool macro = false;
      // The character before the M must not be a letter, which keeps names such as "NUM(" out.
      if (i >= 3 && line[i - 1] == 'M' && !IsLetter(line[i - 2]))
        macro = true; // "M(" with the M past the line's second position
      else if (i >= 2 && line[i - 1] >= '1' && line[i - 1] <= '9' && line[i - 2] == 'M' &&
               (i == 2 || !IsLetter(line[i - 3])))
        macro = true;
      if (!macro)
        continue;
      // Both the lines and the sites go upwards, so nextSite never moves back. The line numbers
      // are those of the build: adding or removing lines above a site breaks the pairing until the
      // next build.
      while (nextSite < file.sites.size() && file.sites[nextSite].line < lineNo)
        ++nextSite;
      if (nextSite >= file.sites.size() || file.sites[nextSite].line != lineNo)
        continue;
      // The first macro on a line takes the site with the lowest index: with indexes 7 and 8 on
      // one line, M(1) + M(2) stores 1 for 7 and 2 for 8.
      const Site& site = file.sites[nextSite++];
      ModValRecord parsed;
      if (!ParseArgument(line.substr(i + 1), parsed))
        return fail(StrFormat("ERROR in %s on line %d.  Parsing Error.", path.c_str(), lineNo));
      // The key is already in file.sites, so AddSite changes nothing and the site reference stays
      // valid. A site that has not run yet gets its record here and finds the new value on its
      // first run.
      ModValRecord* r = Register(site.key, path, site.line, site.index);
      r->intValue = parsed.intValue;
      r->realValue = parsed.realValue;
      r->textValue = parsed.textValue;
      r->overridden = true;
    }
    if (inString && !continued)
      return fail(StrFormat("ERROR in %s on line %d: Error parsing quotes", path.c_str(), lineNo));
  }
  if (inString)
    return fail(StrFormat("ERROR in %s on line %d: Error parsing quotes", path.c_str(), lineNo));
  if (inBlock)
    return fail(StrFormat("ERROR in %s on line %d: Error parsing block comment", path.c_str(), lineNo));
  if (inLineComment)
    return fail(StrFormat("ERROR in %s on line %d: Error parsing line comment", path.c_str(), lineNo));
  std::fclose(f);
  return true;
}

// Each used file is parsed whatever its time; the times only decide between true and the warning.
// With a baseline of 100, files of 120 and 110 move it to 120 and count as a change. The first
// file that fails ends the reload.
bool ModValTable::Reload() {
  bool changed = false;
  std::vector<std::string> parsed;
  for (auto& [path, file] : mFiles) {
    if (!file.used)
      continue;
    int64_t t = ModValFileTime(path);
    if (t > mBaseline) {
      mBaseline = t;
      changed = true;
    }
    parsed.push_back(path);
    if (!ReloadFile(path, file))
      return false;
  }
  if (changed)
    return true;
  std::string list;
  for (size_t i = 0; i < parsed.size(); ++i)
    list += (i ? "\r\n  " : "") + parsed[i];
  ShowDebugBox("WARNING: No file changes detected.  Files parsed: \r\n  " + (parsed.empty() ? std::string("none") : list),
               "MODVAL WARNING!", MB_ICONWARNING);
  return false;
}

ModValRecord* ModValRegisterSite(const ModValMarker* marker) {
  std::string path;
  int line = 0, index = 0;
  // On null, ModValPick keeps the compiled value.
  if (!marker || !ModValTable::ParseMarker(marker->text, path, line, index))
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gTableMutex);
  return TheTable().Register(marker, path, line, index);
}

void ModValScanImage() {
  std::lock_guard<std::recursive_mutex> lock(gTableMutex);
  ModValTable& t = TheTable();
  t.mScanned = true;
  if (!__start_lumo_modval || !__stop_lumo_modval)
    return;
  for (const ModValMarker* m = __start_lumo_modval; m < __stop_lumo_modval; ++m) {
    std::string path;
    int line = 0, index = 0;
    if (ModValTable::ParseMarker(m->text, path, line, index))
      t.AddSite(m, path, line, index);
  }
}

bool ModValReload() {
  std::lock_guard<std::recursive_mutex> lock(gTableMutex);
  ModValTable& t = TheTable();
  if (!t.mScanned) {
    // Starting from the program's own file time, only sources saved after the build count as
    // changed.
    t.mBaseline = ModValFileTime("/proc/self/exe");
    ModValScanImage();
  }
  return t.Reload();
}

} // namespace Lumo
