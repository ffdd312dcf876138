#pragma once
// A pull parser for the program's XML dialect: each NextElement call returns the next
// start tag, end tag, text run or processing instruction. Comments are skipped; a
// self-closing tag arrives as its start tag followed by its end tag.

#include <map>
#include <string>
#include <vector>

#include "core/EncodingParser.h"

namespace Lumo {

struct XMLElement {
  enum {
    TYPE_NONE = 0,
    TYPE_START = 1,
    TYPE_END = 2,
    TYPE_TEXT = 3,
    TYPE_INSTRUCTION = 4,
    TYPE_COMMENT = 5 // only while a comment is read; never returned
  };

  XMLElement() = default;

  int mType = TYPE_NONE;
  // Names of the enclosing open elements joined by "/" ("" at the top level).
  std::u16string mSection;
  // Tag name, text, or instruction name.
  std::u16string mValue;
  // For an instruction: what follows its name up to "?>".
  std::u16string mInstruction;
  std::map<std::u16string, std::u16string> mAttributes;
  // Attribute names in document order; a name given twice appears twice.
  std::vector<std::u16string> mAttributeOrder;
};

class XMLParser : public EncodingParser {
public:
  XMLParser();
  ~XMLParser() override;

  // Also empties the section path.
  void Reset() override;

  // True when an element was read. False at the end of the input, or after an
  // error (HasFailed, GetErrorText, GetCurrentLineNum tell which and where).
  bool NextElement(XMLElement* element);

  // Sets name -> value; false when the name was there already (its value is
  // replaced). Every name but "/" is appended to the attribute order.
  bool AddAttribute(XMLElement* element, const std::u16string& name, const std::u16string& value);

protected:
  std::u16string mSection;

private:
  void AddDecodedAttribute(XMLElement* element);
  bool FinishStartTag(XMLElement* element);
  bool FinishEndTag(XMLElement* element);

  // Working text of the attribute being read, kept between calls for its storage.
  std::u16string mAttrName;
  std::u16string mAttrValue;
  std::u16string mLastAttrName;
  // The last character of the start tag being read was a "/" outside quotes.
  bool mSlashOutsideQuotes = false;
  // An "&" was read in the current element, so its texts may need decoding.
  bool mSawAmpersand = false;
  // A self-closing tag whose end tag is the next element: its name, as read. Names
  // that would not read back plainly go through the put-back stack instead.
  bool mPendingEnd = false;
  std::u16string mPendingEndName;
  // Attribute nodes of earlier elements, reused to spare the allocator.
  std::vector<std::map<std::u16string, std::u16string>::node_type> mSpareNodes;
};

} // namespace Lumo
