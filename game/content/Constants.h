#pragma once
// "constants.xml": the game's tuning values by tag. A lookup of a missing tag enters
// it with 0, 0.0 or opaque black.

#include <map>
#include <string>

#include "core/Color.h"
#include "game/content/Parser.h"

namespace Lumo {

extern std::map<std::u16string, int> IntConstants;
extern std::map<std::u16string, double> DoubleConstants; // single precision values
extern std::map<std::u16string, Color> ColorConstants;

class Constants : public Parser {
public:
  Constants();
  void OnStartTag(XMLElement& element) override;
};

} // namespace Lumo
