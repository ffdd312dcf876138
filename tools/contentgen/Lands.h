#pragma once
// The eight lands of the journey: each one's backdrop, a landscape of its own, and
// the map that shows them all with the route the aircraft flies between them.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/contentgen/Canvas.h"
#include "tools/contentgen/Puzzles.h"

namespace ContentGen {

struct LandPlace {
  const char* name; // a land set names its backdrop "Land_" + this
  int x, y;         // the centre of its marker on the map
  bool darkSky;     // its backdrop's top is dark: texts over it are written light
};

// In journey order.
constexpr LandPlace kLandPlaces[] = {
    {"oasis", 120, 330, false}, {"canyon", 235, 175, false}, {"harbour", 290, 425, false},
    {"dunes", 420, 285, false}, {"jungle", 545, 405, false}, {"peaks", 560, 150, false},
    {"islands", 690, 440, false}, {"volcano", 705, 235, false}};
constexpr size_t kLandCount = sizeof kLandPlaces / sizeof kLandPlaces[0];

// The land's place in the journey, or kLandCount for a backdrop that is no land's.
inline size_t LandOfBackdrop(const std::string& backdrop) {
  for (size_t i = 0; i < kLandCount; ++i)
    if (backdrop == std::string("Land_") + kLandPlaces[i].name)
      return i;
  return kLandCount;
}

// The extra sets' backdrops, each on its set's theme, by the name a set gives.
constexpr const char* kExtraBackdrops[] = {"Extra_stars", "Extra_garden", "Extra_kitchen",
                                           "Extra_boats", "Extra_music",  "Extra_beasts"};
constexpr size_t kExtraBackdropCount = sizeof kExtraBackdrops / sizeof kExtraBackdrops[0];

// Whether a set may name this backdrop: "Background", a land's or an extra set's.
inline bool IsSetBackdrop(const std::string& name) {
  if (name == "Background" || LandOfBackdrop(name) < kLandCount)
    return true;
  for (const char* extra : kExtraBackdrops)
    if (name == extra)
      return true;
  return false;
}

// A set of the main game whose backdrop is a land's must stand at that land's place
// on the map, where its landmark is drawn; false with the reasons in errors.
bool CheckLandPlaces(const PuzzleBook& book, std::vector<std::string>& errors);
// The scripts "SET_backdrop": the set's backdrop behind everything on the screen
// that loads it.
std::string SetBackdropScriptsXml(const PuzzleBook& book);

// 800 x 600: the land's landscape behind its screens.
Canvas LandBackdrop(size_t land);
// 800 x 600: the picture behind an extra set's screens (index into kExtraBackdrops).
Canvas ExtraBackdrop(size_t extra);
// Whether every pixel is fully opaque: a backdrop shows nothing through it.
bool IsOpaque(const Canvas& c);
// 800 x 600: the sea, the coasts, every land's landmark at its place and the dotted
// route from each land to the next.
Canvas JourneyMap();

} // namespace ContentGen
