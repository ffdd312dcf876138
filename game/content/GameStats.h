#pragma once
// "game.xml": the music of the main screens and the rules of each grid size.

#include <map>
#include <string>

#include "game/content/Parser.h"

namespace Lumo {

// Music ids (MusicTable values), 0 until read.
struct GameMusicIds {
  int mMainMenu = 0;
  int mPuzzleSelect = 0;
  int mMap = 0;
  int mExtraPuzzles = 0;
};
extern GameMusicIds GameMusic;

struct GridRules {
  int mHints = 0;
  int mHintReward = 0;
  int mMistakes = 0;
};
extern std::map<int, GridRules> GridRulesTable;

// The rules of that grid size; entered zeroed when missing.
GridRules& GetGridRules(int size);

class GameStats : public Parser {
public:
  GameStats();
  void OnStartTag(XMLElement& element) override;
};

} // namespace Lumo
