#pragma once
// The framework's shared string, number, path and system functions.
// Narrow text is bytes; wide text is 16-bit units (std::u16string).

#include <cstdarg>
#include <cstdint>
#include <string>
#include <type_traits>
#include <string_view>

#include "core/FormatArgs.h"

namespace Lumo {

// --- System queries and the application-data folder ---------------------------

// True on the 9x family (platform id 1). Cached after the first successful query.
bool IsWin9x();
// True when the major system version is above 5. Cached likewise.
bool IsVistaOrLater();
// Forgets both cached answers, so the next call asks the system again (tests).
void ResetVersionCache();

// A copy of the application-data folder; empty when none was set. Ends with "/".
std::string GetAppDataFolder();
// Only on Vista and later: the folder becomes path with "\" turned into "/" and
// "/" appended unless path is empty or already ends with a separator. The folder
// is created on disk. On older systems nothing changes.
void SetAppDataFolder(const std::string& path);

// --- Strings -------------------------------------------------------------------

// Byte by byte in the "C" locale (ASCII letters only).
std::string StringToUpper(const std::string& text);
std::string StringToLower(const std::string& text);
// Unit by unit: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
std::u16string StringToUpper(const std::u16string& text);

// Each byte widened to the unit of the same unsigned value (0..255).
std::u16string StringToWString(const std::string& text);
// Units below 256 become one byte each; any unit of 256 or above gives "".
std::string WStringToString(const std::u16string& text);

// Without leading and trailing white space (" \t\n\v\f\r").
std::string Trim(const std::string& text);

// Ordering by case-blind byte comparison (lower-cased, unsigned).
bool StringLessNoCase(const std::string& a, const std::string& b);
// The same as a comparator type for maps keyed without regard to case.
struct StringLessNoCaseCompare {
  bool operator()(const std::string& a, const std::string& b) const {
    return StringLessNoCase(a, b);
  }
};

// Index of the first case-blind occurrence of needle in haystack, -1 when none.
// An empty needle is found at 0 in a non-empty haystack.
int StrFindNoCase(const char* haystack, const char* needle);

// Decimal, or hexadecimal after an "x" at index 1 ("0x1F", "-x10"); an optional
// leading "-". On failure out is 0 and the result false. Overflow wraps.
bool StringToInt(const std::string& text, int& out);
bool StringToInt(const std::u16string& text, int& out);
// Digits with an optional "." and leading "-"; no exponent, no blanks.
bool StringToDouble(const std::u16string& text, double& out);

// "1,234,567"; 0 gives "0"; a negative value gives "".
std::u16string CommaSeparate(int value);

// Replaces &lt; &amp; &gt; &quot; &apos; &nbsp; (a blank) and &cr; (a line feed);
// any other name gives "&". One level only.
std::u16string XMLDecodeString(const std::u16string& text);

// --- Formatting ------------------------------------------------------------------
// Texts longer than 1,310,720 characters are cut there.

// printf-style formatting of narrow text (the C library's rules).
std::string VFormat(const char* format, va_list args);
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting of wide text with the Windows meaning of the
// conversions: %s and %ls take a wide string, %hs a narrow one; %c a wide
// character, %hc a narrow one. Flags, width, precision, "*", the length
// modifiers h, l, ll and I64, and d i u x X o c s f e g E G p %% are supported.
std::u16string VFormatW(const char16_t* format, va_list args);

// Wide formatting whose arguments are recorded with their kinds: every
// conversion is checked against the argument actually passed, and a mismatch
// (or a missing argument) yields the format text unformatted. Integer arguments
// of any size satisfy any integer conversion (the length modifier sets the
// width the value is cut to); %s accepts const char16_t* or std::u16string,
// %hs const char* or std::string.
template <typename... Args>
std::u16string WStrFormat(const char16_t* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(), MakeFormatArg(args)...};
  return FormatWideChecked(format, list + 1, sizeof...(Args));
}
// The same; the name to use for format texts that come from data.
template <typename... Args>
std::u16string WStrFormatChecked(const char16_t* format, const Args&... args) {
  return WStrFormat(format, args...);
}
// Narrow formatting of a format text that comes from data, checked the same way
// (%s and %hs take a narrow string, %ls a wide one; %c a byte).
template <typename... Args>
std::string StrFormatChecked(const char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(), MakeFormatArg(args)...};
  return FormatNarrowChecked(format, list + 1, sizeof...(Args));
}

// --- Paths and folders -------------------------------------------------------------
// A separator is "\" or "/".

std::string GetFileNameWithoutExtension(const std::string& path);
// The text before the last separator; "" when there is none.
std::string GetFileDirectory(const std::string& path);
std::string RemoveTrailingSlash(const std::string& path);
// "" stays ""; a path ending with a separator is unchanged; else path + "\".
std::string AddTrailingSlash(const std::string& path);
// path resolved against base (leading "." and ".." components only). A drive
// path ("c:...") or an absolute path ("/...") is returned as it stands.
std::string GetPathFrom(const std::string& path, const std::string& base);
// Creates every folder along path; failures are ignored.
void MakeDirectories(const std::string& path);
// Removes folder and everything below it. Links are removed, never followed.
// Refuses "", names shorter than two characters, "/" and the home folder.
// True only when everything was removed.
bool DeleteTree(const std::string& folder);
// Last-write time in seconds since 1970-01-01 UTC; 0 when the file is missing.
int64_t GetFileDate(const std::string& path);
// Reports success and leaves the permissions as they are: the data folder is the
// player's own and is not opened to other users of the machine.
bool AllowAllAccess(const std::string& path);

} // namespace Lumo
