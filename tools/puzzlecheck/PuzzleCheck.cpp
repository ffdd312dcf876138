// puzzlecheck: reads a puzzles file and tells, for every puzzle, whether its clues
// alone lead the line solver to exactly one picture, the puzzle's own.
//
//   puzzlecheck <puzzles.xml>
//
// Exit status: 0 when every puzzle is solved by lines, 1 when one is not, 2 when the
// file cannot be read, is damaged or holds no puzzle.

#include <cstdio>
#include <string>
#include <vector>

#include "core/Common.h"
#include "game/content/ContentServices.h"
#include "game/content/PuzzleStats.h"
#include "game/play/LineSolver.h"

namespace {

using namespace Lumo;

// Data errors go to stderr; the checker has no window, images or sounds.
class CheckServices : public ContentServices {
public:
  Image* LoadImageFile(const std::string&, bool) override { return nullptr; }
  SoundManager* GetSoundManager() override { return nullptr; }
  MusicInterface* GetMusicInterface() override { return nullptr; }
  void AdvanceLoadingProgress() override {}
  void ShowDataError(const std::u16string& text) override {
    if (!mQuiet)
      std::fprintf(stderr, "puzzlecheck: %s\n", WStringToString(text).c_str());
  }
  bool mQuiet = false;
};

bool Exists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  std::fclose(file);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: puzzlecheck <puzzles.xml>\n");
    return 2;
  }
  const std::string path = argv[1];
  if (!Exists(path)) {
    std::fprintf(stderr, "puzzlecheck: cannot open '%s'\n", path.c_str());
    return 2;
  }

  CheckServices services;
  SetContentServices(&services);
  // The reader reads the program's own data file when made; that one is not ours.
  services.mQuiet = true;
  PuzzleStats reader;
  services.mQuiet = false;
  PuzzleTable = {};
  reader.mModeIndex = -1;
  reader.ParseFile(path);
  const bool damaged = reader.HadError();
  for (auto& mode : PuzzleTable)
    for (auto& set : mode)
      for (auto& puzzle : set)
        NormalizePuzzleGrids(puzzle);

  int puzzles = 0;
  int failed = 0;
  for (size_t m = 0; m < PuzzleTable.size(); ++m)
    for (size_t s = 0; s < PuzzleTable[m].size(); ++s)
      for (size_t p = 0; p < PuzzleTable[m][s].size(); ++p) {
        const PuzzleInfo& puzzle = PuzzleTable[m][s][p];
        const GridSolution solution = SolvePuzzle(puzzle.mTiles);
        std::string verdict;
        if (solution.mResult == SolveResult::Contradiction) {
          verdict = "contradiction";
        } else if (solution.mResult == SolveResult::Stuck) {
          int unknown = 0;
          for (const auto& column : solution.mCells)
            for (LineCell cell : column)
              unknown += cell == LineCell::Unknown;
          verdict = "not unique by lines (" + std::to_string(unknown) + " cells undecided)";
        } else {
          verdict = "unique";
          for (size_t x = 0; x < puzzle.mTiles.size(); ++x)
            for (size_t y = 0; y < puzzle.mTiles[x].size(); ++y)
              if ((solution.mCells[x][y] == LineCell::Filled) != (puzzle.mTiles[x][y] != 0))
                verdict = "solved to another picture";
        }
        ++puzzles;
        if (verdict != "unique")
          ++failed;
        std::printf("mode %zu set %zu puzzle %zu '%s' %zux%zu: %s\n", m, s, p,
                    WStringToString(puzzle.mName).c_str(), puzzle.mTiles.size(),
                    puzzle.mTiles.size(), verdict.c_str());
      }
  SetContentServices(nullptr);

  std::printf("%d puzzles, %d not solved by lines alone\n", puzzles, failed);
  if (damaged || puzzles == 0) {
    if (puzzles == 0)
      std::fprintf(stderr, "puzzlecheck: no puzzle in '%s'\n", path.c_str());
    return 2;
  }
  return failed ? 1 : 0;
}
