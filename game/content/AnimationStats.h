#pragma once
// "animations.xml": the scripts of the animation interpreter. Each script is its
// name and its commands in file order; a command is every attribute of its element
// as written plus "tag", the element's name.

#include <map>
#include <string>
#include <vector>

#include "game/content/Parser.h"

namespace Lumo {

// Attribute name -> value; "tag" holds the command word.
using ScriptCommand = std::map<std::u16string, std::u16string>;

struct AnimationScript {
  std::u16string mName;
  std::vector<ScriptCommand> mCommands;
};

extern std::map<std::u16string, AnimationScript> AnimationTable;

// The script of that name; entered empty when missing.
AnimationScript& FindAnimationScript(const std::u16string& name);

class AnimationStats : public Parser {
public:
  // Reads "animations.xml". In count-only mode only the scripts are counted.
  explicit AnimationStats(bool countOnly);

  void OnStartTag(XMLElement& element) override;

  int mElementCount = 0;
  bool mCountOnly = false;
  AnimationScript* mCurrentScript = nullptr;
};

} // namespace Lumo
