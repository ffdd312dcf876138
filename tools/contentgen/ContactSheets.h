#pragma once
// Contact sheets for reviewing the art: a picture a set with every puzzle's finished
// picture, its label, name, size and difficulty, in set order.

#include <string>

#include "tools/contentgen/Art.h"
#include "tools/contentgen/Puzzles.h"

namespace ContentGen {

// Writes DIR/MODE-N-SET.png for every set, N its place in its mode as its puzzles'
// labels count it; false with the reason in error.
bool WriteContactSheets(const PuzzleBook& book, const std::string& dir, const ArtFonts& fonts, std::string& error);

} // namespace ContentGen
