#pragma once
// The printf-style engine shared by the wide and the checked formatters.
// Internal to core/: included by FormatArgs.cpp and the tests only.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/FormatArgs.h"

namespace Lumo::Format {

// The longest text a formatter produces; longer results are cut.
constexpr size_t kMaxLength = 1310720;

enum class Length : uint8_t { None, Short, Long, LongLong };
enum class Need : uint8_t { Nothing, Integer, Double, NarrowString, WideString, Pointer };

struct Spec {
  bool mMinus = false, mPlus = false, mSpace = false, mHash = false, mZero = false;
  int mWidth = 0;
  int mPrecision = -1; // -1: none
  Length mLength = Length::None;
  char mConv = 0;
};

Need Needed(const Spec& s, bool wideFormat);
template <typename CharT>
void AppendConversion(std::basic_string<CharT>& out, const Spec& s, const FormatArg& a,
                      bool wideFormat);

inline size_t Length16(const char16_t* s) {
  size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

// Formats format into out, taking each argument from source.Next(need, spec, arg).
// With checked set, a missing or mismatched argument or an unknown conversion
// makes the result false; otherwise such a conversion is copied as it stands.
template <typename CharT, typename Source>
bool Run(const CharT* format, Source& source, bool wideFormat, bool checked,
         std::basic_string<CharT>& out) {
  const CharT* p = format;
  auto clampedAdd = [](int v, int digit) {
    long long n = static_cast<long long>(v) * 10 + digit;
    return n > static_cast<long long>(kMaxLength) ? static_cast<int>(kMaxLength) : static_cast<int>(n);
  };
  auto starArg = [&](int& v) {
    Spec intSpec;
    intSpec.mConv = 'd';
    FormatArg a;
    if (!source.Next(Need::Integer, intSpec, a))
      return false;
    long long n = static_cast<int32_t>(a.mInt);
    if (n > static_cast<long long>(kMaxLength))
      n = static_cast<long long>(kMaxLength);
    if (n < -static_cast<long long>(kMaxLength))
      n = -static_cast<long long>(kMaxLength);
    v = static_cast<int>(n);
    return true;
  };

  while (*p) {
    if (out.size() >= kMaxLength) {
      out.resize(kMaxLength);
      return true;
    }
    if (*p != CharT('%')) {
      out.push_back(*p++);
      continue;
    }
    const CharT* start = p++;
    if (*p == CharT('%')) {
      out.push_back(*p++);
      continue;
    }
    Spec s;
    bool ok = true;
    for (;; ++p) {
      if (*p == CharT('-')) s.mMinus = true;
      else if (*p == CharT('+')) s.mPlus = true;
      else if (*p == CharT(' ')) s.mSpace = true;
      else if (*p == CharT('#')) s.mHash = true;
      else if (*p == CharT('0')) s.mZero = true;
      else break;
    }
    if (*p == CharT('*')) {
      ++p;
      ok = starArg(s.mWidth);
      if (ok && s.mWidth < 0) {
        s.mMinus = true;
        s.mWidth = -s.mWidth;
      }
    } else {
      while (*p >= CharT('0') && *p <= CharT('9'))
        s.mWidth = clampedAdd(s.mWidth, static_cast<int>(*p++ - CharT('0')));
    }
    if (ok && *p == CharT('.')) {
      ++p;
      s.mPrecision = 0;
      if (*p == CharT('*')) {
        ++p;
        ok = starArg(s.mPrecision);
        if (ok && s.mPrecision < 0)
          s.mPrecision = -1;
      } else {
        while (*p >= CharT('0') && *p <= CharT('9'))
          s.mPrecision = clampedAdd(s.mPrecision, static_cast<int>(*p++ - CharT('0')));
      }
    }
    if (ok) {
      if (*p == CharT('h')) {
        s.mLength = Length::Short;
        ++p;
      } else if (*p == CharT('l')) {
        ++p;
        s.mLength = Length::Long;
        if (*p == CharT('l')) {
          s.mLength = Length::LongLong;
          ++p;
        }
      } else if (*p == CharT('I') && p[1] == CharT('6') && p[2] == CharT('4')) {
        s.mLength = Length::LongLong;
        p += 3;
      }
      CharT conv = *p;
      s.mConv = (conv > 0 && conv < 128) ? static_cast<char>(conv) : 0;
      Need need = Needed(s, wideFormat);
      FormatArg a;
      if (need == Need::Nothing || !source.Next(need, s, a)) {
        ok = false;
      } else {
        ++p;
        AppendConversion(out, s, a, wideFormat);
      }
    }
    if (!ok) {
      if (checked)
        return false;
      // Copy the conversion as it stands, up to and including its last character.
      if (*p)
        ++p;
      out.append(start, p);
    }
  }
  if (out.size() > kMaxLength)
    out.resize(kMaxLength);
  return true;
}

} // namespace Lumo::Format
