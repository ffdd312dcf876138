/*
 * Feeds command texts and files to the parser through a subclass that records each command, then
 * compares the recorded text or the failure text. Parsing turns text into a tree of single values
 * and lists, and ElementToText turns that tree back into one string, so a whole structure is
 * checked in a single comparison. The later tests fill the define map first, because resolving and
 * converting values look names up there.
 */
#include "graphics/DescParser.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// Records every command as text; a command named FAIL fails.
class RecordingParser : public DescParser {
public:
  // Records before judging, so a failing command still appears in the list. The first element is
  // the command name, which ParseCommand requires before it calls here.
  bool HandleCommand(const ListDataElement& params) override {
    commands.push_back(ElementToText(&params));
    return ElementToText(params.mElementVector[0]) != u"FAIL";
  }
  // Takes ownership of value and deletes the one it replaces; for a new name that is a null
  // pointer, which delete accepts. Passing the pointer already stored would leave the map holding
  // a deleted object.
  void Define(const std::u16string& name, DataElement* value) {
    delete mDefineMap[StringUpper(name)];
    mDefineMap[StringUpper(name)] = value;
  }
  // Folds a to z alone, which is enough for the ASCII names defined here.
  static std::u16string StringUpper(std::u16string s) {
    for (auto& c : s)
      if (c >= u'a' && c <= u'z')
        c = static_cast<char16_t>(c - 32);
    return s;
  }
  std::vector<std::u16string> commands;
};

// The caller owns the result and hands it to Define or a unique_ptr.
ListDataElement* List(std::initializer_list<const char16_t*> items) {
  auto* l = new ListDataElement;
  for (const char16_t* t : items)
    l->mElementVector.push_back(new SingleDataElement(t));
  return l;
}

} // namespace

// Runs of spaces and commas count as one separator, a backslash takes the next character
// literally, and quotes stay part of the value. A list may directly follow another list but not a
// bare word, so "(1)(2 (3))" parses and "a(1)" fails. With 300 open brackets the depth limit
// strikes before the missing end is noticed.
TEST(DescParser, TokenizesCommandsIntoValues) {
  struct Case {
    std::u16string text;
    std::u16string tree;  // ElementToText of the list when it parses
    std::u16string error; // else the failure text
  } cases[] = {
      {u"Cmd (1, 2) 'a b' \"w\"", u"(Cmd, (1, 2), 'a b', \"w\")", u""},
      {u"a\\,b", u"(a,b)", u""},
      {u"x\t\n,,y", u"(x, y)", u""},
      {u"\"it's\" 'say \"hi\"'", u"(\"it's\", 'say \"hi\"')", u""},
      {u"'a\\'b'", u"('a'b')", u""},
      {u"(1)(2 (3))", u"((1), (2, (3)))", u""},
      {u"(a) b", u"((a), b)", u""},
      {u"(1", u"", u"Unterminated List"},
      {u"1)", u"", u"Unexpected List End"},
      {u"a(1)", u"", u"Unexpected List Start"},
      {u"'abc", u"", u"Unterminated Single Quotes"},
      {u"\"abc", u"", u"Unterminated Double Quotes"},
      {std::u16string(300, u'('), u"", u"Lists Nested Too Deeply"},
  };
  for (const Case& c : cases) {
    RecordingParser p;
    ListDataElement list;
    bool ok = p.ParseList(c.text, &list, false, nullptr);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(ok ? DescParser::ElementToText(&list) : p.GetErrorText(), ok ? c.tree : c.error);
  }
}

// A blank text succeeds without reaching HandleCommand, while a list in first place fails before
// reaching it.
TEST(DescParser, CommandsNeedANameFirst) {
  RecordingParser p;
  EXPECT_TRUE(p.ParseCommand(u"   "));
  EXPECT_TRUE(p.commands.empty());
  EXPECT_FALSE(p.ParseCommand(u"(a) b"));
  EXPECT_EQ(p.GetErrorText(), u"Missing Command");
  EXPECT_TRUE(p.commands.empty());
}

// A semicolon outside quotes ends a command, as does the end of the file, and an indented line
// continues the one before. A # starts a comment at the beginning of a line, even after spaces,
// and swallows semicolons there; later in a line it is ordinary text. Commands run as they are
// read, so those before a failure have already taken effect.
TEST(DescParser, SplitsFilesIntoCommands) {
  struct Case {
    std::string bytes;
    bool ok;
    std::vector<std::u16string> commands;
    std::u16string error;
  } cases[] = {
      {"A 1; B 2", true, {u"(A, 1)", u"(B, 2)"}, u""},
      {"A;\r\n  # a comment; X\r\nB", true, {u"(A)", u"(B)"}, u""},
      {"A #x", true, {u"(A, #x)"}, u""},
      {"A 'x;y';", true, {u"(A, 'x;y')"}, u""},
      {"A\n  1\n  2;", true, {u"(A, 1, 2)"}, u""},
      {"A \"q\\\"; x\";", true, {u"(A, \"q\"; x\")"}, u""},
      {"", true, {}, u""},
      {"# only a comment\n\n   \n;;", true, {}, u""},
      {"A; FAIL 1; B", false, {u"(A)", u"(FAIL, 1)"}, u""},
      {"A; B (1", false, {u"(A)"}, u"Unterminated List"},
      // Bytes that do not decode end the file as a failure, not as its end.
      {"\xEF\xBB\xBF" "A 1; B \xC0\x80 2;", false, {u"(A, 1)"}, u"Illegal Character"},
      {"\xEF\xBB\xBF" "A \xC3\xA9", true, {u"(A, \u00E9)"}, u""},
  };
  LumoTest::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir.Write("d" + std::to_string(n++) + ".txt", c.bytes).string();
    RecordingParser p;
    EXPECT_EQ(p.ParseFile(path), c.ok) << c.bytes;
    EXPECT_EQ(p.commands, c.commands) << c.bytes;
    if (!c.error.empty()) {
      EXPECT_EQ(p.GetErrorText(), c.error) << c.bytes;
    }
  }
  RecordingParser missing;
  EXPECT_FALSE(missing.ParseFile((dir.Path() / "none.txt").string()));
  // Compares the 20 characters before the path, since the path depends on the temporary directory.
  EXPECT_EQ(missing.GetErrorText().substr(0, 20), u"Unable to open file ");
}

// Unquote strips one outer pair and turns a doubled single quote into one: 'abc''' loses its ends,
// and the '' left inside becomes '. Text that does not begin with a quote is returned as it is.
// IsLiteral goes by the first character, so 9x counts as a literal.
TEST(DescParser, UnquoteAndLiterals) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\"ab\"", u"ab"}, {u"'it''s'", u"it's"}, {u"ab", u"ab"},
      {u"'say \"x\"'", u"say \"x\""}, {u"", u""}, {u"a'b'", u"a'b'"},
      {u"\"\"", u""}, {u"'abc'''", u"abc'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescParser::Unquote(c.in), c.out) << static_cast<int>(c.in.size());
  for (const char16_t* lit : {u"0", u"9x", u"-1", u"+2", u"'a'", u"\"b\""})
    EXPECT_TRUE(DescParser::IsLiteral(lit));
  for (const char16_t* name : {u"", u"abc", u"_1", u"(", u"#"})
    EXPECT_FALSE(DescParser::IsLiteral(name));
}

TEST(DescParser, DefinesResolveWhateverTheirCase) {
  RecordingParser p;
  p.Define(u"Letters", List({u"A", u"B"}));
  p.Define(u"Name", new SingleDataElement(u"'it''s'"));
  EXPECT_NE(p.LookupDefine(u"letters"), nullptr);
  EXPECT_NE(p.LookupDefine(u"LETTERS"), nullptr);
  EXPECT_EQ(p.LookupDefine(u"other"), nullptr);

  ListDataElement src;
  ASSERT_TRUE(p.ParseList(u"(letters 'q' 5) \"\" name", &src, false, nullptr));
  ListDataElement out;
  // A leftover that must vanish: ResolveDefines replaces the contents of its output rather than
  // adding to them.
  out.mElementVector.push_back(new SingleDataElement(u"stale"));
  ASSERT_TRUE(p.ResolveDefines(src, &out));
  // Quotes written in the source are removed, so 'q' becomes q and "" an empty value. A define's
  // value goes in unchanged, which is why 'it''s' keeps its quotes.
  EXPECT_EQ(DescParser::ElementToText(&out), u"(((A, B), q, 5), , 'it''s')");

  ListDataElement bad;
  p.ParseList(u"1 zz", &bad, false, nullptr);
  EXPECT_FALSE(p.ResolveDefines(bad, &out));
  EXPECT_EQ(p.GetErrorText(), u"Unable to Dereference \"zz\"");
}

TEST(DescParser, ConversionsReadLiteralsAndDefines) {
  RecordingParser p;
  p.Define(u"Nums", List({u"1", u"0x10", u"-3"}));
  p.Define(u"Reals", List({u"0.5", u"1"}));
  p.Define(u"Word", new SingleDataElement(u"\"hello\""));
  p.Define(u"Nested", new ListDataElement);
  // The map holds the pointer itself, so filling the list after Define changes the stored define.
  static_cast<ListDataElement*>(p.LookupDefine(u"Nested"))->mElementVector.push_back(List({u"1"}));

  SingleDataElement word(u"word"), quoted(u"'x y'"), nums(u"nums"), reals(u"reals"),
      nested(u"nested"), unknown(u"unknown");
  std::u16string s;
  EXPECT_TRUE(p.ElementToString(&word, s));
  EXPECT_EQ(s, u"hello");
  EXPECT_TRUE(p.ElementToString(&quoted, s));
  EXPECT_EQ(s, u"x y");
  EXPECT_FALSE(p.ElementToString(&nums, s)) << "a list define is not a text";

  std::vector<int> ints;
  EXPECT_TRUE(p.ElementToIntList(&nums, ints));
  EXPECT_EQ(ints, (std::vector<int>{1, 16, -3}));
  // Here nums resolves to a list, which cannot stand where a single number is expected, although
  // the name alone converts above.
  std::unique_ptr<ListDataElement> literal(List({u"4", u"nums"}));
  EXPECT_FALSE(p.ElementToIntList(literal.get(), ints)) << "a nested list is not a list of ints";
  std::unique_ptr<ListDataElement> notInt(List({u"4", u"'x'"}));
  EXPECT_FALSE(p.ElementToIntList(notInt.get(), ints));

  std::vector<double> dbl;
  EXPECT_TRUE(p.ElementToDoubleList(&reals, dbl));
  EXPECT_EQ(dbl, (std::vector<double>{0.5, 1.0}));

  std::vector<std::u16string> texts;
  EXPECT_FALSE(p.ElementToStringList(&nested, texts));
  EXPECT_TRUE(texts.empty());
  EXPECT_FALSE(p.ElementToStringList(&unknown, texts));
  EXPECT_EQ(p.GetErrorText(), u"Unable to Dereference \"unknown\"");
  EXPECT_FALSE(p.ElementToStringList(&word, texts)) << "a single define is not a list";

  ListDataElement list;
  EXPECT_TRUE(p.ElementToList(&nested, list));
  EXPECT_EQ(DescParser::ElementToText(&list), u"((1))");
  // The failed call must leave list as it was: the depth below is still that of ((1)), counting
  // the outer list as one level.
  EXPECT_FALSE(p.ElementToList(&word, list));
  EXPECT_EQ(DescParser::NestingDepth(&list), 2);
}
