/*
 * Draws one overview picture per puzzle set, so a whole book can be checked by eye. Each sheet has
 * a heading with the set's details, then a grid of boxes showing the solved picture, label, name,
 * size and difficulty. Puzzle characters go through the book's legend to ArtColourArgb, so the
 * colours match the finished art.
 */
#include "tools/contentgen/ContactSheets.h"

#include <algorithm>

#include "tools/contentgen/Canvas.h"
#include "tools/contentgen/TextRender.h"

namespace ContentGen {

namespace {

constexpr int kPerRow = 5, kBoxW = 200, kBoxH = 236, kPicture = 160, kHeader = 64;
constexpr Argb kPaper = Rgb(250, 242, 222), kInk = Rgb(52, 34, 18), kHole = Rgb(232, 218, 188);

const char* const kDifficulty[] = {"", "Easy", "Medium", "Hard", "Very hard"};

// The label the game gives a puzzle: 2-C in the main game, X1-C among the extras.
std::string Label(size_t mode, size_t set, size_t puzzle) {
  return (mode ? "X" : "") + std::to_string(set + 1) + "-" + char('A' + puzzle);
}

} // namespace

bool WriteContactSheets(const PuzzleBook& book, const std::string& dir, const ArtFonts& fonts, std::string& error) {
  FontFace title(fonts.bold, 22), name(fonts.bold, 14), small(fonts.regular, 12);
  if (!title.IsOpen() || !small.IsOpen()) {
    error = "cannot open the font faces " + fonts.bold + " and " + fonts.regular;
    return false;
  }
  for (size_t m = 0; m < book.modes.size(); ++m)
    for (size_t s = 0; s < book.modes[m].size(); ++s) {
      const SetSource& set = book.modes[m][s];
      const int count = int(set.puzzles.size());
      // Rounds up, and keeps one row for an empty set. Twelve puzzles need 3 rows, so the sheet is
      // 1020 by 782 pixels.
      const int rows = std::max(1, (count + kPerRow - 1) / kPerRow);
      Canvas sheet(kPerRow * kBoxW + 20, kHeader + rows * kBoxH + 10, kPaper);
      std::string heading = (set.title.empty() ? set.name : set.title) + "  (" + set.name + ", " +
                            std::to_string(count) + " puzzles, groups";
      for (int g : set.groups)
        heading += " " + std::to_string(g);
      DrawText(sheet, title, 14, 34, heading + ")", kInk);
      DrawText(sheet, small, 14, 54, "music: " + (set.music.empty() ? std::string("-") : set.music[0]) +
                                         "   backdrop: " + set.backdrop, kInk);
      for (int i = 0; i < count; ++i) {
        const PuzzleSource& p = set.puzzles[size_t(i)];
        const int bx = 10 + (i % kPerRow) * kBoxW, by = kHeader + (i / kPerRow) * kBoxH;
        const int n = int(p.rows.size());
        // Whole pixels keep cells equal: 12 rows give 13-pixel cells and a 156-pixel picture,
        // which px then centres with 22 pixels on each side. More than 160 rows would make the
        // cell size 0.
        const int cell = n > 0 ? kPicture / n : 1;
        const int px = bx + (kBoxW - cell * n) / 2, py = by + 6;
        sheet.FillRect(px - 2, py - 2, cell * n + 4, cell * n + 4, kInk);
        // The grid is square with the row count as its side. Longer rows are cut, and cells
        // missing from short ones keep the dark ink of the frame.
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n && x < int(p.rows[size_t(y)].size()); ++x) {
            // Unsigned, so bytes above 127 do not become negative indexes into the legend.
            const unsigned char ch = static_cast<unsigned char>(p.rows[size_t(y)][size_t(x)]);
            Argb colour = kHole;
            if (ch != '.' && book.known[ch]) {
              const ArtColour& a = book.legend[ch];
              colour = ArtColourArgb(a.palette, a.colour, a.shade);
            }
            sheet.FillRect(px + x * cell, py + y * cell, cell, cell, colour);
          }
        const int textY = py + cell * n + 20;
        DrawTextCentred(sheet, name, bx + kBoxW / 2, textY, Label(m, s, size_t(i)) + "  " + p.name, kInk);
        // Keeps the index within the five names; 0 prints no difficulty.
        const int d = std::clamp(p.difficulty, 0, 4);
        DrawTextCentred(sheet, small, bx + kBoxW / 2, textY + 18,
                        std::to_string(n) + "x" + std::to_string(n) + "  " + kDifficulty[d], kInk);
      }
      // Named as the source files are: mode, place in the mode, set.
      const std::string path =
          dir + "/" + std::to_string(m) + "-" + std::to_string(s + 1) + "-" + set.name + ".png";
      // The first failure ends the run, leaving the sheets already saved in place.
      if (!sheet.Save(path)) {
        error = "cannot write " + path;
        return false;
      }
    }
  return true;
}

} // namespace ContentGen
