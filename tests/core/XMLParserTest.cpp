/*
 * Feeds small byte strings, written to a file, through XMLParser and compares what comes out.
 * Parse() pulls elements with NextElement until it returns false and turns each into a short line,
 * so a table row can state the whole outcome, error text and line included. Separate tests cover
 * the section path, a UTF-16 file and AddAttribute.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Common.h"
#include "core/XMLParser.h"
#include "support/TestSupport.h"

using namespace Lumo;
using namespace std::string_literals;

namespace {

// Narrows to ASCII for comparing and printing. A code unit from 0x80 up becomes a question mark,
// so two different texts can look equal; compare the wide strings where such characters matter.
std::string N(const std::u16string& s) {
  std::string out;
  for (char16_t c : s)
    out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// One line per element: "S name a=1 b=2", "E name", "T text", "I name|rest", then
// "END" or "ERR <text> @<line>".
std::vector<std::string> Parse(const LumoTest::TempDir& dir, const std::string& bytes, bool withSections = false) {
  XMLParser parser;
  std::vector<std::string> out;
  if (!parser.OpenFile(dir.Write("t.xml", bytes).string()))
    return {"cannot open"};
  XMLElement e;
  while (parser.NextElement(&e)) {
    std::string line;
    switch (e.mType) {
    case XMLElement::TYPE_START:
      line = "S " + N(e.mValue);
      // The order list holds a repeated name twice while the map holds its last value, so b="1"
      // b="2" prints as b=2 b=2.
      for (const std::u16string& name : e.mAttributeOrder)
        line += " " + N(name) + "=" + N(e.mAttributes[name]);
      break;
    case XMLElement::TYPE_END: line = "E " + N(e.mValue); break;
    case XMLElement::TYPE_TEXT: line = "T " + N(e.mValue); break;
    case XMLElement::TYPE_INSTRUCTION: line = "I " + N(e.mValue) + "|" + N(e.mInstruction); break;
    default: line = "? " + std::to_string(e.mType); break;
    }
    if (withSections)
      line += " [" + N(e.mSection) + "]";
    out.push_back(line);
  }
  // NextElement returns false at the end of the input and on an error alike; HasFailed tells them
  // apart.
  if (parser.HasFailed())
    out.push_back("ERR " + N(parser.GetErrorText()) + " @" + std::to_string(parser.GetCurrentLineNum()));
  else
    out.push_back("END");
  return out;
}

using Lines = std::vector<std::string>;

} // namespace

class XMLParserTest : public ::testing::Test {
protected:
  LumoTest::TempDir mDir;
};

TEST_F(XMLParserTest, AcceptedInput) {
  // Runs of white space in text shrink to one space and are trimmed at the ends, but stay as
  // written inside quotes. A self-closing tag yields a start and an end. The comment opener needs
  // a space after it; without one it is read as an element name. An element still open when the
  // input ends is accepted.
  struct Case {
    std::string xml;
    Lines expect;
  } cases[] = {
      {"<a>a  b</a>", {"S a", "T a b", "E a", "END"}},
      {"<a>a\n   b</a>", {"S a", "T a b", "E a", "END"}},
      {"<a>  x  </a><b> \n\t</b>", {"S a", "T x", "E a", "S b", "E b", "END"}},
      {"<img src=\"a.png\"/>", {"S img src=a.png", "E img", "END"}},
      {"<img src=\"a.png\" />", {"S img src=a.png", "E img", "END"}},
      {"<img src=a.png/>", {"S img src=a.png", "E img", "END"}},
      {"<br/>", {"S br", "E br", "END"}},
      {"<t b=\"1\" b=\"2\"></t>", {"S t b=2 b=2", "E t", "END"}},
      {"<t a = \"x=y\" c d=''/>", {"S t a=xy c= d=''", "E t", "END"}},
      {"<t a=\"  <x> /?\x01 \"/>", {"S t a=  <x> /?\x01 ", "E t", "END"}},
      // A quoted value ending in "/" is kept whole and does not close the tag.
      {"<profile name=\"Ann/\"><x/></profile>", {"S profile name=Ann/", "S x", "E x", "E profile", "END"}},
      {"<p name=\"Ann/\" /><q n=\"v/\"/>", {"S p name=Ann/", "E p", "S q n=v/", "E q", "END"}},
      {"<?xml version=\"1.0\"?><a/>", {"I xml| version=\"1.0\"", "S a", "E a", "END"}},
      {"<?pi?>", {"I pi|", "END"}},
      {"<r><!-- c <b> \" --></r>", {"S r", "E r", "END"}},
      {"<r><!--c --></r>", {"S r", "S !--c --=", "ERR End 'r' Doesn't Match Start '!--c' @1"}},
      {"<a t=\"&lt;&amp;&quot;\">x &gt; y &amp;lt;</a>", {"S a t=<&\"", "T x > y &lt;", "E a", "END"}},
      {"<a>say \"a <b>  c\" </a>", {"S a", "T say \"a <b>  c\"", "E a", "END"}},
      {"<a/>\n  \n", {"S a", "E a", "END"}},
      {"<a>", {"S a", "END"}},
      {"", {"END"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(mDir, c.xml), c.expect) << c.xml;
}

TEST_F(XMLParserTest, RejectedInputWithTheLineOfTheFault) {
  // Elements read before the fault are still delivered, and the error follows them. The last three
  // inputs begin with the UTF-8 byte order mark; C0 80 is an overlong form and ED A0 80 an encoded
  // surrogate, both invalid in UTF-8.
  struct Case {
    std::string xml;
    Lines expect;
  } cases[] = {
      {"<a></b>", {"S a", "ERR End 'b' Doesn't Match Start 'a' @1"}},
      {"<a>\n\n<b <c>", {"S a", "ERR Unexpected '<' @3"}},
      {"<a>\nx > y</a>", {"S a", "ERR Unexpected '>' @2"}},
      {"\n</a>", {"ERR Unexpected End @2"}},
      {"<a>\n\x01</a>", {"S a", "ERR Illegal Character @2"}},
      {"<a>\x0B</a>", {"S a", "ERR Illegal Character @1"}},
      {"<a/>\ntext", {"S a", "E a", "ERR Unexpected End of File @2"}},
      {"<a\n", {"ERR Unexpected End of File @2"}},
      {"<!-- never closed", {"ERR Unexpected End of File @1"}},
      // Bad UTF-8 between elements keeps its own text; inside one it ends the element.
      {"\xEF\xBB\xBF<a/>\n\xC0\x80", {"S a", "E a", "ERR Illegal Character @2"}},
      {"\xEF\xBB\xBF<a>x\xC0\x80", {"S a", "ERR Unexpected End of File @1"}},
      {"\xEF\xBB\xBF<a x=\"\xED\xA0\x80\"/>", {"ERR Unexpected End of File @1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(mDir, c.xml), c.expect) << c.xml;
}

TEST_F(XMLParserTest, SectionPathFollowsTheOpenElements) {
  // A start reports the path of its parents, while an end still includes the element it closes: i
  // starts in r/g and ends in r/g/i.
  EXPECT_EQ(Parse(mDir, "<r><g id=\"1\"><i/>t</g></r>", true),
            (Lines{"S r []", "S g id=1 [r]", "S i [r/g]", "E i [r/g/i]", "T t [r/g]", "E g [r/g]", "E r [r]",
                   "END"}));
}

TEST_F(XMLParserTest, ReadsTheProfileFileInUTF16) {
  std::u16string text = u"<?xml version=\"1.0\"?>\n<profiles>\n  <profile name=\"Zo\u00E9 &amp; \u4E00/\">"
                        u"<set id=\"2\" unlocked=\"3\"/></profile>\n</profiles>\n";
  // FF FE is the byte order mark of little-endian UTF-16, so the loop writes the low byte first.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(mDir.Write("profiles.xml", bytes).string()));
  XMLElement e;
  std::vector<std::u16string> starts;
  std::u16string name;
  while (parser.NextElement(&e)) {
    if (e.mType == XMLElement::TYPE_START)
      starts.push_back(e.mValue);
    if (e.mType == XMLElement::TYPE_START && e.mValue == u"profile")
      name = e.mAttributes[u"name"];
  }
  EXPECT_FALSE(parser.HasFailed()) << N(parser.GetErrorText());
  EXPECT_EQ(starts, (std::vector<std::u16string>{u"profiles", u"profile", u"set"}));
  EXPECT_TRUE(name == u"Zo\u00E9 & \u4E00/");
  // The text has four line feeds and the count starts at 1, so it ends at 5.
  EXPECT_EQ(parser.GetCurrentLineNum(), 5);
}

TEST_F(XMLParserTest, AddAttributeReportsReplacement) {
  XMLParser parser;
  XMLElement e;
  EXPECT_TRUE(parser.AddAttribute(&e, u"a", u"1"));
  EXPECT_FALSE(parser.AddAttribute(&e, u"a", u"2"));
  // The name / with an empty value reports success but leaves no entry in the order list, whereas
  // the replaced a is listed twice.
  EXPECT_TRUE(parser.AddAttribute(&e, u"/", u""));
  EXPECT_EQ(e.mAttributes.at(u"a"), u"2");
  EXPECT_EQ(e.mAttributeOrder, (std::vector<std::u16string>{u"a", u"a"}));
}
