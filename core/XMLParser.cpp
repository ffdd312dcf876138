/*
 * Reads XML one element per call of NextElement, as a state machine over single characters. An
 * element starts without a type, and its first characters make it text, a start tag, an end tag,
 * an instruction or a comment; comments are dropped and reading goes on. FinishStartTag and
 * FinishEndTag keep mSection, the path of open tags joined by "/", and check that tags match. A
 * self-closing tag is reported as a start tag, and the following call reports its end. Characters
 * without special meaning are taken in runs for speed, and entities are decoded only when an
 * ampersand was seen.
 */
#include "core/XMLParser.h"

#include "core/Common.h"

namespace Lumo {

namespace {

// White space as the wide C library classifies it (ends an instruction's name).
bool IsWideSpace(char16_t c) {
  if (c <= 0x20)
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length test comes first, since the subtraction would wrap around for a string shorter than
// the tail.
bool EndsWith(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && std::u16string_view(s).substr(s.size() - tail.size()) == tail;
}

// Byte classes for the runs taken in one step: each holds the characters that the
// parser, in that state, only appends (or, for white space, only skips).
constexpr auto kWhiteSpace = MakeRunTable(
    [](uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; });
constexpr auto kTextPlain = MakeRunTable(
    [](uint8_t b) { return b > 0x20 && b != '<' && b != '>' && b != '"' && b != '&'; });
constexpr auto kNamePlain = MakeRunTable([](uint8_t b) {
  return b > 0x20 && b != '<' && b != '>' && b != '"' && b != '/' && b != '?' && b != '=' && b != '&';
});
constexpr auto kQuotedPlain = MakeRunTable([](uint8_t b) { return b != '"' && b != '=' && b != '&'; });

// A tag name that reads back as itself after "</", with nothing else happening on
// the way: no markup, quote, separator or white space in it.
bool IsPlainName(const std::u16string& name) {
  if (name.empty())
    return false;
  for (char16_t c : name)
    if (c <= 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'/' || c == u'?')
      return false;
  return true;
}

void Decode(std::u16string& s) {
  if (s.find(u'&') != std::u16string::npos)
    s = XMLDecodeString(s);
}

} // namespace

XMLParser::XMLParser() = default;
XMLParser::~XMLParser() = default;

void XMLParser::Reset() {
  EncodingParser::Reset();
  mSection.clear();
}

bool XMLParser::AddAttribute(XMLElement* element, const std::u16string& name, const std::u16string& value) {
  auto& attributes = element->mAttributes;
  auto it = attributes.lower_bound(name);
  bool inserted = it == attributes.end() || it->first != name;
  // A repeated attribute keeps the last value, and false is returned. Its name still enters the
  // order list again, so that list can hold duplicates.
  if (!inserted) {
    it->second = value;
  } else if (!mSpareNodes.empty()) {
    // Reuses a map node that NextElement took from an earlier element, which saves an allocation;
    // the hint from lower_bound saves a second search.
    auto node = std::move(mSpareNodes.back());
    mSpareNodes.pop_back();
    node.key() = name;
    node.mapped() = value;
    attributes.insert(it, std::move(node));
  } else {
    attributes.emplace_hint(it, name, value);
  }
  if (name != u"/")
    element->mAttributeOrder.push_back(name);
  return inserted;
}

void XMLParser::AddDecodedAttribute(XMLElement* element) {
  if (mSawAmpersand) {
    Decode(mAttrName);
    Decode(mAttrValue);
  }
  AddAttribute(element, mAttrName, mAttrValue);
}

bool XMLParser::FinishStartTag(XMLElement* element) {
  bool selfClosing = false;
  // In <a b="c" /> the blank has already finished b, so the slash stands alone as an attribute
  // name and is not stored.
  if (mAttrName == u"/" && mSlashOutsideQuotes) {
    // "<tag ... />"
    selfClosing = true;
  } else {
    if (!mAttrName.empty() || !mAttrValue.empty()) {
      AddDecodedAttribute(element);
      mLastAttrName = mAttrName;
      mAttrName.clear();
      mAttrValue.clear();
    }
    // Only a "/" written outside quotes closes the tag: a quoted value that ends
    // in "/" (a player's name, say) is kept whole.
    if (!mLastAttrName.empty()) {
      // In <a b="c"/> the slash was appended to the value, giving "c/", and is taken off again
      // here.
      auto it = element->mAttributes.find(mLastAttrName);
      if (it != element->mAttributes.end() && EndsWith(it->second, u"/") && mSlashOutsideQuotes) {
        it->second.pop_back();
        if (mSawAmpersand)
          Decode(it->second);
        selfClosing = true;
      }
    } else if (EndsWith(element->mValue, u"/") && mSlashOutsideQuotes) {
      // Without attributes the slash ends up in the tag name: <a/> arrives as "a/".
      element->mValue.pop_back();
      selfClosing = true;
    }
  }

  if (selfClosing && IsPlainName(element->mValue)) {
    // The next call returns the matching end tag, as if "</name>" followed.
    mPendingEnd = true;
    mPendingEndName = element->mValue;
  } else if (selfClosing) {
    // The next call reads the matching end tag.
    PutBack(u'>');
    for (auto it = element->mValue.rbegin(); it != element->mValue.rend(); ++it)
      PutBack(*it);
    PutBack(u'/');
    PutBack(u'<');
  }
  if (!mSection.empty())
    mSection += u'/';
  mSection += element->mValue;
  return true;
}

bool XMLParser::FinishEndTag(XMLElement* element) {
  if (mSection.empty()) {
    Fail(u"Unexpected End");
    return false;
  }
  // With "Root/Fonts" open, the slash is at 4, the innermost name is "Fonts", and a matching end
  // tag cuts the path back to "Root".
  size_t slash = mSection.rfind(u'/');
  size_t from = slash == std::u16string::npos ? 0 : slash + 1;
  std::u16string_view inner = std::u16string_view(mSection).substr(from);
  if (inner != element->mValue) {
    Fail(u"End '" + element->mValue + u"' Doesn't Match Start '" + std::u16string(inner) + u"'");
    return false;
  }
  mSection.resize(slash == std::u16string::npos ? 0 : slash);
  return true;
}

bool XMLParser::NextElement(XMLElement* element) {
  for (;;) {
    element->mType = XMLElement::TYPE_NONE;
    // Taken before the tag changes the path: a start tag reports the path around it, while an end
    // tag's path still includes its own name.
    element->mSection = mSection;
    element->mValue.clear();
    element->mInstruction.clear();
    while (!element->mAttributes.empty())
      mSpareNodes.push_back(element->mAttributes.extract(element->mAttributes.begin()));
    element->mAttributeOrder.clear();
    mAttrName.clear();
    mAttrValue.clear();
    mLastAttrName.clear();
    mSlashOutsideQuotes = false;
    mSawAmpersand = false;

    if (mPendingEnd) {
      mPendingEnd = false;
      element->mType = XMLElement::TYPE_END;
      element->mValue = mPendingEndName;
      if (!FinishEndTag(element))
        return false;
      // Decoding waits until the names have been compared, because mSection holds them undecoded.
      Decode(element->mValue);
      return true;
    }

    bool pendingBlank = false;
    bool inQuotes = false;
    bool quoteClosed = false;
    bool inAttributes = false;
    bool inValue = false;
    std::u16string& value = element->mValue;

    for (bool complete = false; !complete;) {
      char16_t c;
      if (!GetChar(c)) {
        // Input that ends between elements returns false without an error; inside an element it is
        // a failure.
        if (element->mType != XMLElement::TYPE_NONE)
          Fail(u"Unexpected End of File");
        return false;
      }
      int type = element->mType;

      if (type == XMLElement::TYPE_COMMENT) {
        element->mInstruction += c;
        if (c == u'>' && EndsWith(element->mInstruction, u"-->")) {
          element->mInstruction.resize(element->mInstruction.size() - 3);
          complete = true;
        }
        continue;
      }
      if (type == XMLElement::TYPE_INSTRUCTION) {
        if (c == u'&')
          mSawAmpersand = true;
        // The name runs up to the first white space; that character and all after it go to
        // mInstruction. "<?xml a?>" gives the name "xml" and the instruction " a".
        std::u16string& target =
            (element->mInstruction.empty() && !IsWideSpace(c)) ? value : element->mInstruction;
        target += c;
        if (c == u'>' && EndsWith(target, u"?>")) {
          target.resize(target.size() - 2);
          complete = true;
        }
        continue;
      }

      bool inTag = type == XMLElement::TYPE_START || type == XMLElement::TYPE_END;
      if (c == u'"') {
        inQuotes = !inQuotes;
        if (!inQuotes)
          quoteClosed = true;
        // Quotes around attribute values are dropped, while in text they are kept as characters.
        if (inTag)
          continue;
      } else if (!inQuotes) {
        switch (c) {
        case u'<':
          if (type == XMLElement::TYPE_TEXT) {
            // The '<' belongs to the next element, so it is put back for the next call.
            PutBack(c);
            complete = true;
          } else if (type == XMLElement::TYPE_NONE) {
            element->mType = XMLElement::TYPE_START;
          } else {
            Fail(u"Unexpected '<'");
            return false;
          }
          continue;
        case u'>':
          if (type == XMLElement::TYPE_START) {
            FinishStartTag(element);
          } else if (type == XMLElement::TYPE_END) {
            if (!FinishEndTag(element))
              return false;
          } else {
            Fail(u"Unexpected '>'");
            return false;
          }
          complete = true;
          continue;
        case u'/':
          if (type == XMLElement::TYPE_START && value.empty()) {
            element->mType = XMLElement::TYPE_END;
            continue;
          }
          break;
        case u'?':
          if (type == XMLElement::TYPE_START && value.empty()) {
            element->mType = XMLElement::TYPE_INSTRUCTION;
            continue;
          }
          break;
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
          // White space is only remembered here and written as one blank before the next
          // character. Leading and trailing blanks of a text thus vanish, and "a", a line feed and
          // "b" become "a b".
          if (!value.empty()) {
            pendingBlank = true;
            if (type == XMLElement::TYPE_START && value == u"!--") {
              element->mType = XMLElement::TYPE_COMMENT;
              continue;
            }
          }
          TakeRun(nullptr, kWhiteSpace.data());
          continue;
        default:
          if (c < 0x20) {
            Fail(u"Illegal Character");
            return false;
          }
          break;
        }
      }

      // An ordinary character.
      if (c == u'&')
        mSawAmpersand = true;
      if (type == XMLElement::TYPE_NONE) {
        element->mType = type = XMLElement::TYPE_TEXT;
      }
      if (type != XMLElement::TYPE_START) {
        if (pendingBlank) {
          value += u' ';
          pendingBlank = false;
        }
        value += c;
        if (!inQuotes && c != u'&')
          TakeRun(&value, kTextPlain.data());
        continue;
      }
      if (pendingBlank) {
        if (!inAttributes) {
          inAttributes = true;
          // A blank ends an attribute only if its value has begun or its quotes have closed, as in
          // b="", or if no '=' follows the name. So b = "c" stays one attribute, and in <a b c> b
          // is stored with an empty value.
          inValue = false;
        } else if ((inValue && (!mAttrValue.empty() || quoteClosed)) || (!inValue && c != u'=')) {
          AddDecodedAttribute(element);
          mAttrName.clear();
          mAttrValue.clear();
          mLastAttrName.clear();
          mSlashOutsideQuotes = false;
          inValue = false;
        }
        pendingBlank = false;
      }
      if (inAttributes && c == u'=') {
        inValue = true;
        quoteClosed = false;
        continue;
      }
      std::u16string& target = !inAttributes ? value : inValue ? mAttrValue : mAttrName;
      target += c;
      // Describes only the last character taken, so a slash followed by anything else no longer
      // counts as closing the tag.
      mSlashOutsideQuotes = c == u'/' && !inQuotes;
      if (c != u'&' && TakeRun(&target, inQuotes ? kQuotedPlain.data() : kNamePlain.data()) > 0)
        mSlashOutsideQuotes = false;
    }

    if (mSawAmpersand)
      Decode(value);
    if (element->mType != XMLElement::TYPE_COMMENT)
      return true;
  }
}

} // namespace Lumo
