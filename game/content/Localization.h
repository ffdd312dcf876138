#pragma once
// "localization.xml": the game's texts by tag, the credits, and the puzzle names of
// each set. "[br]" in a text stands for a line break.

#include <map>
#include <string>
#include <vector>

#include "game/content/Parser.h"

namespace Lumo {

struct Credit {
  std::u16string mTitle;
  std::u16string mName;
};

struct PuzzleNameList {
  std::u16string mSetName;
  std::vector<std::u16string> mPuzzleNames; // entry n names puzzle n of the set
};

extern std::map<std::u16string, std::u16string> LocalizedText;
extern std::vector<Credit> Credits;
extern std::map<std::u16string, PuzzleNameList> PuzzleNames;

class Localization : public Parser {
public:
  Localization();

  void OnStartTag(XMLElement& element) override;
  void OnText(XMLElement& element) override;

  // Every "[br]" replaced by a line feed, left to right.
  static std::u16string ExpandLineBreaks(const std::u16string& text);

  std::u16string mCurrentElement;
  std::u16string mCurrentSet;
};

} // namespace Lumo
