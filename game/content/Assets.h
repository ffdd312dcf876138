#pragma once
// "assets.xml": the game's own images, sounds, sound loops and music, loaded by name,
// and the tables that hold them. Every lookup by a name that is missing enters it
// with the default (null image, id 0).

#include <map>
#include <string>

#include "game/content/Parser.h"

namespace Lumo {

class Image;

extern std::map<std::u16string, Image*> ImageTable; // owns the images
extern std::map<std::u16string, int> SoundTable;     // sound ids, -1 = not loaded
extern std::map<std::u16string, int> SoundLoopTable; // sound ids, -1 = not loaded
extern std::map<std::u16string, int> MusicTable;     // music ids, -1 = not loaded

class Assets : public Parser {
public:
  // Reads "assets.xml". In count-only mode only the items are counted.
  explicit Assets(bool countOnly);

  void OnStartTag(XMLElement& element) override;

  int mElementCount = 0;
  bool mCountOnly = false;
};

// At the end of the run: frees every image, music and sound this reader loaded and
// empties the four tables.
void ReleaseAssets();

} // namespace Lumo
