/*
 * Checks that FormatPuzzleId replaces the old text with a set number counted from 1 and a puzzle
 * letter, after an X in mode 1.
 */
#include <gtest/gtest.h>

#include "game/screens/GameApp.h"

TEST(PuzzleIdTest, MainGameAndExtraPuzzleLabels) {
  struct Case {
    int mode, set, puzzle;
    std::u16string label;
  } cases[] = {{0, 0, 2, u"1-C"}, {1, 0, 2, u"X1-C"}, {0, 9, 0, u"10-A"}, {2, 1, 25, u"X2-Z"}};
  for (const auto& c : cases) {
    std::u16string out = u"old";
    Lumo::FormatPuzzleId(out, c.mode, c.set, c.puzzle);
    EXPECT_EQ(out, c.label) << c.mode << " " << c.set << " " << c.puzzle;
  }
}
