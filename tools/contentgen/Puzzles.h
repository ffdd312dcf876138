#pragma once
// The puzzle sources: drawings as text, grouped into modes and sets, with the
// colour legend that turns a drawing's letters into art codes.
//
//   colour R 0 1 0          letter R = palette 0, colour 1, shade 0
//   mode                    the next mode (the first is the main game)
//   set meadow 210 330      a set: its name and its place on the map
//   music country           music of the set's puzzles (may repeat)
//   groups 2 2              puzzles per group, in order
//   puzzle Heart 1          a puzzle: name and difficulty
//   journal Some words.     the line shown when it is solved
//   .R.R.                   the drawing, top row first; "." is a hole;
//   RRRRR                   a blank line ends it
//
// Lines starting with "#" are comments.

#include <string>
#include <vector>

namespace ContentGen {

struct PuzzleSource {
  std::string name;
  int difficulty = 1;
  std::string journal;
  std::vector<std::string> rows; // the drawing
  int line = 0;                  // where it starts in the source
};

struct SetSource {
  std::string name;
  int x = 0, y = 0;
  std::vector<std::string> music;
  std::vector<int> groups;
  std::vector<PuzzleSource> puzzles;
};

struct ArtColour {
  int palette = 0, colour = 0, shade = 0;
};

struct PuzzleBook {
  std::vector<std::vector<SetSource>> modes;
  ArtColour legend[256];
  bool known[256] = {};
  int shades = 4, colours = 8, palettes = 4;
};

// Reads and checks the sources: square drawings of 5, 10, 15 or 20, letters of the
// legend only, groups that add up to the set's puzzles, and every puzzle solved by
// its clues to exactly its own picture. False with the reasons in errors.
bool ReadPuzzleBook(const std::string& path, PuzzleBook& book, std::vector<std::string>& errors);

// "properties/puzzles.xml", "properties/sets.xml" and the localisation entries of
// the puzzle names.
std::string PuzzlesXml(const PuzzleBook& book);
std::string SetsXml(const PuzzleBook& book);
std::string PuzzleNamesXml(const PuzzleBook& book);
// Each set's own scripts: its play screen, its puzzle selection and, in the main
// game, the screen shown when all its puzzles are solved.
std::string SetScriptsXml(const PuzzleBook& book);

// Text safe inside a data file's attribute value or element text ("=" is kept: an
// attribute value must not hold one, which the callers check).
std::string XmlEscape(const std::string& text);

} // namespace ContentGen
