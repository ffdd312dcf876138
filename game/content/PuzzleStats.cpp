#include "game/content/PuzzleStats.h"

#include <algorithm>

#include "core/XMLParser.h"

namespace Lumo {

// Constant-initialised: the player slots are shaped after it during static start-up.
constinit std::array<PuzzleSetList, 2> PuzzleTable;

namespace {

constexpr int kSizes[] = {5, 10, 15, 20};

// Cells of one row, read from the left, join columns 0, 1, 2 ...
template <typename CellValue>
void AppendRows(CellGrid& grid, const std::u16string& text, size_t cellWidth, CellValue value) {
  std::u16string rows = text + u' ';
  size_t start = 0;
  for (size_t blank; (blank = rows.find(u' ', start)) != std::u16string::npos; start = blank + 1) {
    size_t column = 0;
    // A last odd character pairs with the blank that ends the row.
    for (size_t at = start; at < blank; at += cellWidth, ++column) {
      if (column == grid.size())
        grid.emplace_back();
      grid[column].push_back(value(rows[at], rows[at + 1]));
    }
  }
}

// Resizes the grid to size x size, new cells filled with fill. True when it changed.
bool Square(CellGrid& grid, size_t size, int fill) {
  bool changed = grid.size() != size;
  grid.resize(size);
  for (auto& column : grid) {
    changed |= column.size() != size;
    column.resize(size, fill);
  }
  return changed;
}

} // namespace

bool IsPuzzleSizeSupported(int size) {
  return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

void AppendTileRows(CellGrid& grid, const std::u16string& text) {
  AppendRows(grid, text, 1, [](char16_t c, char16_t) { return static_cast<int>(c) - 48; });
}

void AppendArtRows(CellGrid& grid, const std::u16string& text) {
  AppendRows(grid, text, 2, [](char16_t c1, char16_t c2) {
    return c1 == u'0' ? -1 : 26 * static_cast<int>(c1) + static_cast<int>(c2) - 1755;
  });
}

bool NormalizePuzzleGrids(PuzzleInfo& puzzle) {
  size_t extent = puzzle.mTiles.size();
  for (const auto& column : puzzle.mTiles)
    extent = std::max(extent, column.size());
  size_t size = 20;
  for (int s : kSizes)
    if (extent <= static_cast<size_t>(s)) {
      size = static_cast<size_t>(s);
      break;
    }
  bool changed = Square(puzzle.mTiles, size, 0);
  changed |= Square(puzzle.mArt, size, -1);
  return changed;
}

const std::vector<PuzzleInfo>& GetPuzzleList(int mode, int set) {
  static const std::vector<PuzzleInfo> kEmpty;
  if (mode < 0 || mode >= static_cast<int>(PuzzleTable.size()) || set < 0 ||
      set >= static_cast<int>(PuzzleTable[mode].size()))
    return kEmpty;
  return PuzzleTable[mode][set];
}

PuzzleStats::PuzzleStats() {
  ParseDataFile("puzzles.xml");
  // Puzzles the file left open (a damaged file) are given a safe shape too.
  for (auto& mode : PuzzleTable)
    for (auto& set : mode)
      for (auto& puzzle : set)
        NormalizePuzzleGrids(puzzle);
}

void PuzzleStats::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  mCurrentElement = tag;
  if (tag == u"mode") {
    ++mModeIndex;
    mCurrentSet = nullptr;
    mCurrentPuzzle = nullptr;
  } else if (tag == u"set") {
    mCurrentPuzzle = nullptr;
    // A set outside the two modes has no place in the table.
    if (mModeIndex < 0 || mModeIndex >= static_cast<int>(PuzzleTable.size())) {
      mCurrentSet = nullptr;
      return;
    }
    PuzzleTable[mModeIndex].emplace_back();
    mCurrentSet = &PuzzleTable[mModeIndex].back();
  } else if (tag == u"puzzle") {
    mCurrentPuzzle = nullptr;
    if (!mCurrentSet)
      return;
    PuzzleInfo puzzle;
    puzzle.mName = Attr(element, u"name");
    puzzle.mTested = Attr(element, u"tested") == u"true";
    puzzle.mDifficulty = ParseInt(Attr(element, u"difficulty"));
    mCurrentSet->push_back(std::move(puzzle));
    mCurrentPuzzle = &mCurrentSet->back();
  }
}

void PuzzleStats::OnEndTag(XMLElement& element) {
  if (element.mValue != u"puzzle" || !mCurrentPuzzle)
    return;
  if (NormalizePuzzleGrids(*mCurrentPuzzle) && !mReportedBadPuzzle) {
    mReportedBadPuzzle = true;
    ReportError(u"Puzzle '" + mCurrentPuzzle->mName +
                u"' is not a square grid of 5, 10, 15 or 20 cells with a picture of its shape");
  }
  mCurrentPuzzle = nullptr;
}

void PuzzleStats::OnText(XMLElement& element) {
  if (!mCurrentPuzzle)
    return;
  if (mCurrentElement == u"grid")
    AppendTileRows(mCurrentPuzzle->mTiles, element.mValue);
  else
    AppendArtRows(mCurrentPuzzle->mArt, element.mValue);
}

} // namespace Lumo
