/*
 * Constructing a GameStats reads its data file at once and leaves the results in the globals
 * GameMusic and GridRulesTable, which outlive the reader. Music names become ids during the
 * reading, so MusicTable has to be filled before.
 */
#include "game/content/GameStats.h"

#include "core/XMLParser.h"
#include "game/content/Assets.h"

namespace Lumo {

GameMusicIds GameMusic;
std::map<int, GridRules> GridRulesTable;

GridRules& GetGridRules(int size) { return GridRulesTable[size]; }

GameStats::GameStats() { ParseDataFile("game.xml"); }

void GameStats::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (tag == u"game") {
    GameMusic.mMainMenu = MusicTable[Attr(element, u"main-menu-music")];
    GameMusic.mPuzzleSelect = MusicTable[Attr(element, u"puzzle-select-music")];
    GameMusic.mMap = MusicTable[Attr(element, u"map-music")];
    GameMusic.mExtraPuzzles = MusicTable[Attr(element, u"extra-puzzles-music")];
  } else if (tag == u"grid") {
    GridRules rules;
    rules.mHints = ParseInt(Attr(element, u"hints"));
    rules.mHintReward = ParseInt(Attr(element, u"hint-reward"));
    rules.mMistakes = ParseInt(Attr(element, u"mistakes"));
    // The whole entry is replaced, so of two grids with the same size the later one counts.
    GetGridRules(ParseInt(Attr(element, u"size"))) = rules;
  }
}

} // namespace Lumo
