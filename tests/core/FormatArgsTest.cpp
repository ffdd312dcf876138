/*
 * Checks printf-style formatting in narrow and wide text. The plain functions are compared with
 * known output, and the checked ones get arguments that do not fit the format and must return it
 * untouched. A small variadic wrapper feeds VFormatW, which takes a va_list. The last tests push
 * widths and lengths up to the size at which output is cut.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/Common.h"

using namespace Lumo;

namespace {

// Packs its arguments into a va_list the way a variadic caller would. They arrive promoted: a
// float as double, a character as int.
std::u16string CallVFormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = VFormatW(format, args);
  va_end(args);
  return s;
}

// Gives empty text if a character is above U+00FF, so results with such characters have to be
// compared as wide text.
std::string Narrow(const std::u16string& s) { return WStringToString(s); }

} // namespace

// A negative "*" width means left alignment, so -4 with 1 gives "1" and three spaces. "%hd" keeps
// 16 bits: 70000 - 65536 is 4464. The expected "\xE9" is split from "de" because both letters are
// hex digits and would join the escape.
TEST(FormatTest, WideConversions) {
  const char16_t* wide = u"w\u00E9de";
  struct Case {
    std::u16string got;
    const char* expected;
  } cases[] = {
      {WStrFormat(u"%d|%i|%u", -5, 7, 4294967295u), "-5|7|4294967295"},
      {WStrFormat(u"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), "   42|42   |00042|+42| 42"},
      {WStrFormat(u"%x|%X|%#x|%o|%#o", 255, 255, 255, 8, 8), "ff|FF|0xff|10|010"},
      {WStrFormat(u"%.3d|%8.3d", 7, 7), "007|     007"},
      {WStrFormat(u"%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 5), "   1|2  |005"},
      {WStrFormat(u"%*d", -4, 1), "1   "},
      {WStrFormat(u"%hd|%hu", 70000, 70000), "4464|4464"},
      {WStrFormat(u"%d", -1LL), "-1"},
      {WStrFormat(u"%u", int64_t{0x1FFFFFFFF}), "4294967295"}, // cut to 32 bits
      {WStrFormat(u"%lld|%I64d|%I64u", -9000000000LL, 9000000000LL, uint64_t{18446744073709551615u}),
       "-9000000000|9000000000|18446744073709551615"},
      {WStrFormat(u"%ld", 123456789012L), "123456789012"},
      {WStrFormat(u"%f|%.2f|%8.3f|%-8.1f|", 1.5, 3.14159, 2.5, 2.5), "1.500000|3.14|   2.500|2.5     |"},
      {WStrFormat(u"%e|%E|%g|%G", 12345.678, 0.00012, 0.0001, 1e20), "1.234568e+04|1.200000E-04|0.0001|1E+20"},
      {WStrFormat(u"%s|%ls|%hs|%S", wide, wide, "narrow", "N"), "w\xE9""de|w\xE9""de|narrow|N"},
      {WStrFormat(u"[%6s][%-6s][%.2s][%6.1hs]", u"ab", u"ab", u"abcdef", "xyz"),
       "[    ab][ab    ][ab][     x]"},
      {WStrFormat(u"%s|%hs", std::u16string(u"str"), std::string("nar")), "str|nar"},
      {WStrFormat(u"%c%c%hc|%3c|%-3c|", u'a', 0xE9, 'z', u'b', u'c'), "a\xE9z|  b|c  |"},
      {WStrFormat(u"100%% %d%%", 5), "100% 5%"},
      {WStrFormat(u"no conversions"), "no conversions"},
      {WStrFormat(u"%s", static_cast<const char16_t*>(nullptr)), "(null)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(c.got), c.expected);
  EXPECT_EQ(WStrFormat(u"%c", u'\u4E2D'), u"\u4E2D");
  EXPECT_EQ(WStrFormat(u"%s!", u"\u4E2D\u6587"), u"\u4E2D\u6587!");
  int x = 0;
  // The look of a pointer depends on the platform, so the narrow formatter supplies the expected
  // text.
  EXPECT_EQ(WStrFormat(u"%p", &x), StringToWString(StrFormat("%p", static_cast<void*>(&x))));
}

// One bad conversion returns the whole format, not a half-filled text: "%d and %d" with a single
// argument does not become "1 and". Surplus arguments do no harm and are ignored.
TEST(FormatTest, CheckedFormatGivesTextUnformattedOnMismatch) {
  struct Case {
    std::u16string got;
    const char16_t* expected;
  } cases[] = {
      {WStrFormatChecked(u"%s points", 5), u"%s points"},         // int for a string
      {WStrFormatChecked(u"%d points", u"five"), u"%d points"},   // string for an int
      {WStrFormatChecked(u"%hs", u"wide"), u"%hs"},               // wide for narrow
      {WStrFormatChecked(u"%s", "narrow"), u"%s"},                // narrow for wide
      {WStrFormatChecked(u"%f", 3), u"%f"},                       // int for a real
      {WStrFormatChecked(u"%d and %d", 1), u"%d and %d"},         // too few
      {WStrFormatChecked(u"%n", 1), u"%n"},                       // never supported
      {WStrFormatChecked(u"%q", 1), u"%q"},                       // unknown
      {WStrFormatChecked(u"%*d", u"x", 1), u"%*d"},               // bad width argument
      {WStrFormatChecked(u"50%"), u"50%"},                        // dangling %
      {WStrFormatChecked(u"%d extra", 1, 2), u"1 extra"},         // extra arguments are ignored
      {WStrFormatChecked(u"%s has %d", u"Ann", 3), u"Ann has 3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.expected) << Narrow(c.expected);

  EXPECT_EQ(StrFormatChecked("%s=%d", "a", 1), "a=1");
  EXPECT_EQ(StrFormatChecked("%s=%d", 1, "a"), "%s=%d");
  EXPECT_EQ(StrFormatChecked("%ls|%c", u"wide", 'c'), "wide|c");
}

TEST(FormatTest, HugeWidthsAreCut) {
  // A width from data cannot make the text grow past the formatter's limit.
  std::u16string s = WStrFormatChecked(u"%999999999d|", 1);
  // The limit holds for the finished text, not just for one field.
  EXPECT_EQ(s.size(), 1310720u);
  std::u16string t = WStrFormatChecked(u"%.999999999s|", u"ab");
  // A huge precision is only an upper bound for a string; "ab" stays two characters, so nothing is
  // cut and the bar follows.
  EXPECT_EQ(t, u"ab|");
}

TEST(FormatTest, VFormatWReadsTheArgumentList) {
  // The casts give each argument the type its conversion reads from the list, since nothing
  // converts it on the way. 2.25 lies exactly between two tenths and rounds to the even one, 2.2.
  EXPECT_EQ(CallVFormatW(u"%s=%d, %hs %c %.1f %lld", u"k", 12, "n", static_cast<int>(u'w'), 2.25,
                         static_cast<long long>(-7)),
            u"k=12, n w 2.2 -7");
  // The unknown conversion takes no argument, so 3 is still there for "%d". The checked functions
  // would return the whole format here.
  EXPECT_EQ(CallVFormatW(u"%y|%d", 3), u"%y|3"); // an unknown conversion is copied
}

TEST(FormatTest, NarrowFormatLengths) {
  // Around the first buffer (160) and far beyond it; each try has its own argument copy.
  for (size_t n : {size_t{159}, size_t{160}, size_t{161}, size_t{1000000}}) {
    // The number adds three characters, so the result is exactly n long; its last digits are
    // checked because a buffer one too small would lose them first.
    std::string filler(n - 3, 'a');
    std::string s = StrFormat("%s%d", filler.c_str(), 123);
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s.substr(s.size() - 3), "123");
  }
  std::string huge(1400000, 'b');
  // Longer output is cut at the limit and still returned, not reported as an error.
  EXPECT_EQ(StrFormat("%s", huge.c_str()).size(), 1310720u);
  EXPECT_EQ(StrFormat("%s %s %d", "x", "yz", 5), "x yz 5");
}
