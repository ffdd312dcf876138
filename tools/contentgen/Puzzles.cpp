/*
 * Reads the drawn puzzle sources into a PuzzleBook, checks them and writes the game's data as XML
 * text. ReadPuzzleBook parses the files line by line and then tests shapes, colours, solvability
 * and likeness; CheckNamesAndDifficulty is a further check that measures each puzzle by solving
 * it. Both gather their complaints in errors and go on, so one run can report many faults. The
 * writers at the end take the book as it is and check nothing themselves. PuzzlesXml carries no
 * set names, so only the shared order of modes and sets links its output to that of SetsXml.
 */
#include "tools/contentgen/Puzzles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <sstream>

#include "game/play/LineSolver.h"
#include "tools/contentgen/Lands.h"

namespace ContentGen {

namespace {

// Where the measure's labels begin.
constexpr double kMediumFrom = 6.0, kHardFrom = 12.0, kVeryHardFrom = 20.0;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos)
    return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The colour's running number written with two letters in base 26, A as zero, so 30 becomes BE.
// Palette, colour and shade count like digits, the shade fastest. Numbers from 676 up would run
// past Z.
std::string ArtCode(const PuzzleBook& book, char ch) {
  if (ch == '.')
    return "00";
  // The cast matters: a plain char can be negative and would then index before the legend's start.
  const ArtColour& c = book.legend[static_cast<unsigned char>(ch)];
  int code = ((c.palette * book.colours) + c.colour) * book.shades + c.shade;
  return std::string{char('A' + code / 26), char('A' + code % 26)};
}

// A drawing's solution: tiles [x][y], 1 where it is drawn.
std::vector<std::vector<int>> Tiles(const PuzzleSource& p) {
  // The number of rows decides the size: longer rows are cut and shorter ones filled with 0, so
  // the result is square even when the drawing is not.
  const size_t n = p.rows.size();
  std::vector<std::vector<int>> tiles(n, std::vector<int>(n, 0));
  for (size_t y = 0; y < n; ++y)
    for (size_t x = 0; x < n && x < p.rows[y].size(); ++x)
      tiles[x][y] = p.rows[y][x] != '.';
  return tiles;
}

// Empty when the clues alone lead to the drawing, otherwise the end of a sentence for the caller's
// error message.
std::string Uniqueness(const PuzzleSource& p) {
  const auto tiles = Tiles(p);
  const Lumo::GridSolution solution = Lumo::SolvePuzzle(tiles);
  if (solution.mResult == Lumo::SolveResult::Contradiction)
    return "its clues contradict each other";
  if (solution.mResult == Lumo::SolveResult::Stuck) {
    std::string open;
    for (size_t y = 0; y < tiles.size(); ++y) {
      std::string row;
      for (size_t x = 0; x < tiles.size(); ++x)
        row += solution.mCells[x][y] == Lumo::LineCell::Unknown ? '?' : tiles[x][y] ? '#' : '.';
      open += "\n    " + row;
    }
    return "its clues do not lead to one picture (undecided cells marked ?):" + open;
  }
  for (size_t x = 0; x < tiles.size(); ++x)
    for (size_t y = 0; y < tiles.size(); ++y)
      if ((solution.mCells[x][y] == Lumo::LineCell::Filled) != (tiles[x][y] != 0))
        return "its clues lead to another picture";
  return "";
}

} // namespace

// A label of 0 means that no measure was possible: an empty drawing, contradictory clues or lines
// that get stuck. A caller has to test for it before using the score.
PuzzleMeasure MeasurePuzzle(const PuzzleSource& p) {
  PuzzleMeasure m;
  m.label = 0;
  const auto tiles = Tiles(p);
  const size_t n = tiles.size();
  if (n == 0)
    return m;
  const Lumo::PuzzleLineLengths lengths = Lumo::LineLengthsOf(tiles);
  const auto& columnClues = lengths[0];
  const auto& rowClues = lengths[1];
  // What each line settles alone, on an empty grid.
  std::vector<std::vector<char>> settled(n, std::vector<char>(n, 0));
  // Each line starts from unknown cells here, whatever the others have found, so settled shows
  // what can be filled in at first sight.
  for (size_t i = 0; i < n; ++i) {
    Lumo::LineCells column(n, Lumo::LineCell::Unknown), row(n, Lumo::LineCell::Unknown);
    if (Lumo::SolveLine(columnClues[i], column) == Lumo::LineResult::Contradiction ||
        Lumo::SolveLine(rowClues[i], row) == Lumo::LineResult::Contradiction)
      return m;
    for (size_t j = 0; j < n; ++j) {
      // Column i fills settled[i] and row i fills position i of each column; a cell counts as
      // settled once either of its two lines knows it.
      settled[i][j] |= column[j] != Lumo::LineCell::Unknown;
      settled[j][i] |= row[j] != Lumo::LineCell::Unknown;
    }
  }
  size_t open = 0;
  for (const auto& column : settled)
    for (char s : column)
      open += !s;
  m.unsettled = double(open) / double(n * n);
  // Passes over every line until nothing is unknown.
  Lumo::SolverGrid cells(n, Lumo::LineCells(n, Lumo::LineCell::Unknown));
  size_t unknown = n * n;
  Lumo::LineCells line(n);
  while (unknown > 0) {
    // A pass takes all columns and then all rows, and the rows already see what the columns found
    // in it, so the score depends on this order.
    ++m.passes;
    bool changed = false;
    for (int across = 0; across < 2; ++across)
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
          line[j] = across ? cells[j][i] : cells[i][j];
        // SolveLine works on line in place, so line is loaded with the cells known so far and
        // copied back only after a change.
        const Lumo::LineResult r = Lumo::SolveLine(across ? rowClues[i] : columnClues[i], line);
        if (r == Lumo::LineResult::Contradiction)
          return m;
        if (r == Lumo::LineResult::Unchanged)
          continue;
        changed = true;
        for (size_t j = 0; j < n; ++j) {
          Lumo::LineCell& cell = across ? cells[j][i] : cells[i][j];
          // Takes off 1 for a cell that has just become known and 0 otherwise, which keeps the
          // loop's end test right without recounting the grid.
          unknown -= cell == Lumo::LineCell::Unknown && line[j] != Lumo::LineCell::Unknown;
          cell = line[j];
        }
      }
    // Another pass would find nothing new either and the loop would never end. The label stays 0,
    // though unsettled keeps its value.
    if (!changed) {
      m.passes = 0;
      return m;
    }
  }
  // A pass over a large grid is more work than one over a small grid, and a grid that
  // its lines hardly settle alone asks for cross-reasoning from the first stroke.
  m.score = (double(m.passes) + 6.0 * m.unsettled) * std::sqrt(double(n) / 5.0);
  // A 10 x 10 grid done in 3 passes with half its cells unsettled scores (3 + 3) x 1.41 = 8.5,
  // label 2. A score right on a limit takes the higher label.
  m.label = m.score < kMediumFrom ? 1 : m.score < kHardFrom ? 2 : m.score < kVeryHardFrom ? 3 : 4;
  return m;
}

// For text and for values in double quotes: a single quote passes unchanged, so attributes must
// not be quoted with it. The text has to come in unescaped, or its ampersands are escaped a second
// time.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
  return out;
}

namespace {

// One source file into the book; the last file's set stays open for the next only
// through an explicit "mode" line, so every file starts one.
void ReadPuzzleFile(const std::string& path, PuzzleBook& book, std::vector<std::string>& errors) {
  std::ifstream in(path);
  if (!in) {
    errors.push_back("cannot read " + path);
    return;
  }
  auto fail = [&](int line, const std::string& what) {
    errors.push_back(path + ":" + std::to_string(line) + ": " + what);
  };
  std::string raw;
  int lineNo = 0;
  // Both point into vectors of the book. They are set again right after each push_back to those
  // vectors, because growing one can move its elements.
  SetSource* openSet = nullptr;
  PuzzleSource* drawing = nullptr;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string line = Trim(raw);
    // While a drawing is open, single words of letters, digits and dots are its rows. Anything
    // else, a blank line or a # comment too, ends it, and rows after that are taken for keywords
    // and refused. A row cannot begin with puzzle, set or mode.
    if (drawing) {
      if (!line.empty() && line.find(' ') == std::string::npos &&
          line.find_first_not_of(".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
              std::string::npos &&
          !(line.rfind("puzzle", 0) == 0 || line.rfind("set", 0) == 0 || line.rfind("mode", 0) == 0)) {
        drawing->rows.push_back(line);
        continue;
      }
      drawing = nullptr;
    }
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    SetSource* set = openSet;
    if (keyword == "colour") {
      std::string letter;
      ArtColour c;
      words >> letter >> c.palette >> c.colour >> c.shade;
      // The dot cannot be a colour because it stands for an empty cell. A letter defined again
      // changes its colour in the whole book, since drawings are turned into colours only when the
      // XML is written.
      if (!words || letter.size() != 1 || letter == "." || c.palette < 0 || c.palette >= book.palettes ||
          c.colour < 0 || c.colour >= book.colours || c.shade < 0 || c.shade >= book.shades) {
        fail(lineNo, "a colour needs a letter, a palette, a colour and a shade in range");
        continue;
      }
      book.legend[static_cast<unsigned char>(letter[0])] = c;
      book.known[static_cast<unsigned char>(letter[0])] = true;
    } else if (keyword == "mode") {
      // "mode" alone starts the next mode; "mode 1" goes on with that mode, so the
      // sets of one mode can come from several files.
      int index = -1;
      if (words >> index) {
        if (index < 0 || index > 1) {
          fail(lineNo, "a mode is 0 (the main game) or 1 (the extra puzzles)");
          continue;
        }
        // Creates the modes below index as well, so a file with mode 1 can be read before the one
        // with mode 0.
        while (int(book.modes.size()) <= index)
          book.modes.emplace_back();
        book.current = index;
      } else {
        book.modes.emplace_back();
        book.current = int(book.modes.size()) - 1;
      }
      // Closes the set, so that lines meant for a set are refused until the next set line.
      openSet = nullptr;
    } else if (keyword == "set") {
      if (book.current < 0) {
        fail(lineNo, "a set before the first mode");
        continue;
      }
      SetSource s;
      s.file = path;
      s.line = lineNo;
      words >> s.name >> s.x >> s.y;
      if (!words) {
        fail(lineNo, "a set needs a name and its map position");
        continue;
      }
      // The name keys the set's scripts and texts.
      if (s.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
          std::string::npos) {
        fail(lineNo, "a set name is made of letters, digits and '_' only");
        continue;
      }
      book.modes[size_t(book.current)].push_back(s);
      // The address of the element in the book, not of s, which is a copy that ends with this
      // block.
      openSet = &book.modes[size_t(book.current)].back();
    } else if (!set) {
      fail(lineNo, "'" + keyword + "' before the first set");
    } else if (keyword == "music") {
      std::string name;
      // Adds to the list, so a set may name its tracks over several lines.
      while (words >> name)
        set->music.push_back(name);
    } else if (keyword == "backdrop") {
      words >> set->backdrop;
      if (!IsSetBackdrop(set->backdrop))
        fail(lineNo, "there is no backdrop called '" + set->backdrop +
                         "': it is Background, Land_oasis ... Land_volcano or one of the extra sets' "
                         "(tools/contentgen/Lands.h)");
    } else if (keyword == "title" || keyword == "arrival" || keyword == "farewell") {
      // Texts of the set, shown as they are: one line of plain words.
      const std::string text = Trim(line.substr(keyword.size()));
      if (text.empty() || text.find('=') != std::string::npos) {
        fail(lineNo, "a set's " + keyword + " is one line of text without '='");
        continue;
      }
      (keyword == "title" ? set->title : keyword == "arrival" ? set->arrival : set->farewell) = text;
    } else if (keyword == "groups") {
      int size;
      while (words >> size)
        set->groups.push_back(size);
    } else if (keyword == "puzzle") {
      // The name may hold blanks: it is every word but the last, the difficulty.
      PuzzleSource p;
      std::vector<std::string> parts;
      for (std::string word; words >> word;)
        parts.push_back(word);
      // "puzzle Old Mill 3" gives the name Old Mill, joined with single blanks whatever the source
      // had, and the difficulty 3.
      if (parts.size() >= 2) {
        for (size_t i = 0; i + 1 < parts.size(); ++i)
          p.name += (i ? " " : "") + parts[i];
        p.difficulty = std::atoi(parts.back().c_str());
      }
      // atoi alone would read 3a as 3, so the last word is also checked to be digits only.
      if (parts.size() < 2 || parts.back().find_first_not_of("0123456789") != std::string::npos ||
          p.difficulty < 1) {
        fail(lineNo, "a puzzle needs a name and a difficulty of 1 or more");
        continue;
      }
      if (p.name.find('=') != std::string::npos) {
        fail(lineNo, "a puzzle name cannot hold '=': the data files drop it from attribute values");
        continue;
      }
      p.line = lineNo;
      p.file = path;
      set->puzzles.push_back(p);
      drawing = &set->puzzles.back();
    } else if (keyword == "journal") {
      if (set->puzzles.empty()) {
        fail(lineNo, "a journal line before the first puzzle");
        continue;
      }
      set->puzzles.back().journal = Trim(line.substr(7));
      // The journal line has ended the drawing above; this opens it again, so rows can follow the
      // journal as well as stand before it.
      drawing = &set->puzzles.back();
    } else {
      fail(lineNo, "unknown keyword '" + keyword + "'");
    }
  }
}

} // namespace

namespace {

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A name as a player tells names apart: letters and digits, without case.
std::string NameKey(const std::string& name) {
  // Old Mill, old-mill and OLDMILL all give oldmill. A name without letters or digits gives an
  // empty key, and two such names count as the same.
  std::string key;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

void CheckSets(const PuzzleBook& book, std::vector<std::string>& errors) {
  // Gathers the sets of all modes, since names must differ across them. They are compared as
  // written, so two that differ only in case pass here.
  std::vector<const SetSource*> sets;
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode) {
      // Two sets of one name share their scripts and texts: the later one overwrites.
      for (const SetSource* other : sets)
        if (other->name == set.name)
          errors.push_back(At(set.file, set.line) + "a second set called " + set.name + " (the first is at " +
                           other->file + ":" + std::to_string(other->line) + ")");
      sets.push_back(&set);
      // A set's puzzles are told apart by the letters A to Z.
      if (set.puzzles.size() > 26)
        errors.push_back(At(set.puzzles[26].file, set.puzzles[26].line) + "set " + set.name + " has " +
                         std::to_string(set.puzzles.size()) + " puzzles, but a set holds 26 at the most");
    }
}

} // namespace

bool CheckNamesAndDifficulty(const PuzzleBook& book, std::vector<std::string>& errors) {
  // The result is true when this call added no errors, whatever the list held before;
  // ReadPuzzleBook, by contrast, returns false if the list holds any.
  const size_t before = errors.size();
  std::vector<const PuzzleSource*> puzzles;
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode) {
      for (const PuzzleSource& p : set.puzzles) {
        // Each puzzle is compared with those before it, in other sets too, so a pair is reported
        // once, at the later of the two.
        for (const PuzzleSource* other : puzzles)
          if (NameKey(other->name) == NameKey(p.name))
            errors.push_back(At(p.file, p.line) + "a second puzzle called " + p.name + " (" + other->name +
                             " is at " + other->file + ":" + std::to_string(other->line) + ")");
        puzzles.push_back(&p);
      }
      // The written difficulty is the measured one. Within a group it never falls; a
      // group starts no easier than the group before it started, and is no easier on
      // the whole.
      size_t index = 0;
      // Starts afresh for each set: groups are compared only within their own.
      double previousMean = 0.0;
      int previousLowest = 0;
      // Both bounds are needed: groups that promise more puzzles than the set has stop at the last
      // one instead of reading past it.
      for (size_t g = 0; g < set.groups.size() && index < set.puzzles.size(); ++g) {
        double sum = 0.0;
        size_t count = 0;
        // 99 and 0 lie outside the labels 1 to 4, so the first measured puzzle replaces both.
        int lowest = 99, last = 0;
        std::string lastName;
        const PuzzleSource* first = &set.puzzles[index];
        for (int k = 0; k < set.groups[g] && index < set.puzzles.size(); ++k, ++index) {
          const PuzzleSource& p = set.puzzles[index];
          const PuzzleMeasure m = MeasurePuzzle(p);
          if (m.label == 0)
            continue; // refused for its clues already
          // A wrong label is reported alone for this puzzle, but the order and the lowest value go
          // by the measured label, not the written one.
          if (m.label != p.difficulty)
            errors.push_back(At(p.file, p.line) + "puzzle " + p.name + " is written as difficulty " +
                             std::to_string(p.difficulty) + " but measures " + std::to_string(m.label) +
                             " (score " + OneDecimal(m.score) + "; contentgen --check prints every measure)");
          else if (m.label < last)
            errors.push_back(At(p.file, p.line) + "puzzle " + p.name + " (difficulty " + std::to_string(m.label) +
                             ") comes after the harder " + lastName + " (difficulty " + std::to_string(last) +
                             ") in its group: a group's difficulty never falls");
          // last is the hardest so far, not the one just before: in 2, 3, 1, 2 both the 1 and the
          // final 2 are reported against the 3.
          if (m.label >= last) {
            last = m.label;
            lastName = p.name;
          }
          lowest = std::min(lowest, m.label);
          sum += m.score;
          ++count;
        }
        // A group with nothing measured is passed over, and the next one is compared with the last
        // group that had a measure.
        if (!count)
          continue;
        const double mean = sum / double(count);
        // The 1e-9 keeps two equal means from failing by rounding. Either reason is enough: a
        // group of 2, 4, 4 after one of 3, 3 is refused for its 2 even if its mean is higher.
        if (g > 0 && (mean + 1e-9 < previousMean || lowest < previousLowest))
          errors.push_back(At(first->file, first->line) + "group " + std::to_string(g + 1) + " of set " + set.name +
                           " is easier than the group before it (it starts at difficulty " + std::to_string(lowest) +
                           " after " + std::to_string(previousLowest) + ", mean score " + OneDecimal(mean) +
                           " after " + OneDecimal(previousMean) + ")");
        previousMean = mean;
        previousLowest = lowest;
      }
    }
  // An extra set is a step of its own: it asks more of the player as it goes on.
  if (book.modes.size() > 1)
    for (const SetSource& set : book.modes[1]) {
      int lowest = 99, highest = 0;
      for (const PuzzleSource& p : set.puzzles) {
        lowest = std::min(lowest, p.difficulty);
        highest = std::max(highest, p.difficulty);
      }
      if (set.puzzles.size() > 1 && lowest == highest)
        errors.push_back(At(set.file, set.line) + "extra set " + set.name + " has every puzzle at difficulty " +
                         std::to_string(lowest) + ": an extra set spans two difficulties at least");
    }
  return errors.size() == before;
}

bool ReadPuzzleBook(const std::vector<std::string>& paths, PuzzleBook& book, std::vector<std::string>& errors,
                    bool wholeBook) {
  if (paths.empty()) {
    errors.push_back("no puzzle sources");
    return false;
  }
  // All files are read before any drawing is checked, so a puzzle can use a colour that a later
  // file defines.
  for (const std::string& path : paths) {
    book.current = -1; // every file names its mode
    ReadPuzzleFile(path, book, errors);
  }
  const std::string path = paths.size() == 1 ? paths[0] : "the puzzle sources";
  auto fail = [&](const PuzzleSource& p, const std::string& what) {
    errors.push_back(p.file + ":" + std::to_string(p.line) + ": " + what);
  };
  if (wholeBook && book.modes.size() != 2)
    errors.push_back(path + ": there must be two modes, the main game and the extra puzzles");
  for (size_t m = 0; m < book.modes.size(); ++m)
    for (const SetSource& set : book.modes[m]) {
      // The groups have to cover the puzzles exactly. A size below 1 counts as nothing, so a
      // negative one cannot offset another that is too large.
      size_t grouped = 0;
      for (int g : set.groups)
        grouped += size_t(g > 0 ? g : 0);
      if (grouped != set.puzzles.size() || set.puzzles.empty())
        errors.push_back(path + ": set " + set.name + " has " + std::to_string(set.puzzles.size()) +
                         " puzzles but its groups hold " + std::to_string(grouped));
      if (set.music.empty())
        errors.push_back(path + ": set " + set.name + " has no music");
      // The list of extra sets announces a set's size from its first puzzle.
      if (m == 1)
        for (const PuzzleSource& p : set.puzzles)
          if (p.rows.size() != set.puzzles.front().rows.size()) {
            fail(p, "puzzle " + p.name + " is " + std::to_string(p.rows.size()) + " cells square, but the extra set " +
                        set.name + " begins with " + std::to_string(set.puzzles.front().rows.size()) +
                        ": an extra set holds puzzles of one size");
            // One message per set: an odd first puzzle would otherwise bring a complaint about
            // each of the others.
            break;
          }
      for (const PuzzleSource& p : set.puzzles) {
        const size_t n = p.rows.size();
        bool square = n == 5 || n == 10 || n == 15 || n == 20;
        for (const std::string& row : p.rows)
          square = square && row.size() == n;
        // The checks that follow are meant for a proper square, so this drawing is left out of
        // them.
        if (!square) {
          fail(p, "puzzle " + p.name + " is not a square of 5, 10, 15 or 20 cells");
          continue;
        }
        for (const std::string& row : p.rows)
          for (char ch : row)
            if (ch != '.' && !book.known[static_cast<unsigned char>(ch)]) {
              fail(p, std::string("puzzle ") + p.name + " uses the letter " + ch +
                               ", which has no colour");
              // Ends this row only, so a drawing gets at most one message for each row with an
              // unknown letter.
              break;
            }
        std::string verdict = Uniqueness(p);
        if (!verdict.empty())
          fail(p, "puzzle " + p.name + ": " + verdict);
      }
    }
  // Two pictures of one size whose grids differ in under a tenth of their cells are
  // one puzzle twice to a player.
  std::vector<const PuzzleSource*> all;
  // Pointers into the book are enough here, because it is not changed any more in this function.
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode)
      for (const PuzzleSource& p : set.puzzles)
        all.push_back(&p);
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const PuzzleSource& a = *all[i];
      const PuzzleSource& b = *all[j];
      const size_t n = a.rows.size();
      if (b.rows.size() != n || n == 0)
        continue;
      size_t differ = 0;
      for (size_t y = 0; y < n; ++y)
        for (size_t x = 0; x < n; ++x) {
          // Drawings that failed the square test are in this list too, so a row may be shorter
          // than n; its missing cells count as empty. Colours play no part in the comparison.
          const bool fa = x < a.rows[y].size() && a.rows[y][x] != '.';
          const bool fb = x < b.rows[y].size() && b.rows[y][x] != '.';
          differ += fa != fb;
        }
      // Multiplying instead of dividing keeps to whole numbers: in a 10 x 10 grid 9 differing
      // cells are too few and 10 are enough, in 5 x 5 it takes 3.
      if (differ * 10 < n * n)
        fail(b, "puzzle " + b.name + " is too close to " + a.name + " (" + a.file + ":" + std::to_string(a.line) +
                    "): their grids differ in " + std::to_string(differ) + " of " + std::to_string(n * n) +
                    " cells, and at least a tenth must differ");
    }
  CheckSets(book, errors);
  return errors.empty();
}

std::string PuzzlesXml(const PuzzleBook& book) {
  std::string out = "<?xml version=\"1.0\"?>\n<game>\n";
  for (const auto& mode : book.modes) {
    out += "  <mode>\n";
    for (const SetSource& set : mode) {
      out += "    <set>\n";
      for (const PuzzleSource& p : set.puzzles) {
        out += "      <puzzle name=\"" + XmlEscape(p.name) + "\" difficulty=\"" +
               std::to_string(p.difficulty) + "\" tested=\"true\">\n        <grid>";
        // The grid has one digit per cell and the art two characters, with a blank between rows in
        // both: a row A. reads 10 in the grid and the code of A followed by 00 in the art.
        for (size_t y = 0; y < p.rows.size(); ++y) {
          out += y ? " " : "";
          for (char ch : p.rows[y])
            out += ch == '.' ? '0' : '1';
        }
        out += "</grid>\n        <art>";
        for (size_t y = 0; y < p.rows.size(); ++y) {
          out += y ? " " : "";
          for (char ch : p.rows[y])
            out += ArtCode(book, ch);
        }
        out += "</art>\n      </puzzle>\n";
      }
      out += "    </set>\n";
    }
    out += "  </mode>\n";
  }
  return out + "</game>\n";
}

std::string SetsXml(const PuzzleBook& book) {
  std::string out = "<?xml version=\"1.0\"?>\n<sets>\n";
  for (const auto& mode : book.modes) {
    out += "  <mode>\n";
    for (const SetSource& set : mode) {
      out += "    <set name=\"" + XmlEscape(set.name) + "\" x=\"" + std::to_string(set.x) + "\" y=\"" +
             std::to_string(set.y) + "\">\n";
      for (int g : set.groups)
        out += "      <group size=\"" + std::to_string(g) + "\" />\n";
      for (const std::string& m : set.music)
        out += "      <music name=\"" + XmlEscape(m) + "\" />\n";
      out += "    </set>\n";
    }
    out += "  </mode>\n";
  }
  return out + "</sets>\n";
}

// An empty text gives the title's key: set mill has set_mill, and with arrival set_mill_arrival.
// The texts and the scripts both build their keys here, which keeps them matched.
std::string SetTextKey(const SetSource& set, const char* text) {
  return "set_" + set.name + (*text ? std::string("_") + text : std::string());
}

std::string PuzzleNamesXml(const PuzzleBook& book) {
  // Holds only the entries, without the head and root element that PuzzlesXml and SetsXml write,
  // so they have to be placed inside another document.
  std::string out;
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode) {
      // A set without a title is called by its id, first letter raised.
      std::string title = set.title;
      // old_mill becomes Old mill. title[0] needs a name that is not empty, and the set line is
      // refused without one.
      if (title.empty()) {
        title = set.name;
        std::replace(title.begin(), title.end(), '_', ' ');
        title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
      }
      out += "  <id tag=\"" + SetTextKey(set) + "\" value=\"" + XmlEscape(title) + "\" />\n";
      // Written only when the set has such a line; SetScriptsXml makes the same test before it
      // names the key.
      if (!set.arrival.empty())
        out += "  <id tag=\"" + SetTextKey(set, "arrival") + "\" value=\"" + XmlEscape(set.arrival) + "\" />\n";
      if (!set.farewell.empty())
        out += "  <id tag=\"" + SetTextKey(set, "farewell") + "\" value=\"" + XmlEscape(set.farewell) + "\" />\n";
      out += "  <set name=\"" + XmlEscape(set.name) + "\" />\n";
      for (const PuzzleSource& p : set.puzzles)
        out += "  <puzzle>" + XmlEscape(p.journal.empty() ? p.name : p.journal) + "</puzzle>\n";
    }
  return out;
}

namespace {

std::string Num(int v) { return std::to_string(v); }

// Rows of equal length (the last may be shorter) for count items, at most perRow a row.
int RowsFor(int count, int perRow) { return count <= 0 ? 1 : (count + perRow - 1) / perRow; }

} // namespace

std::string SetScriptsXml(const PuzzleBook& book) {
  std::string out;
  for (size_t m = 0; m < book.modes.size(); ++m)
    for (const SetSource& set : book.modes[m]) {
      const std::string name = XmlEscape(set.name);
      const int count = int(set.puzzles.size());
      // The play screen: the set's backdrop and a paper under the clue numbers.
      out += "  <animation name=\"" + name + "_play\">\n    <load animation=\"" + name +
             "_backdrop\" />\n    <add id=\"clues\" image=\"ClueBoard\" x=\"0\" y=\"0\" />\n  </animation>\n";

      // The puzzle list: the set's title and arrival line on top; on the left a paper
      // with the thumbnail of the puzzle under the mouse; on the right a board whose
      // buttons fill it in rows of four to six, 26 puzzles (A to Z) at most; the ways
      // out below the board.
      out += "  <animation name=\"" + name + "_select\">\n";
      out += "    <add id=\"backdrop\" image=\"" + XmlEscape(set.backdrop) + "\" x=\"0\" y=\"0\" />\n";
      out += "    <add id=\"title\" text=\"" + SetTextKey(set) +
             "\" font=\"large\" x=\"400\" y=\"14\" text-align=\"center\" red=\"0.3\" green=\"0.18\" blue=\"0.06\" />\n";
      // The arrival line in ink, or light over a land's dark sky.
      const size_t land = LandOfBackdrop(set.backdrop);
      // The order of the test matters: for a backdrop that is no land's, land equals kLandCount
      // and must not index the table.
      const bool darkSky = land < kLandCount && kLandPlaces[land].darkSky;
      if (!set.arrival.empty())
        out += "    <add id=\"arrival\" text=\"" + SetTextKey(set, "arrival") + "\" x=\"400\" y=\"50\" text-align=\"center\" " +
               (darkSky ? "red=\"0.98\" green=\"0.93\" blue=\"0.8\"" : "red=\"0.2\" green=\"0.12\" blue=\"0.05\"") + " />\n";
      out += "    <add id=\"panel\" image=\"SelectPanel\" x=\"20\" y=\"80\" />\n";
      out += "    <add id=\"board\" image=\"SelectBoard\" x=\"290\" y=\"70\" />\n";
      out += "    <puzzle-pos x=\"145\" y=\"130\" />\n    <use button=\"PuzzleButton\" />\n";
      // The fewest of 4 to 6 columns whose square holds the puzzles: 16 stay at 4, 17 take 5 and
      // 26 take 6.
      int columns = 4;
      while (columns < 6 && columns * columns < count)
        ++columns;
      const int rows = RowsFor(count, columns);
      // The board's paper: x 304 to 766, y 84 to 496; buttons are 72 square and the
      // rows keep 6 pixels of paper above and below them.
      const int pitchX = std::min(100, 462 / columns),
                pitchY = std::min(100, (412 - 12 - 72) / std::max(1, rows - 1));
      // The columns are centred on 535, the middle of the paper. 26 puzzles make 6 columns 77
      // apart, so the first is at 535 - 192 = 343 and the last at 728.
      const int firstX = 535 - (columns - 1) * pitchX / 2;
      // With 26 puzzles, 5 rows stand 82 apart and take 4 x 82 + 72 = 400 of the 412 pixels, so
      // the first starts at 90 and the last ends at 490.
      const int firstY = 84 + (412 - ((rows - 1) * pitchY + 72)) / 2;
      for (int i = 0; i < count; ++i)
        out += "    <add-button x=\"" + Num(firstX + pitchX * (i % columns)) + "\" y=\"" +
               Num(firstY + pitchY * (i / columns)) + "\" />\n";
      out += "    <map-button x=\"460\" y=\"530\" />\n    <quit-button x=\"640\" y=\"530\" />\n";
      out += "  </animation>\n";
      // Only sets of the main game get the script that follows; an extra set is done here.
      if (m != 0)
        continue;

      // The finished land: every picture in a frame, in up to three balanced rows of
      // at most nine above the note, then on to the map.
      out += "  <animation name=\"" + name + "_finished\">\n";
      out += "    <add id=\"backdrop\" image=\"" + XmlEscape(set.backdrop) + "\" x=\"0\" y=\"0\" />\n";
      out += "    <sound name=\"BeatPuzzle\" />\n    <use button=\"Frame\" />\n";
      const int frameRows = RowsFor(count, 9);
      // Spreads the pictures evenly instead of filling rows of nine: 20 make rows of 7, 7 and 6.
      // It is 0 for an empty set, but then the loop that divides by it does not run.
      const int perRow = (count + frameRows - 1) / std::max(1, frameRows);
      // Centres the rows in the 280 pixels from y 30, with 80 for a frame and 8 between rows:
      // three rows take 256 and start at 42.
      const int frameTop = 30 + (280 - (frameRows * 88 - 8)) / 2;
      for (int i = 0; i < count; ++i) {
        const int row = i / perRow, inRow = std::min(perRow, count - row * perRow);
        // Each row is centred on 400 by its own number of frames: a row of 7 runs from 142 to 658,
        // a last row of 6 from 185 to 615.
        const int x = 400 - (inRow - 1) * 43 + 86 * (i % perRow);
        out += "    <add-button x=\"" + Num(x) + "\" y=\"" + Num(frameTop + 88 * row) + "\" id=\"picture" + Num(i) +
               "\" />\n";
        // Halving the pause above 12 pictures keeps the whole show about as long: 12 pictures wait
        // 360 in all and 26 wait 390.
        out += "    <pause time=\"" + Num(count > 12 ? 15 : 30) + "\" />\n";
      }
      out += "    <popup text=\"" + (set.farewell.empty() ? std::string("set_finished_text") : SetTextKey(set, "farewell")) +
             "\" width=\"460\" x=\"400\" y=\"330\" text-align=\"center\" "
             "textbox=\"paper\" box-align=\"center\" red=\"0.2\" green=\"0.12\" blue=\"0.05\" />\n";
      out += "    <ok label=\"\" x=\"0\" y=\"0\" />\n";
      out += "    <ok label=\"set_finished_go\" x=\"400\" y=\"520\" />\n";
      out += "  </animation>\n";
    }
  return out;
}

} // namespace ContentGen
