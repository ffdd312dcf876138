#pragma once
// "puzzles.xml": every puzzle by mode and set, with its solution and its picture
// written as text, and the accessors the screens use.
//
// Grids are vectors of columns from left to right, each column from the top row
// down, addressed [x][y]. In the text a blank ends a row and cell k of a row joins
// column k; a tile cell is one character (value = code - '0'), a picture cell two
// ("0?" = -1 for no colour, else 26 x c1 + c2 - 1755, so "AA" = 0 and "ZZ" = 675).

#include <array>
#include <string>
#include <vector>

#include "game/content/Parser.h"

namespace Lumo {

using CellGrid = std::vector<std::vector<int>>;

struct PuzzleInfo {
  std::u16string mName;
  int mDifficulty = 1;
  bool mTested = false;
  CellGrid mTiles; // 0 hole, else solid
  CellGrid mArt;   // colour codes, -1 none
};

// Mode 0 the main game, mode 1 the extra puzzles; each a vector of sets.
using PuzzleSetList = std::vector<std::vector<PuzzleInfo>>;
extern std::array<PuzzleSetList, 2> PuzzleTable;

// The sizes a puzzle may have.
bool IsPuzzleSizeSupported(int size);

// Appends the rows of one grid text to grid (see above).
void AppendTileRows(CellGrid& grid, const std::u16string& text);
void AppendArtRows(CellGrid& grid, const std::u16string& text);

// Makes the puzzle square, N x N with N one of the supported sizes, its picture of
// the same shape: missing cells become holes (-1 in the picture), cells beyond the
// size are dropped. False when anything had to change.
bool NormalizePuzzleGrids(PuzzleInfo& puzzle);

// That set's puzzles; an empty list for a mode or set outside the table.
const std::vector<PuzzleInfo>& GetPuzzleList(int mode, int set);

class PuzzleStats : public Parser {
public:
  PuzzleStats();

  void OnStartTag(XMLElement& element) override;
  void OnEndTag(XMLElement& element) override;
  void OnText(XMLElement& element) override;

  int mModeIndex = -1;
  std::vector<PuzzleInfo>* mCurrentSet = nullptr;
  PuzzleInfo* mCurrentPuzzle = nullptr;
  std::u16string mCurrentElement;

private:
  bool mReportedBadPuzzle = false;
};

} // namespace Lumo
