/*
 * Drives an XML reader over one file and hands its elements to the virtual hooks in file order.
 * Damage ends the loop, and ReportError then builds the message from the reader's current place,
 * which it knows only while mActiveParser is set.
 */
#include "game/content/Parser.h"

#include "core/Common.h"
#include "core/XMLParser.h"
#include "game/content/ContentServices.h"

namespace Lumo {

void Parser::ParseDataFile(const std::string& name) { ParseFile("properties/" + name); }

void Parser::ParseFile(const std::string& path) {
  XMLParser parser;
  parser.OpenFile(path);
  ReadElements(parser);
}

void Parser::ReadElements(XMLParser& parser) {
  // After a failed open the file is missing: nothing to read, nothing to say.
  if (parser.HasFailed())
    return;
  mActiveParser = &parser;
  // One element object serves every round, so a hook should copy what it wants to keep.
  XMLElement element;
  while (parser.NextElement(&element)) {
    switch (element.mType) {
    case XMLElement::TYPE_START: OnStartTag(element); break;
    case XMLElement::TYPE_END: OnEndTag(element); break;
    case XMLElement::TYPE_TEXT: OnText(element); break;
    default: break;
    }
  }
  // The loop ends alike at the end of the file and at damage; only this test tells them apart. It
  // has to come before mActiveParser is cleared, or the message would lose its line and file.
  if (parser.HasFailed())
    ReportError(parser.GetErrorText());
  mActiveParser = nullptr;
}

void Parser::ReportError(const std::u16string& text) {
  std::u16string message = text;
  if (mActiveParser && mActiveParser->GetCurrentLineNum() > 0)
    message += WStrFormat(u" on Line %d", mActiveParser->GetCurrentLineNum());
  if (mActiveParser && !mActiveParser->GetFilename().empty())
    message += WStrFormat(u" in File '%s'", StringToWString(mActiveParser->GetFilename()));
  mErrorText = message;
  if (mShowErrors)
    GetContentServices().ShowDataError(message);
}

int ParseInt(const std::u16string& text) {
  int value = 0;
  StringToInt(text, value);
  return value;
}

float ParseFloat(const std::u16string& text) {
  double value = 0.0;
  if (!StringToDouble(text, value))
    return 0.0f;
  return static_cast<float>(value);
}

std::u16string& Attr(XMLElement& element, const char16_t* name) {
  return element.mAttributes[name];
}

} // namespace Lumo
