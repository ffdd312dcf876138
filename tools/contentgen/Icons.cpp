#include "tools/contentgen/Icons.h"

#include <algorithm>

#include "tools/contentgen/Canvas.h"

namespace ContentGen {

namespace {

// The first puzzle of the journey, solved: a heart on a 5x5 grid of paper, on a
// wooden tile.
Canvas Icon(int size) {
  const double u = size / 256.0;
  Canvas c(size, size);
  c.Panel(8 * u, 8 * u, 240 * u, 240 * u, 40 * u, Rgb(170, 112, 60), Rgb(110, 66, 30), Rgb(70, 40, 18),
          std::max(1.0, 6 * u));
  const double x0 = 38 * u, y0 = 38 * u, cell = 36 * u;
  c.RoundRect(x0 - 6 * u, y0 - 6 * u, 5 * cell + 12 * u, 5 * cell + 12 * u, 10 * u, Rgb(252, 244, 222));
  static const char* kHeart[5] = {".R.R.", "RRrRR", "RRRRr", ".RRr.", "..R.."};
  const double gap = std::max(1.0, 3 * u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const char ch = kHeart[y][x];
      const double cx = x0 + x * cell + gap / 2, cy = y0 + y * cell + gap / 2;
      const Argb fill = ch == 'R' ? Rgb(210, 40, 45) : ch == 'r' ? Rgb(160, 25, 35) : Rgb(232, 220, 190);
      c.RoundRect(cx, cy, cell - gap, cell - gap, 5 * u, fill);
    }
  // A glint on the heart's upper left.
  c.Disc(x0 + 1.35 * cell, y0 + 0.4 * cell, 6 * u, Rgb(255, 255, 255, 150));
  return c;
}

} // namespace

bool DrawIcons(const std::string& dir, std::string& error) {
  for (int size : {48, 64, 128, 256}) {
    const std::string path = dir + "/pellam-orinth-" + std::to_string(size) + ".png";
    if (!Icon(size).Save(path)) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

} // namespace ContentGen
