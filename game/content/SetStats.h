#pragma once
// "sets.xml": per mode the sets of puzzles with their place on the map, the sizes of
// their groups and their music.

#include <array>
#include <string>
#include <vector>

#include "game/content/Parser.h"

namespace Lumo {

struct SetInfo {
  std::u16string mName; // key of the set's texts and puzzle names
  int mX = 0;
  int mY = 0;
  std::vector<int> mGroupSizes;
  std::vector<int> mMusicIds; // MusicTable values
};

extern std::array<std::vector<SetInfo>, 2> SetTable;

// That set; an empty record for a mode or set outside the table.
const SetInfo& GetSetInfo(int mode, int set);
// The number of sets of the mode (0 for a mode outside the table).
int GetSetCount(int mode);

class SetStats : public Parser {
public:
  SetStats();
  void OnStartTag(XMLElement& element) override;

  int mModeIndex = -1;
  SetInfo* mCurrentSet = nullptr;
};

} // namespace Lumo
