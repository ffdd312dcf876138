/*
 * Turns single printf conversions into text and feeds the parser in Format::Run with arguments.
 * For each conversion Run asks Needed which kind of value it takes, fetches that value from a
 * source's Next, and passes it to AppendConversion. One source walks a recorded list and compares
 * kinds; the other reads a va_list, which carries no kinds, using the C type the conversion
 * implies. Both hand over integers as 64 bits, and CutInteger later applies the width the
 * conversion asked for.
 */
#include "core/FormatArgs.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "core/Common.h"
#include "core/FormatEngine.h"

namespace Lumo {

namespace Format {

namespace {

// Reads at most limit characters, so a text printed with a precision needs no terminator within
// that range.
size_t StringLength(const char* s, size_t limit) { return strnlen(s, limit); }
size_t StringLength(const char16_t* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n])
    ++n;
  return n;
}

// The step through unsigned char stops sign extension: byte 0xE9 becomes the 16-bit unit 0x00E9,
// not 0xFFE9 where char is signed.
template <typename CharT> void AppendAscii(std::basic_string<CharT>& out, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out.push_back(static_cast<CharT>(static_cast<unsigned char>(s[i])));
}

// snprintf of one number into out, with a heap buffer when it is long.
template <typename CharT, typename V>
void AppendPrintf(std::basic_string<CharT>& out, const char* spec, V value) {
  char small[128];
  // snprintf returns the full length even when the text did not fit, which decides between the two
  // buffers. "%f" of 1e300 needs 308 characters and takes the second pass; a negative result adds
  // nothing.
  int n = std::snprintf(small, sizeof(small), spec, value);
  if (n < 0)
    return;
  if (static_cast<size_t>(n) < sizeof(small)) {
    AppendAscii(out, small, static_cast<size_t>(n));
    return;
  }
  // One more than n, because the returned length leaves out the terminator that snprintf writes.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec, value);
  AppendAscii(out, big.data(), static_cast<size_t>(n));
}

template <typename CharT> void Pad(std::basic_string<CharT>& out, int count, CharT c) {
  if (count > 0)
    out.append(static_cast<size_t>(count), c);
}

// The printf conversion "%<flags><width>[.<precision>]<length><conv>" for snprintf.
std::string BuildSpec(const Spec& s, const char* length, char conv, bool withPrecision) {
  // Minus and zero set, width 8, precision 3, length "ll" and conv 'd' give "%-08.3lld". A width
  // of 0 is left out, since a written 0 would read as the zero flag, and so is the precision -1,
  // which means none.
  std::string spec = "%";
  if (s.mMinus)
    spec += '-';
  if (s.mPlus)
    spec += '+';
  if (s.mSpace)
    spec += ' ';
  if (s.mHash)
    spec += '#';
  if (s.mZero)
    spec += '0';
  if (s.mWidth > 0)
    spec += std::to_string(s.mWidth);
  if (withPrecision && s.mPrecision >= 0)
    spec += "." + std::to_string(s.mPrecision);
  spec += length;
  spec += conv;
  return spec;
}

bool IsWideStringConv(const Spec& s, bool wideFormat) {
  // The Windows meaning: %s takes the format's own width, %S the other one;
  // h always means narrow, l always wide.
  if (s.mLength == Length::Short)
    return false;
  if (s.mLength == Length::Long)
    return true;
  // LongLong lands here as well, so %lls behaves like %s. In a wide format %s is wide and %S
  // narrow; in a narrow format it is the other way round.
  return (s.mConv == 's' || s.mConv == 'c') ? wideFormat : !wideFormat;
}

} // namespace

// Decides what Run requests from its source. Nothing marks an unknown conversion, including the 0
// that Run stores for a character outside ASCII; Run then fails or copies the text, depending on
// its checked flag.
Need Needed(const Spec& s, bool wideFormat) {
  switch (s.mConv) {
  case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
    return Need::Integer;
  case 'c': case 'C':
    return Need::Integer;
  case 'f': case 'e': case 'E': case 'g': case 'G':
    return Need::Double;
  case 's': case 'S':
    return IsWideStringConv(s, wideFormat) ? Need::WideString : Need::NarrowString;
  case 'p':
    return Need::Pointer;
  default:
    return Need::Nothing;
  }
}

// Reduces the 64-bit value to the width named by the conversion, then widens it again with or
// without sign. %hd of 70000 gives 70000 - 65536 = 4464, and %u of -1 gives 4294967295. With l or
// ll all 64 bits stay.
int64_t CutInteger(const Spec& s, int64_t v) {
  bool isSigned = s.mConv == 'd' || s.mConv == 'i';
  switch (s.mLength) {
  case Length::Short:
    return isSigned ? static_cast<int64_t>(static_cast<int16_t>(v))
                    : static_cast<int64_t>(static_cast<uint16_t>(v));
  case Length::None:
    return isSigned ? static_cast<int64_t>(static_cast<int32_t>(v))
                    : static_cast<int64_t>(static_cast<uint32_t>(v));
  default:
    return v;
  }
}

template <typename CharT>
void AppendConversion(std::basic_string<CharT>& out, const Spec& s, const FormatArg& a,
                      bool wideFormat) {
  switch (s.mConv) {
  case 'd': case 'i': {
    long long v = static_cast<long long>(CutInteger(s, a.mInt));
    // The length is "ll" whatever the format said: CutInteger has already applied the original
    // length, and the value passed is a long long.
    AppendPrintf(out, BuildSpec(s, "ll", 'd', true).c_str(), v);
    return;
  }
  case 'u': case 'x': case 'X': case 'o': {
    unsigned long long v = static_cast<unsigned long long>(CutInteger(s, a.mInt));
    AppendPrintf(out, BuildSpec(s, "ll", s.mConv, true).c_str(), v);
    return;
  }
  case 'f': case 'e': case 'E': case 'g': case 'G':
    AppendPrintf(out, BuildSpec(s, "", s.mConv, true).c_str(), a.mDouble);
    return;
  case 'p':
    // The precision is dropped because C defines none for %p.
    AppendPrintf(out, BuildSpec(s, "", 'p', false).c_str(), a.mPointer);
    return;
  case 'c': case 'C': {
    // Characters are placed by hand, as snprintf cannot write 16-bit units. Precision and the zero
    // flag have no effect here, and a zero character is stored like any other.
    bool wide = IsWideStringConv(s, wideFormat);
    CharT c;
    if (wide) {
      char16_t u = static_cast<char16_t>(a.mInt);
      // A narrow result has one byte per character. Cutting 0x0141 to a byte would show the
      // unrelated 'A' (0x41), so units above 255 become '?'.
      c = (sizeof(CharT) == 1 && u > 255) ? CharT('?') : static_cast<CharT>(u);
    } else {
      c = static_cast<CharT>(static_cast<unsigned char>(a.mInt));
    }
    if (!s.mMinus)
      Pad(out, s.mWidth - 1, CharT(' '));
    out.push_back(c);
    if (s.mMinus)
      Pad(out, s.mWidth - 1, CharT(' '));
    return;
  }
  case 's': case 'S': {
    std::basic_string<CharT> text;
    // Without a precision the engine's maximum length bounds the scan.
    size_t limit = s.mPrecision >= 0 ? static_cast<size_t>(s.mPrecision) : kMaxLength;
    // The list source lets a Pointer through to a string conversion only when it is null, so that
    // kind prints like a null string. The precision cuts this text too: %.3s gives "(nu".
    if (a.mKind == FormatArg::Kind::Pointer || (a.mKind == FormatArg::Kind::NarrowString && !a.mNarrow) ||
        (a.mKind == FormatArg::Kind::WideString && !a.mWide)) {
      AppendAscii(text, "(null)", std::min<size_t>(6, limit));
    } else if (a.mKind == FormatArg::Kind::NarrowString) {
      // A recorded length is used as it is, so zero characters inside a std::string are kept;
      // otherwise the text ends at its terminator.
      size_t n = a.mLength == FormatArg::kNulTerminated ? StringLength(a.mNarrow, limit)
                                                        : std::min(a.mLength, limit);
      AppendAscii(text, a.mNarrow, n);
    } else {
      size_t n = a.mLength == FormatArg::kNulTerminated ? StringLength(a.mWide, limit)
                                                        : std::min(a.mLength, limit);
      for (size_t i = 0; i < n; ++i) {
        char16_t u = a.mWide[i];
        text.push_back((sizeof(CharT) == 1 && u > 255) ? CharT('?') : static_cast<CharT>(u));
      }
    }
    // Width 8 with 5 characters leaves 3 blanks. A text longer than the width makes this negative,
    // which Pad ignores, so the width never cuts.
    int padding = s.mWidth - static_cast<int>(std::min<size_t>(text.size(), kMaxLength));
    if (!s.mMinus)
      Pad(out, padding, CharT(' '));
    out += text;
    if (s.mMinus)
      Pad(out, padding, CharT(' '));
    return;
  }
  default:
    return;
  }
}

// The template body is in this source file, so code elsewhere that instantiates Run links against
// these two instances.
template void AppendConversion(std::u16string&, const Spec&, const FormatArg&, bool);
template void AppendConversion(std::string&, const Spec&, const FormatArg&, bool);

} // namespace Format

namespace {

// Arguments from a recorded list: every request is checked against the kind.
class ListSource {
public:
  // Keeps the pointer and copies nothing, so the list must outlive the source.
  ListSource(const FormatArg* args, size_t count) : mArgs(args), mCount(count) {}

  bool Next(Format::Need need, const Format::Spec&, FormatArg& out) {
    if (mIndex >= mCount)
      return false;
    // The index moves on even when the kind turns out wrong; that is harmless because a checked
    // Run stops at the first false.
    const FormatArg& a = mArgs[mIndex++];
    using K = FormatArg::Kind;
    bool ok = false;
    switch (need) {
    case Format::Need::Integer: ok = a.mKind == K::Int; break;
    case Format::Need::Double: ok = a.mKind == K::Double; break;
    case Format::Need::NarrowString:
      // A literal nullptr is recorded as a Pointer, so it is accepted for a string and printed as
      // "(null)". A non-null pointer of another type is refused.
      ok = a.mKind == K::NarrowString || (a.mKind == K::Pointer && !a.mPointer);
      break;
    case Format::Need::WideString:
      ok = a.mKind == K::WideString || (a.mKind == K::Pointer && !a.mPointer);
      break;
    case Format::Need::Pointer:
      ok = a.mKind == K::Pointer || a.mKind == K::NarrowString || a.mKind == K::WideString;
      // %p of a string prints its address. The early return is needed because the assignment at
      // the end would replace the converted value with the original string argument.
      if (a.mKind == K::NarrowString || a.mKind == K::WideString) {
        out.mKind = K::Pointer;
        out.mPointer = a.mKind == K::NarrowString ? static_cast<const void*>(a.mNarrow)
                                                  : static_cast<const void*>(a.mWide);
        return true;
      }
      break;
    case Format::Need::Nothing: break;
    }
    if (ok)
      out = a;
    return ok;
  }

private:
  const FormatArg* mArgs;
  size_t mCount;
  size_t mIndex = 0;
};

} // namespace

// On any failure the partly built text is dropped and the raw format returned: "%d items" with a
// string argument stays "%d items". Arguments left over after the last conversion are ignored.
std::u16string FormatWideChecked(const char16_t* format, const FormatArg* args, size_t count) {
  if (!format)
    return std::u16string();
  ListSource source(args, count);
  std::u16string out;
  if (!Format::Run(format, source, true, true, out))
    return std::u16string(format, Format::Length16(format));
  return out;
}

std::string FormatNarrowChecked(const char* format, const FormatArg* args, size_t count) {
  if (!format)
    return std::string();
  ListSource source(args, count);
  std::string out;
  // With wideFormat false, %s takes char text and %S takes char16_t text.
  if (!Format::Run(format, source, false, true, out))
    return std::string(format);
  return out;
}

} // namespace Lumo

namespace Lumo {

namespace {

// Arguments from a va_list, read with the C types the conversion names.
class VaSource {
public:
  // Works on its own copy, so the caller's list is not advanced and the caller still ends it. The
  // destructor must end the copy exactly once, hence no copying of this class.
  explicit VaSource(va_list args) { va_copy(mArgs, args); }
  ~VaSource() { va_end(mArgs); }
  VaSource(const VaSource&) = delete;
  VaSource& operator=(const VaSource&) = delete;

  bool Next(Format::Need need, const Format::Spec& s, FormatArg& out) {
    using K = FormatArg::Kind;
    switch (need) {
    case Format::Need::Integer:
      out.mKind = K::Int;
      // char and short arrive as int through a variadic call, so int must be read for them. An
      // unsigned 4294967295 read this way becomes -1, and CutInteger restores it for %u.
      if (s.mConv == 'c' || s.mConv == 'C' || s.mLength == Format::Length::None ||
          s.mLength == Format::Length::Short)
        out.mInt = va_arg(mArgs, int);
      else if (s.mLength == Format::Length::Long)
        out.mInt = va_arg(mArgs, long);
      else
        out.mInt = va_arg(mArgs, long long);
      return true;
    case Format::Need::Double:
      out.mKind = K::Double;
      // A float argument has been promoted to double by the call.
      out.mDouble = va_arg(mArgs, double);
      return true;
    case Format::Need::NarrowString:
      out.mKind = K::NarrowString;
      // mLength keeps its default, so the text is read up to its terminator or the precision.
      out.mNarrow = va_arg(mArgs, const char*);
      return true;
    case Format::Need::WideString:
      out.mKind = K::WideString;
      out.mWide = va_arg(mArgs, const char16_t*);
      return true;
    case Format::Need::Pointer:
      out.mKind = K::Pointer;
      out.mPointer = va_arg(mArgs, const void*);
      return true;
    case Format::Need::Nothing: break;
    }
    return false;
  }

private:
  va_list mArgs;
};

} // namespace

// Runs unchecked: an unknown conversion is copied into the result, and Run cannot return false, so
// its result is not looked at. The arguments must match the format in type and number, because a
// va_list cannot be tested.
std::u16string VFormatW(const char16_t* format, va_list args) {
  if (!format)
    return std::u16string();
  VaSource source(args);
  std::u16string out;
  Format::Run(format, source, true, false, out);
  return out;
}

} // namespace Lumo
