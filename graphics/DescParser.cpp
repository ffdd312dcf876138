/*
 * Splits a text into commands and each command into a tree of strings and nested lists, then
 * converts parts of such a tree to text, lists or numbers. ParseFile gathers one command at a
 * time, and ParseCommand builds its tree and hands it to HandleCommand before the next is read.
 * Quotes stay in the tree after parsing, because resolving needs them to tell a string from the
 * name of a define. Each list owns its children and the define map owns its values, so a value
 * placed in another list is duplicated first.
 */
#include "graphics/DescParser.h"

#include "core/Common.h"

#include <algorithm>

namespace Lumo {

// ---------------------------------------------------------------- values

ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(other) {
  mIsList = true;
  // The copy is deep: sharing child pointers would make both lists delete the same elements.
  mElementVector.reserve(other.mElementVector.size());
  for (const DataElement* e : other.mElementVector)
    mElementVector.push_back(e->Duplicate());
}

ListDataElement::~ListDataElement() { Clear(); }

void ListDataElement::Clear() {
  for (DataElement* e : mElementVector)
    delete e;
  mElementVector.clear();
}

// The copies are made before Clear, so the elements passed in may belong to this very list or to
// one nested in it.
void ListDataElement::Assign(const DataElementVector& elements) {
  DataElementVector copies;
  copies.reserve(elements.size());
  for (const DataElement* e : elements)
    copies.push_back(e->Duplicate());
  Clear();
  mElementVector = std::move(copies);
}

// ---------------------------------------------------------------- parser

DescParser::DescParser() = default;

// The map owns its values; the pointers LookupDefine returns are borrowed and end here.
DescParser::~DescParser() {
  for (auto& [name, value] : mDefineMap)
    delete value;
}

// The name is upper-cased before the search, so a define is found in any letter case, provided its
// key was stored in upper case.
DataElement* DescParser::LookupDefine(const std::u16string& name) {
  auto it = mDefineMap.find(StringToUpper(name));
  return it == mDefineMap.end() ? nullptr : it->second;
}

// Commands run as they are read: when a later one fails, the earlier ones have already taken
// effect and the rejected text remains in mCurrentLine.
bool DescParser::ParseFile(const std::string& path) {
  if (!OpenFile(path))
    return false;

  bool atLineStart = true, inComment = false, inSingle = false, inDouble = false, held = false;
  auto startCommand = [&] {
    mCurrentLine.clear();
    // Text right after a separator counts as a line start, so a comment may follow a semicolon on
    // the same line.
    atLineStart = true;
    inComment = inSingle = inDouble = held = false;
  };
  startCommand();

  char16_t c;
  while (GetChar(c)) {
    if (c == u'\r')
      continue;
    if (inComment) {
      if (c == u'\n') {
        inComment = false;
        atLineStart = true;
      }
      continue;
    }
    if (atLineStart) {
      // Indentation and blank lines are dropped before anything is stored, also within a command
      // spanning several lines. This keeps mCurrentLine empty between commands.
      if (c == u' ' || c == u'\t' || c == u'\n')
        continue;
      atLineStart = false;
      if (c == u'#') {
        inComment = true;
        continue;
      }
    }
    if (held) {
      // An escaped character inside quotes: both are kept, the quote state stays.
      mCurrentLine += u'\\';
      mCurrentLine += c;
      held = false;
      if (c == u'\n')
        atLineStart = true;
      continue;
    }
    // The line break is kept inside a command because ParseListAt treats it as a separator;
    // without it the last word of one line would join the first of the next.
    if (c == u'\n') {
      mCurrentLine += c;
      atLineStart = true;
      continue;
    }
    bool quoted = inSingle || inDouble;
    // The backslash waits for its partner so that an escaped quote doesn't end the string, which
    // would expose a later semicolon as a separator.
    if (c == u'\\' && quoted) {
      held = true;
      continue;
    }
    if (c == u'\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (c == u'"' && !inSingle) {
      inDouble = !inDouble;
    } else if (c == u';' && !quoted && (mCmdSep & CMDSEP_SEMICOLON)) {
      if (!mCurrentLine.empty() && !ParseCommand(mCurrentLine))
        return false;
      startCommand();
      continue;
    }
    mCurrentLine += c;
  }
  // The reader stops both at the end and at bytes that do not decode; the latter must
  // not pass as a complete file.
  if (HasFailed())
    return false;
  if (held)
    mCurrentLine += u'\\';
  // The last command needs no closing separator.
  if (!mCurrentLine.empty() && !ParseCommand(mCurrentLine))
    return false;
  mCurrentLine.clear();
  return true;
}

bool DescParser::ParseCommand(const std::u16string& command) {
  ListDataElement params;
  if (!ParseList(command, &params, false, nullptr))
    return false;
  // Text holding only separators gives no elements and counts as success.
  if (params.mElementVector.empty())
    return true;
  if (params.mElementVector[0]->mIsList)
    return Error(u"Missing Command");
  return HandleCommand(params);
}

bool DescParser::ParseList(const std::u16string& text, ListDataElement* list, bool nested,
                           size_t* pos) {
  // For a nested list the position must already be past the opening bracket. The caller's position
  // is updated on failure too, showing where parsing stopped.
  size_t at = pos ? *pos : 0;
  bool ok = ParseListAt(text, list, nested, at, nested ? 1 : 0);
  if (pos)
    *pos = at;
  return ok;
}

// Recursive descent over one shared position: each sub-list consumes its own closing bracket, and
// the caller carries on behind it. For example, Foo (a, 'b c') 3 gives three elements: Foo, a list
// of a and 'b c', and 3.
bool DescParser::ParseListAt(const std::u16string& text, ListDataElement* list, bool nested,
                             size_t& pos, int depth) {
  SingleDataElement* token = nullptr;
  bool inSingle = false, inDouble = false, escaped = false;
  auto append = [&](char16_t ch) {
    if (!token) {
      // The list takes ownership as soon as the token exists, so an error return leaks nothing;
      // token only marks the element still growing.
      token = new SingleDataElement;
      list->mElementVector.push_back(token);
    }
    token->mString += ch;
  };

  while (pos < text.size()) {
    char16_t ch = text[pos++];
    // The escaped character loses its backslash and its special meaning, so an escaped space or
    // bracket becomes part of the token.
    if (escaped) {
      append(ch);
      escaped = false;
      continue;
    }
    if (ch == u'\'') {
      if (!inDouble)
        inSingle = !inSingle;
      append(ch);
      continue;
    }
    if (ch == u'"') {
      if (!inSingle)
        inDouble = !inDouble;
      append(ch);
      continue;
    }
    if (ch == u'\\') {
      escaped = true;
      continue;
    }
    if (inSingle || inDouble) {
      append(ch);
      continue;
    }
    switch (ch) {
    case u')':
      if (nested)
        return true;
      return Error(u"Unexpected List End");
    case u'(': {
      // A bracket must be separated from the word before it: Foo(a) is an error, Foo (a) is not.
      if (token)
        return Error(u"Unexpected List Start");
      if (depth >= kMaxNesting)
        return Error(u"Lists Nested Too Deeply");
      auto* sub = new ListDataElement;
      list->mElementVector.push_back(sub);
      if (!ParseListAt(text, sub, true, pos, depth + 1))
        return false;
      break;
    }
    case u' ':
    case u'\t':
    case u'\n':
    case u',':
      // Ending the token creates no element, so runs of separators, such as a comma and a space,
      // never produce empty ones.
      token = nullptr;
      break;
    default:
      append(ch);
    }
  }
  if (inSingle)
    return Error(u"Unterminated Single Quotes");
  if (inDouble)
    return Error(u"Unterminated Double Quotes");
  if (nested)
    return Error(u"Unterminated List");
  return true;
}

// Only the first character decides: -x and 3abc are literals too, and so are never looked up as
// defines.
bool DescParser::IsLiteral(const std::u16string& text) {
  if (text.empty())
    return false;
  char16_t c = text[0];
  return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'\'' || c == u'"';
}

std::u16string DescParser::Unquote(const std::u16string& text) {
  if (text.empty() || (text[0] != u'\'' && text[0] != u'"'))
    return text;
  // After the opening quote a doubled quote stands for one; any other quote is dropped.
  const char16_t q = text[0];
  // Traced: 'it''s' becomes it's, as the doubled quote yields one and the closing quote is
  // dropped. A pair of quotes with nothing between gives an empty string.
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != q) {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == q) {
      out += q;
      ++i;
    }
  }
  return out;
}

bool DescParser::ResolveDefines(const ListDataElement& source, ListDataElement* target) {
  size_t count = 0;
  return ResolveDefinesAt(source, target, 0, count);
}

bool DescParser::ResolveDefinesAt(const ListDataElement& source, ListDataElement* target,
                                  int depth, size_t& count) {
  // Clearing comes first, so target must be neither source nor a list inside it. After a failure
  // it holds the elements resolved so far.
  target->Clear();
  if (depth >= kMaxNesting)
    return Error(u"Lists Nested Too Deeply");
  for (const DataElement* e : source.mElementVector) {
    // One count runs through all levels of the recursion, limiting the whole result rather than
    // each list.
    if (++count > kMaxElements)
      return Error(u"List Too Long");
    if (e->mIsList) {
      auto* sub = new ListDataElement;
      target->mElementVector.push_back(sub);
      if (!ResolveDefinesAt(*static_cast<const ListDataElement*>(e), sub, depth + 1, count))
        return false;
      continue;
    }
    const std::u16string& text = static_cast<const SingleDataElement*>(e)->mString;
    if (text.empty())
      continue;
    // Quoted text is tested before IsLiteral, which accepts it as well but would leave the quotes
    // on.
    if (text[0] == u'\'' || text[0] == u'"') {
      target->mElementVector.push_back(new SingleDataElement(Unquote(text)));
    } else if (IsLiteral(text)) {
      target->mElementVector.push_back(new SingleDataElement(text));
    } else if (DataElement* value = LookupDefine(text)) {
      // The size is added before the copy is made, so an oversized value is refused without being
      // built. A name standing for a list of three strings costs five: one for the name and four
      // for the value.
      count += ElementCount(value);
      if (count > kMaxElements)
        return Error(u"List Too Long");
      target->mElementVector.push_back(value->Duplicate());
    } else {
      return Error(u"Unable to Dereference \"" + text + u"\"");
    }
  }
  return true;
}

std::u16string DescParser::ElementToText(const DataElement* element) {
  if (!element)
    return {};
  if (!element->mIsList)
    return static_cast<const SingleDataElement*>(element)->mString;
  std::u16string out = u"(";
  const auto& children = static_cast<const ListDataElement*>(element)->mElementVector;
  for (size_t i = 0; i < children.size(); ++i) {
    if (i)
      out += u", ";
    out += ElementToText(children[i]);
  }
  return out + u")";
}

// A string or null has depth 0, an empty list 1, and (a (b)) 2.
int DescParser::NestingDepth(const DataElement* element) {
  if (!element || !element->mIsList)
    return 0;
  int deepest = 0;
  for (const DataElement* e : static_cast<const ListDataElement*>(element)->mElementVector)
    deepest = std::max(deepest, NestingDepth(e));
  return deepest + 1;
}

// A list counts itself as well as its contents: (a (b)) gives 4.
size_t DescParser::ElementCount(const DataElement* element) {
  if (!element || !element->mIsList)
    return 1;
  size_t n = 1;
  for (const DataElement* e : static_cast<const ListDataElement*>(element)->mElementVector)
    n += ElementCount(e);
  return n;
}

// A name that is no define is not an error here: its own text is the result. A define holding a
// list fails.
bool DescParser::ElementToString(const DataElement* element, std::u16string& out) {
  out.clear();
  if (!element || element->mIsList)
    return false;
  const std::u16string& text = static_cast<const SingleDataElement*>(element)->mString;
  if (DataElement* value = LookupDefine(text)) {
    if (value->mIsList)
      return false;
    out = Unquote(static_cast<const SingleDataElement*>(value)->mString);
    return true;
  }
  out = Unquote(text);
  return true;
}

bool DescParser::ElementToStringList(const DataElement* element, std::vector<std::u16string>& out) {
  out.clear();
  if (!element)
    return false;
  // Declared outside the branch because list may point to it until the final loop ends.
  ListDataElement resolved;
  const ListDataElement* list = nullptr;
  if (element->mIsList) {
    if (!ResolveDefines(*static_cast<const ListDataElement*>(element), &resolved))
      return false;
    list = &resolved;
  } else {
    const std::u16string& name = static_cast<const SingleDataElement*>(element)->mString;
    // A single element must name a define that holds a list; a bare literal is not taken as a list
    // of one.
    DataElement* value = LookupDefine(name);
    if (!value)
      return Error(u"Unable to Dereference \"" + name + u"\"");
    if (!value->mIsList)
      return false;
    list = static_cast<const ListDataElement*>(value);
  }
  for (const DataElement* e : list->mElementVector) {
    if (e->mIsList) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<const SingleDataElement*>(e)->mString);
  }
  return true;
}

bool DescParser::ElementToList(const DataElement* element, ListDataElement& out) {
  if (!element)
    return false;
  if (element->mIsList)
    return ResolveDefines(*static_cast<const ListDataElement*>(element), &out);
  DataElement* value = LookupDefine(static_cast<const SingleDataElement*>(element)->mString);
  if (!value || !value->mIsList)
    return false;
  // The caller gets its own copy and can change it without altering the define.
  out.Assign(static_cast<const ListDataElement*>(value)->mElementVector);
  return true;
}

bool DescParser::ElementToIntList(const DataElement* element, std::vector<int>& out) {
  out.clear();
  std::vector<std::u16string> texts;
  if (!ElementToStringList(element, texts))
    return false;
  for (const auto& t : texts) {
    int v = 0;
    // On a failed conversion out keeps the numbers before the bad one, so it is only complete when
    // the result is true.
    if (!StringToInt(t, v))
      return false;
    out.push_back(v);
  }
  return true;
}

bool DescParser::ElementToDoubleList(const DataElement* element, std::vector<double>& out) {
  out.clear();
  std::vector<std::u16string> texts;
  if (!ElementToStringList(element, texts))
    return false;
  for (const auto& t : texts) {
    double v = 0;
    if (!StringToDouble(t, v))
      return false;
    out.push_back(v);
  }
  return true;
}

} // namespace Lumo
