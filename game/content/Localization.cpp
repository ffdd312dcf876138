/*
 * Fills the global text, credit and puzzle-name tables while a Localization is being constructed.
 * Some start tags carry their data in attributes and are stored directly; for the rest the tag
 * name is remembered, and the text that follows is filed under it. Puzzle texts go to the set
 * opened last, so a set's tag has to come before its puzzles.
 */
#include "game/content/Localization.h"

#include "core/XMLParser.h"

namespace Lumo {

std::map<std::u16string, std::u16string> LocalizedText;
std::vector<Credit> Credits;
std::map<std::u16string, PuzzleNameList> PuzzleNames;

Localization::Localization() { ParseDataFile("localization.xml"); }

std::u16string Localization::ExpandLineBreaks(const std::u16string& text) {
  static const std::u16string kBreak = u"[br]";
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  // For "a[br]b" the first round finds the break at 1, copies "a" and a line feed, and goes on
  // from 5; the tail "b" is appended after the loop.
  for (size_t at; (at = text.find(kBreak, from)) != std::u16string::npos; from = at + kBreak.size()) {
    out.append(text, from, at - from);
    out += u'\n';
  }
  out.append(text, from, std::u16string::npos);
  return out;
}

void Localization::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (tag == u"id") {
    LocalizedText[Attr(element, u"tag")] = ExpandLineBreaks(Attr(element, u"value"));
  } else if (tag == u"pair") {
    const std::u16string key = Attr(element, u"tag");
    LocalizedText[key + u"_title"] = ExpandLineBreaks(Attr(element, u"title"));
    LocalizedText[key + u"_text"] = ExpandLineBreaks(Attr(element, u"text"));
  } else if (tag == u"credit") {
    Credits.push_back(Credit{Attr(element, u"title"), Attr(element, u"name")});
  } else if (tag == u"set") {
    mCurrentSet = Attr(element, u"name");
    PuzzleNames[mCurrentSet].mSetName = mCurrentSet;
  } else {
    mCurrentElement = tag;
  }
}

void Localization::OnText(XMLElement& element) {
  std::u16string text = ExpandLineBreaks(element.mValue);
  if (mCurrentElement == u"puzzle") {
    PuzzleNameList& list = PuzzleNames[mCurrentSet];
    list.mSetName = mCurrentSet;
    // The order in the file gives the puzzle its number, so moving an entry renames puzzles.
    list.mPuzzleNames.push_back(std::move(text));
  } else {
    LocalizedText[mCurrentElement] = std::move(text);
  }
}

} // namespace Lumo
