#pragma once
// The puzzle sources: drawings as text, grouped into modes and sets, with the
// colour legend that turns a drawing's letters into art codes.
//
//   colour R 0 1 0          letter R = palette 0, colour 1, shade 0
//   mode 0                  the sets that follow belong to mode 0 (the main game)
//                           or 1 (the extra puzzles); "mode" alone starts the next
//   set meadow 210 330      a set: its name and its place on the map
//   backdrop Background     the image behind its screens (Background if not named)
//   music country           music of the set's puzzles (may repeat)
//   groups 2 2              puzzles per group, in order
//   title The Meadow        the set's name as players read it (else its id)
//   arrival Some words.     a land's line on its puzzle list (main game only)
//   farewell Some words.    a land's line when all its puzzles are solved
//   puzzle Heart 1          a puzzle: name and difficulty
//   journal Some words.     the line shown when it is solved
//   .R.R.                   the drawing, top row first; "." is a hole;
//   RRRRR                   a blank line ends it
//
// Lines starting with "#" are comments. The sources are the files of content/puzzles
// in name order: the legend first ("colours.txt"), then a file a set, each naming
// its mode before its set.

#include <string>
#include <vector>

namespace ContentGen {

struct PuzzleSource {
  std::string name;
  int difficulty = 1;
  std::string journal;
  std::vector<std::string> rows; // the drawing
  std::string file;              // the source it is drawn in
  int line = 0;                  // and where it starts there
};

// How hard a picture is to solve by lines, from the line solver: a pass solves every
// column, then every row, each from what the passes before it found; what a line
// settles on its own is what it forces on an empty grid.
struct PuzzleMeasure {
  int passes = 0;         // passes until every cell is known
  double unsettled = 0.0; // share of cells neither of whose lines settles them alone
  double score = 0.0;     // the two together, weighted by the grid's size
  int label = 1;          // 1 Easy, 2 Medium, 3 Hard, 4 Very hard
};

// The measure of a drawing the line solver solves (others measure as unsolved: label 0).
PuzzleMeasure MeasurePuzzle(const PuzzleSource& p);

struct SetSource {
  std::string name;
  int x = 0, y = 0;
  std::string file; // the source it is read from
  int line = 0;     // and the line of its "set"
  std::string backdrop = "Background";
  std::vector<std::string> music;
  std::vector<int> groups;
  std::vector<PuzzleSource> puzzles;
  std::string title, arrival, farewell; // empty when not given
};

struct ArtColour {
  int palette = 0, colour = 0, shade = 0;
};

struct PuzzleBook {
  std::vector<std::vector<SetSource>> modes;
  ArtColour legend[256];
  bool known[256] = {};
  int shades = 4, colours = 8, palettes = 4;
  int current = -1; // the mode the sets being read go to
};

// Reads and checks the sources: square drawings of 5, 10, 15 or 20, letters of the
// legend only, groups that add up to the set's puzzles, and every puzzle solved by
// its clues to exactly its own picture, and no two pictures of one size whose grids
// differ in under a tenth of their cells; no two sets of one name, and at most 26
// puzzles a set (their ids run A to Z). False with the reasons in errors. A part of
// the book (wholeBook false) may hold any number of modes.
bool ReadPuzzleBook(const std::vector<std::string>& paths, PuzzleBook& book, std::vector<std::string>& errors,
                    bool wholeBook = true);

// No two puzzles of one name (as a player tells names apart); each puzzle's written
// difficulty the one its measure gives; within a group the difficulty never falls, and
// no group is easier than the group before it; each extra set spans two difficulties
// at least. False with the reasons added to errors.
bool CheckNamesAndDifficulty(const PuzzleBook& book, std::vector<std::string>& errors);

// "properties/puzzles.xml", "properties/sets.xml" and the localisation entries of
// the sets' texts and the puzzle names.
std::string PuzzlesXml(const PuzzleBook& book);
std::string SetsXml(const PuzzleBook& book);
std::string PuzzleNamesXml(const PuzzleBook& book);
// The text keys of a set's texts: "set_ID" (its title), "set_ID_arrival" and
// "set_ID_farewell".
std::string SetTextKey(const SetSource& set, const char* text = "");
// Each set's own scripts: its play screen, its puzzle selection and, in the main
// game, the screen shown when all its puzzles are solved.
std::string SetScriptsXml(const PuzzleBook& book);

// Text safe inside a data file's attribute value or element text ("=" is kept: an
// attribute value must not hold one, which the callers check).
std::string XmlEscape(const std::string& text);

} // namespace ContentGen
