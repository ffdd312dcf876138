#pragma once
// The base of the game's data-file readers: one XML file read element by element,
// start tags, end tags and texts handed to the reader's overrides. A missing file is
// silent; a damaged one is reported with its line and file name, and what was read
// before the damage stays.

#include <string>

namespace Lumo {

class XMLParser;
struct XMLElement;

class Parser {
public:
  virtual ~Parser() = default;

  virtual void OnStartTag(XMLElement& /*element*/) {}
  virtual void OnEndTag(XMLElement& /*element*/) {}
  virtual void OnText(XMLElement& /*element*/) {}

  // ParseFile ("properties/" + name).
  void ParseDataFile(const std::string& name);
  void ParseFile(const std::string& path);
  void ReadElements(XMLParser& parser);

  // The text of the last damage reported by this reader ("" when none).
  bool HadError() const { return !mErrorText.empty(); }
  const std::u16string& GetErrorText() const { return mErrorText; }

protected:
  // Reports a fault of the data found while reading: text + " on Line %d" + " in File
  // '%s'" with the current place of the file being read, through the content services.
  void ReportError(const std::u16string& text);
  // False: damage is kept as the error text but not shown (the reader tells of it
  // in its own words).
  bool mShowErrors = true;

private:
  std::u16string mErrorText;
  const XMLParser* mActiveParser = nullptr;
};

// Optional '-', decimal digits, or hexadecimal after "0x"; 0 for anything else.
int ParseInt(const std::u16string& text);
// A decimal number rounded to single precision; 0 when it is not a number.
float ParseFloat(const std::u16string& text);

// The attribute's value, "" when absent (the attribute is entered, as every lookup).
std::u16string& Attr(XMLElement& element, const char16_t* name);

} // namespace Lumo
