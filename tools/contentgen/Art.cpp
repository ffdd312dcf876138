#include "tools/contentgen/Art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/stat.h>

#include "tools/contentgen/Canvas.h"
#include "tools/contentgen/Lands.h"
#include "tools/contentgen/TextRender.h"

namespace ContentGen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The game's colours: sand, wood and sky.
constexpr Argb kSandLight = Rgb(246, 226, 178);
constexpr Argb kSand = Rgb(222, 188, 122);
constexpr Argb kSandDark = Rgb(170, 128, 70);
constexpr Argb kWood = Rgb(122, 78, 40);
constexpr Argb kWoodDark = Rgb(76, 46, 22);
constexpr Argb kInk = Rgb(52, 34, 18);
constexpr Argb kGold = Rgb(236, 186, 60);
constexpr Argb kCream = Rgb(252, 244, 222);
constexpr Argb kGlass = Rgb(190, 225, 235, 110);

// The art tiles: 4 palettes (rows) of 8 colours.
constexpr Argb kArtColours[4][8] = {
    {Rgb(200, 40, 40), Rgb(240, 120, 30), Rgb(250, 210, 50), Rgb(140, 85, 40), Rgb(80, 50, 25),
     Rgb(240, 150, 170), Rgb(250, 240, 215), Rgb(30, 30, 30)},
    {Rgb(30, 110, 40), Rgb(70, 170, 60), Rgb(160, 215, 90), Rgb(120, 190, 240), Rgb(40, 100, 200),
     Rgb(25, 40, 110), Rgb(140, 140, 140), Rgb(250, 250, 250)},
    {Rgb(110, 50, 150), Rgb(180, 120, 220), Rgb(30, 140, 140), Rgb(90, 220, 220), Rgb(210, 170, 40),
     Rgb(210, 180, 130), Rgb(120, 120, 40), Rgb(120, 30, 40)},
    {Rgb(60, 60, 60), Rgb(100, 100, 100), Rgb(170, 170, 170), Rgb(220, 220, 220), Rgb(255, 200, 150),
     Rgb(190, 130, 90), Rgb(240, 100, 80), Rgb(60, 160, 120)},
};

struct Writer {
  std::string dataDir;
  std::vector<ImageEntry>& images;
  std::string& error;
  bool ok = true;

  void Put(const Canvas& c, const std::string& group, const std::string& id, const std::string& folder,
           const std::string& file, int cols = 1, int rows = 1) {
    if (!ok)
      return;
    std::string dir = dataDir;
    size_t start = 0;
    while (start <= folder.size()) {
      size_t slash = folder.find('/', start);
      dir += "/" + folder.substr(start, slash - start);
      ::mkdir(dir.c_str(), 0755);
      if (slash == std::string::npos)
        break;
      start = slash + 1;
    }
    if (!c.Save(dir + "/" + file + ".png")) {
      ok = false;
      error = "cannot write " + dir + "/" + file + ".png";
      return;
    }
    images.push_back({group, id, folder, file, cols, rows});
  }
  // An image of the game's table: its name is its file name.
  void Table(const Canvas& c, const std::string& folder, const std::string& name) {
    Put(c, "", name, folder, name);
  }
  // A picture behind a whole screen: refused unless every pixel is opaque, since
  // what shows through it is whatever the screen held before.
  void Backdrop(const Canvas& c, const std::string& group, const std::string& id, const std::string& folder,
                const std::string& file) {
    if (ok && !IsOpaque(c)) {
      ok = false;
      error = "the backdrop " + folder + "/" + file + " has pixels that are not opaque";
      return;
    }
    Put(c, group, id, folder, file);
  }
  void Backdrop(const Canvas& c, const std::string& folder, const std::string& name) {
    Backdrop(c, "", name, folder, name);
  }
};

Canvas Arrow(Argb fill) {
  Canvas c(32, 32);
  std::vector<double> pts = {1, 1, 1, 22, 6.5, 17, 10.5, 26, 14, 24.5, 10, 16, 17, 16};
  c.Polygon({0, 0, 0, 24.5, 6.5, 18.5, 10, 28, 15.5, 25.5, 11.5, 17, 19.5, 17}, Rgb(0, 0, 0));
  c.Polygon(pts, fill);
  return c;
}

Canvas Hand(bool closed) {
  Canvas c(32, 32);
  // Palm, fingers and thumb; a closed hand has its fingers curled.
  c.RoundRect(6, 13, 18, 16, 6, Rgb(0, 0, 0));
  c.RoundRect(7.5, 14.5, 15, 13, 5, kCream);
  const double fingers[4] = {8, 12, 16, 20};
  for (int i = 0; i < 4; ++i) {
    double top = closed ? 11 : (i == 0 ? 1 : 4 + i);
    if (i == 0 && !closed) {
      c.RoundRect(fingers[i] - 1.5, top - 1.5, 6, 16, 3, Rgb(0, 0, 0));
      c.RoundRect(fingers[i], top, 3, 14, 1.5, kCream);
      continue;
    }
    if (i == 0)
      top = 9;
    c.RoundRect(fingers[i] - 1.5, top - 1.5, 6, 19 - top, 3, Rgb(0, 0, 0));
    c.RoundRect(fingers[i], top, 3, 17 - top, 1.5, kCream);
  }
  c.RoundRect(2, 15, 8, 5, 2.5, Rgb(0, 0, 0));
  c.RoundRect(3.5, 16.2, 6, 2.6, 1.3, kCream);
  return c;
}

Canvas TextCursor() {
  Canvas c(32, 32);
  c.FillRect(9, 2, 7, 3, Rgb(0, 0, 0));
  c.FillRect(9, 24, 7, 3, Rgb(0, 0, 0));
  c.FillRect(11, 3, 3, 23, Rgb(0, 0, 0));
  c.FillRect(10, 3, 5, 1, Rgb(255, 255, 255));
  c.FillRect(12, 4, 1, 21, Rgb(255, 255, 255));
  return c;
}

// The display draws a cursor image centred on the mouse: the picture moved into a
// 64 x 64 image (the cursor area) so that its hot spot is that centre.
Canvas AtHotSpot(const Canvas& picture, int hx, int hy) {
  Canvas c(64, 64);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const int tx = x + 32 - hx, ty = y + 32 - hy;
      if (tx >= 0 && ty >= 0 && tx < 64 && ty < 64)
        c.Set(tx, ty, picture.Get(x, y));
    }
  return c;
}

// A sandy backdrop with dunes and a soft sky.
Canvas Desert(uint32_t seed, bool withSun) {
  Canvas c(800, 600);
  c.VerticalGradient(0, 0, 800, 330, Rgb(120, 175, 225), Rgb(245, 215, 160));
  c.FillRect(0, 330, 800, 270, Rgb(245, 215, 160));
  if (withSun)
    c.Disc(640, 120, 55, Rgb(255, 236, 170, 230));
  for (int layer = 0; layer < 4; ++layer) {
    std::vector<double> pts;
    double base = 300 + layer * 70;
    pts.push_back(0);
    pts.push_back(600);
    for (int x = 0; x <= 800; x += 20) {
      pts.push_back(x);
      pts.push_back(base - 30 * std::sin((x + seed * 37 + layer * 160) / (120.0 + layer * 25)) -
                    12 * std::sin(x / 43.0 + layer));
    }
    pts.push_back(800);
    pts.push_back(600);
    c.Polygon(pts, Mix(kSand, kSandDark, layer / 4.0));
  }
  // No speckle on the full-screen pictures: it only makes them slow to pack.
  return c;
}

// A wooden frame with a paper inside.
Canvas Board(int w, int h) {
  Canvas c(w, h);
  c.Panel(0, 0, w, h, 14, kWood, kWoodDark, Rgb(40, 24, 10), 2);
  c.Panel(12, 12, w - 24, h - 24, 8, kCream, kSandLight, Rgb(150, 110, 60), 2);
  c.Noise(uint32_t(w * 31 + h), 0.03);
  return c;
}

// A push button in one of its states: a dark lacquered face in a gold rim, on which
// the cream labels of the light fonts read (white under the mouse and pressed).
Canvas Button(int w, int h, int state, const FontFace* face = nullptr, const std::string& label = "") {
  Canvas c(w, h);
  Argb top = Rgb(136, 74, 26), bottom = Rgb(98, 50, 16), border = Rgb(214, 158, 58);
  Argb ink = Rgb(250, 238, 205);
  if (state == 1) { // over: warmer and lighter, the rim bright
    top = Rgb(152, 82, 28);
    bottom = Rgb(118, 60, 20);
    border = Rgb(250, 206, 96);
    ink = Rgb(255, 255, 255);
  } else if (state == 2) { // down: the light falls from below
    top = Rgb(90, 46, 14);
    bottom = Rgb(136, 76, 26);
    ink = Rgb(255, 255, 255);
  } else if (state == 3) { // disabled: grey, without the gold
    top = Rgb(104, 97, 90);
    bottom = Rgb(80, 76, 70);
    border = Rgb(150, 144, 136);
    ink = Rgb(200, 192, 180);
  }
  const double r = std::min(w, h) / 2.5;
  c.RoundRect(1, 2, w - 2, h - 2, r, Rgb(0, 0, 0, 90));
  c.Panel(0, state == 2 ? 1 : 0, w - 1, h - 2, r, top, bottom, border, 2);
  c.RoundRect(5, state == 2 ? 4 : 3, w - 11, (h - 4) / 4.0, r / 2, Rgb(255, 255, 255, state == 3 ? 16 : 28));
  if (face && !label.empty())
    DrawTextCentred(c, *face, w / 2 + (state == 2 ? 1 : 0), h / 2 + face->Ascent() / 2 - 1 + (state == 2 ? 1 : 0),
                    label, ink);
  return c;
}

Canvas Coin(int size, int state) {
  Canvas c(size, size);
  double r = size / 2.0 - 1;
  Argb face = state == 1 ? Rgb(255, 222, 110) : state == 2 ? Rgb(200, 150, 40) : kGold;
  c.Disc(size / 2.0, size / 2.0, r, Rgb(120, 80, 20));
  c.Disc(size / 2.0, size / 2.0, r - 2, face);
  c.Ring(size / 2.0, size / 2.0, r - 5, 1.5, Rgb(160, 110, 30));
  // An hourglass of sand on the coin.
  double s = size / 5.0, cx = size / 2.0, cy = size / 2.0;
  c.Polygon({cx - s, cy - s * 1.3, cx + s, cy - s * 1.3, cx, cy, cx + s, cy + s * 1.3, cx - s, cy + s * 1.3, cx, cy},
            Rgb(140, 90, 20));
  return c;
}

Canvas Checkbox(bool checked, bool hover) {
  Canvas c(28, 28);
  c.Panel(1, 1, 26, 26, 5, hover ? Rgb(255, 250, 235) : kCream, hover ? kSandLight : kSand,
          hover ? kWood : kWoodDark, 2);
  if (checked) {
    c.Line(7, 14, 12, 20, 3.5, Rgb(40, 120, 40));
    c.Line(12, 20, 22, 7, 3.5, Rgb(40, 120, 40));
  }
  return c;
}

Canvas Sparkle(int size, Argb colour) {
  Canvas c(size, size);
  double m = size / 2.0;
  c.Disc(m, m, size / 6.0, WithAlpha(colour, 255));
  c.Polygon({m, 0, m + size / 10.0, m, m, double(size), m - size / 10.0, m}, colour);
  c.Polygon({0, m, m, m - size / 10.0, double(size), m, m, m + size / 10.0}, colour);
  c.Disc(m, m, size / 3.0, WithAlpha(colour, 70));
  return c;
}

// A single letter of the company name, standing or tilted.
Canvas LogoLetter(const FontFace& face, char letter, double tilt) {
  Canvas c(100, 110);
  std::string s(1, letter);
  DrawTextCentred(c, face, 50, 90, s, Rgb(40, 90, 170), Rgb(255, 255, 255), 3);
  if (tilt == 0)
    return c;
  // Tilt by shearing rows: enough for a letter caught leaning.
  Canvas out(100, 110);
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 100; ++x) {
      int sx = int(std::lround(x - (y - 90) * tilt));
      out.Set(x, y, c.Get(sx, y));
    }
  return out;
}

void DrawGrid(Writer& w) {
  for (int n : {5, 10, 15, 20}) {
    const int cell = GridCellSize(n), side = n * cell + 4;
    const std::string N = std::to_string(n);
    Canvas frame(side, side);
    frame.FillRect(0, 0, side, side, kWoodDark);
    frame.FillRect(2, 2, side - 4, side - 4, Rgb(232, 205, 150));
    for (int i = 0; i <= n; ++i) {
      const int p = 2 + i * cell;
      const Argb line = i % 5 == 0 ? kWoodDark : Rgb(176, 140, 90);
      frame.FillRect(p - (i % 5 == 0 ? 1 : 0), 2, i % 5 == 0 ? 2 : 1, side - 4, line);
      frame.FillRect(2, p - (i % 5 == 0 ? 1 : 0), side - 4, i % 5 == 0 ? 2 : 1, line);
    }
    w.Table(frame, "images/grid", "Grid" + N);

    Canvas highlight(cell, cell, Rgb(255, 255, 255, 0));
    highlight.RoundRect(2, 2, cell - 4, cell - 4, cell / 5.0, Rgb(70, 170, 60, 150));
    w.Table(highlight, "images/grid", "Grid" + N + "Highlight");
    Canvas cross(cell, cell);
    cross.Line(cell * 0.2, cell * 0.2, cell * 0.8, cell * 0.8, std::max(2.0, cell / 8.0), Rgb(200, 50, 40, 190));
    cross.Line(cell * 0.8, cell * 0.2, cell * 0.2, cell * 0.8, std::max(2.0, cell / 8.0), Rgb(200, 50, 40, 190));
    w.Table(cross, "images/grid", "Grid" + N + "HighlightX");

    // Tiles: a glass globe over a solid cell, a dug hole, a cracked globe.
    Canvas globe(cell, cell), hole(cell, cell), cracked(cell, cell);
    globe.Ball(cell / 2.0, cell / 2.0, cell / 2.0 - 1, Rgb(210, 160, 70));
    hole.Disc(cell / 2.0, cell / 2.0, cell / 2.0 - 2, Rgb(120, 84, 40));
    hole.Disc(cell / 2.0, cell / 2.0 + 1, cell / 2.0 - 4, Rgb(80, 52, 24));
    cracked.Ball(cell / 2.0, cell / 2.0, cell / 2.0 - 1, Rgb(200, 80, 60));
    cracked.Line(cell * 0.3, cell * 0.2, cell * 0.55, cell * 0.5, 1.5, Rgb(60, 20, 10));
    cracked.Line(cell * 0.55, cell * 0.5, cell * 0.4, cell * 0.8, 1.5, Rgb(60, 20, 10));
    cracked.Line(cell * 0.55, cell * 0.5, cell * 0.8, cell * 0.6, 1.5, Rgb(60, 20, 10));
    w.Table(globe, "images/grid", "Globe" + N);
    w.Table(hole, "images/grid", "Hole" + N);
    w.Table(cracked, "images/grid", "CrackedGlobe" + N);

    // Sand bursts: six frames side by side, the scripts cycle through them.
    for (int kind = 0; kind < 2; ++kind) {
      Canvas sand(cell * 6, cell);
      for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 8; ++k) {
          double a = k * kPi / 4 + f * 0.2, d = (0.15 + f * 0.12) * cell;
          sand.Disc(f * cell + cell / 2.0 + std::cos(a) * d, cell / 2.0 + std::sin(a) * d,
                    std::max(1.0, cell / 10.0 * (1 - f / 7.0)), kind ? Rgb(120, 84, 40) : kSand);
        }
      w.Table(sand, "images/grid", (kind ? "HoleSand" : "SolidSand") + N);
    }

    // Wide enough for the puzzle's id and its size side by side above it.
    const int small = n == 20 ? 160 : 150;
    Canvas thumb(small, small);
    thumb.FillRect(0, 0, small, small, Rgb(232, 205, 150));
    // Empty cells are hatched: a picture's cells are solid, pale ones too, so they
    // never read as empty.
    for (int y = 0; y < small; ++y)
      for (int x = 0; x < small; ++x)
        if ((x + y) % 4 == 0)
          thumb.Set(x, y, Rgb(200, 166, 112));
    const int sc = small / n;
    for (int i = 0; i <= n; ++i) {
      thumb.FillRect(std::min(small - 1, i * sc), 0, 1, small, Rgb(176, 140, 90));
      thumb.FillRect(0, std::min(small - 1, i * sc), small, 1, Rgb(176, 140, 90));
    }
    w.Table(thumb, "images/grid", "SmallGrid" + N);
  }
}

// A text drawn alone on a scratch canvas and the box of its ink (end exclusive).
struct Ink {
  Canvas canvas;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};

Ink InkOf(const FontFace& face, const std::string& text, Argb colour) {
  Ink ink{Canvas(160, 80)};
  DrawText(ink.canvas, face, 16, 60, text, colour);
  ink.x0 = ink.y0 = 1 << 20;
  for (int y = 0; y < ink.canvas.Height(); ++y)
    for (int x = 0; x < ink.canvas.Width(); ++x)
      if (ink.canvas.Get(x, y) >> 24) {
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x + 1);
        ink.y1 = std::max(ink.y1, y + 1);
      }
  if (ink.x1 == 0)
    ink.x0 = ink.y0 = 0;
  return ink;
}

void DrawNumbers(Writer& w, const std::string& boldTtf) {
  // 20 lengths across; per grid size three rows: normal, highlighted, done. Every
  // cell is as large as the smallest grid's cell, so a number never spills into its
  // neighbour's place. Within a grid size every number has the same height: the
  // tallest the cell and the grid's spacing allow, numbers too wide for it drawn
  // narrower rather than smaller.
  const int cell = GridCellSize(20);
  Canvas numbers(20 * cell, 12 * cell);
  const Argb styles[3] = {kInk, Rgb(30, 110, 30), Rgb(160, 140, 110)};
  for (int group = 0; group < 4; ++group) {
    const int n = 5 * (group + 1);
    // Ink at most this high and wide: neighbours stand a grid cell apart, and clear
    // of the image cell's edges by a pixel.
    const int room = std::min(cell, GridCellSize(n)) - 2;
    const int height = n == 20 ? 12 : room - 3, width = n == 20 ? room - 1 : room;
    int size = 8;
    while (size < 60 && InkOf(FontFace(boldTtf, size + 1), "0123456789", kInk).Height() <= height)
      ++size;
    for (int len = 1; len <= 20; ++len) {
      const std::string text = std::to_string(len);
      double scale = 1.0;
      while (scale > 0.4 && InkOf(FontFace(boldTtf, size, scale), text, kInk).Width() > width)
        scale -= 0.02;
      const FontFace face(boldTtf, size, scale);
      for (int style = 0; style < 3; ++style) {
        const Ink ink = InkOf(face, text, styles[style]);
        const int row = group * 3 + style;
        const int dx = (len - 1) * cell + (cell - ink.Width()) / 2 - ink.x0;
        const int dy = row * cell + (cell - ink.Height()) / 2 - ink.y0;
        for (int y = ink.y0; y < ink.y1; ++y)
          for (int x = ink.x0; x < ink.x1; ++x)
            if (const Argb p = ink.canvas.Get(x, y); p >> 24)
              numbers.Set(x + dx, y + dy, p);
      }
    }
  }
  w.Table(numbers, "images/grid", "GridNumbers");
}

void DrawArtTiles(Writer& w) {
  const int cell = 32;
  Canvas tiles(8 * cell, 4 * cell);
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 8; ++k) {
      tiles.FillRect(k * cell, p * cell, cell, cell, kArtColours[p][k]);
      tiles.FillRect(k * cell, p * cell, cell, 2, Shade(kArtColours[p][k], 1.15));
      tiles.FillRect(k * cell, p * cell + cell - 2, cell, 2, Shade(kArtColours[p][k], 0.85));
    }
  w.Table(tiles, "images/game", "ArtTiles");
}

void DrawPlayScreen(Writer& w) {
  // The box stands at the right edge; the mistakes under the dynamite (centred at
  // x 648) run wider than the dynamite, so the box reaches 52 pixels left of it and
  // stays clear of the widest grid's frame (which ends at x 592).
  Canvas hud(204, 300);
  hud.Panel(0, 0, 204, 300, 16, Rgb(150, 100, 55), kWoodDark, Rgb(40, 24, 10), 3);
  hud.Panel(10, 12, 182, 276, 10, Rgb(120, 80, 40, 120), Rgb(70, 44, 20, 120), 0, 0);
  w.Table(hud, "images/ui", "hud_box");
  Canvas placard(200, 90);
  placard.Panel(0, 0, 200, 86, 14, kCream, kSandLight, kWood, 3);
  w.Table(placard, "images/ui", "time_placard");

  // Tool buttons and their cursors: a brush uncovers, a shovel marks holes.
  auto brush = [](Canvas& c, double x, double y, double s) {
    c.Line(x + 0.2 * s, y + 0.8 * s, x + 0.6 * s, y + 0.4 * s, 0.14 * s, kWood);
    c.Polygon({x + 0.55 * s, y + 0.3 * s, x + 0.85 * s, y + 0.05 * s, x + 0.95 * s, y + 0.15 * s, x + 0.7 * s,
               y + 0.45 * s},
              Rgb(230, 200, 120));
  };
  auto shovel = [](Canvas& c, double x, double y, double s) {
    c.Line(x + 0.15 * s, y + 0.85 * s, x + 0.6 * s, y + 0.4 * s, 0.1 * s, kWood);
    c.Polygon({x + 0.5 * s, y + 0.35 * s, x + 0.75 * s, y + 0.05 * s, x + 0.95 * s, y + 0.25 * s, x + 0.65 * s,
               y + 0.5 * s},
              Rgb(150, 150, 160));
  };
  // The buttons are 56 square and their ring is drawn 11 pixels out from them: the
  // shovel's, at x 732, then ends inside the screen.
  Canvas brushButton(56, 56), shovelButton(56, 56), brushCursor(32, 32), shovelCursor(32, 32);
  for (Canvas* c : {&brushButton, &shovelButton})
    c->Panel(0, 0, 56, 56, 12, kSandLight, kSand, kWoodDark, 3);
  brush(brushButton, 6, 6, 44);
  shovel(shovelButton, 6, 6, 44);
  brush(brushCursor, 0, 0, 32);
  shovel(shovelCursor, 0, 0, 32);
  w.Table(brushButton, "images/ui", "brushcursor_button");
  w.Table(shovelButton, "images/ui", "shovelcursor_button");
  w.Table(brushCursor, "images/ui", "brushcursor");
  w.Table(shovelCursor, "images/ui", "shovelcursor");
  Canvas outline(78, 78);
  outline.Ring(39, 39, 36, 4, Rgb(255, 230, 120, 220));
  w.Table(outline, "images/ui", "cursor_buttonoutline");
  w.Table(Coin(32, 0), "images/ui", "hint");
  w.Table(Coin(40, 0), "images/ui", "SandCoinUp");
  w.Table(Coin(40, 1), "images/ui", "SandCoinOver");
  w.Table(Coin(40, 2), "images/ui", "SandCoinDown");

  // The sand jar: back glass, the sand in its fill frames, cork and front glass. It
  // stands at x 695 and the coins at x 750: the jar is 52 wide, so they stay apart.
  Canvas back(52, 140), front(52, 140), cork(34, 22);
  back.RoundRect(2, 20, 48, 118, 14, Rgb(150, 190, 200, 90));
  front.Line(10, 40, 10, 120, 3, Rgb(255, 255, 255, 110));
  front.RoundRect(2, 20, 48, 8, 4, kGlass);
  cork.Panel(0, 0, 34, 22, 6, Rgb(190, 140, 90), Rgb(140, 95, 55), Rgb(90, 60, 30), 2);
  const int frames = 10;
  Canvas sand(44 * frames, 104);
  for (int f = 0; f < frames; ++f) {
    const int level = 104 - (f + 1) * 104 / frames;
    sand.RoundRect(f * 44, level, 44, 104 - level, 8, kSand);
    sand.Noise(uint32_t(f + 5), 0.08, f * 44, level, 44, 104 - level);
  }
  w.Table(back, "images/ui", "jar_back");
  w.Table(sand, "images/ui", "jar_sand");
  w.Table(cork, "images/ui", "jar_cork");
  w.Table(front, "images/ui", "jar_front");

  // The dynamite stands upright: the wick is the top 30 % of the picture.
  Canvas dynamite(60, 140), fuse(20, 20);
  dynamite.Line(30, 42, 30, 20, 3, Rgb(90, 70, 50));
  dynamite.Line(30, 20, 36, 6, 3, Rgb(90, 70, 50));
  dynamite.Line(36, 6, 32, 1, 3, Rgb(90, 70, 50));
  for (int i = 0; i < 3; ++i)
    dynamite.Panel(6 + i * 16, 42, 16, 96, 5, Rgb(220, 60, 50), Rgb(150, 30, 25), Rgb(80, 15, 10), 1);
  dynamite.FillRect(4, 60, 52, 7, Rgb(60, 40, 20));
  dynamite.FillRect(4, 112, 52, 7, Rgb(60, 40, 20));
  fuse.Disc(10, 10, 9, Rgb(255, 200, 80, 120));
  fuse.Disc(10, 10, 5, Rgb(255, 240, 180));
  w.Table(dynamite, "images/ui", "dynamite");
  w.Table(fuse, "images/ui", "dynamite_fuse");
}

void DrawMenus(Writer& w) {
  Canvas background = Desert(3, true);
  w.Backdrop(background, "images/ui", "Background");
  w.Backdrop(background, "images/ui", "IMAGE_TITLE_BACKGROUND");
  // Every land of the journey and every extra set has a backdrop of its own behind
  // its screens.
  for (size_t land = 0; land < kLandCount; ++land)
    w.Backdrop(LandBackdrop(land), "images/lands", std::string("Land_") + kLandPlaces[land].name);
  for (size_t extra = 0; extra < kExtraBackdropCount; ++extra)
    w.Backdrop(ExtraBackdrop(extra), "images/lands", kExtraBackdrops[extra]);
  // The player's greeting at (24, 490), clear of the quit scroll centred at x 435.
  Canvas backdrop(340, 90);
  backdrop.Panel(0, 0, 340, 90, 16, Rgb(250, 240, 215, 230), Rgb(230, 205, 160, 230), kWood, 3);
  w.Table(backdrop, "images/ui", "ProfileBackdrop");

  const char* states[4] = {"Up", "Over", "Down", "Disabled"};
  for (int s = 0; s < 4; ++s) {
    // Three stand side by side 150 apart (the player list's buttons).
    w.Table(Button(146, 44, s), "images/ui", std::string("Button") + states[s]);
    // A slot's OK button carries its label itself; it stands at x 701, 3 px right of
    // its slot (x 402 to 698), and the slots are tall enough for the names' descenders.
    w.Table(Button(58, 36, s), "images/ui", std::string("ProfileButtonOk") + states[s]);
    w.Table(Button(72, 72, s), "images/ui", std::string("PuzzleButton") + states[s]);
    if (s < 3)
      w.Table(Button(296, 40, s), "images/ui", std::string("ProfileButton") + states[s]);
  }
  // Main menu buttons unroll like a scroll: the rollers are drawn at both ends, the
  // paper in between is centred and cut to the button's width as it grows.
  // The roller stands in the middle of its image with 6 clear pixels on each side:
  // the label starts an end's width in, so it keeps that much paper to the roller.
  auto roller = [](Argb wood, Argb dark) {
    Canvas c(34, 56);
    c.Panel(9, 0, 16, 56, 6, dark, wood, Rgb(40, 24, 10), 2);
    c.Panel(6, 8, 22, 40, 5, wood, dark, Rgb(40, 24, 10), 2);
    return c;
  };
  auto paper = [](Argb light, Argb shade) {
    Canvas c(440, 44);
    c.VerticalGradient(0, 0, 440, 44, light, shade);
    c.FillRect(0, 0, 440, 2, Rgb(150, 110, 60));
    c.FillRect(0, 42, 440, 2, Rgb(150, 110, 60));
    c.Noise(9, 0.03);
    return c;
  };
  Canvas end = roller(kWood, kWoodDark), endOff = roller(Rgb(150, 140, 130), Rgb(110, 100, 90));
  // Light paper: the labels are written on it in dark ink.
  Canvas middle = paper(Rgb(250, 238, 208), Rgb(226, 200, 150)),
         middleOff = paper(Rgb(228, 224, 216), Rgb(206, 200, 192));
  w.Table(end, "images/ui", "ScrollButtonEnd");
  w.Table(middle, "images/ui", "ScrollButtonMiddle");
  w.Table(endOff, "images/ui", "ScrollButtonEndDisabled");
  w.Table(middleOff, "images/ui", "ScrollButtonMiddleDisabled");

  Canvas slider(200, 20), thumb(20, 28);
  slider.Panel(0, 6, 200, 8, 4, kWoodDark, kWood, Rgb(40, 24, 10), 1);
  thumb.Panel(0, 0, 20, 28, 6, kGold, Rgb(196, 120, 30), kWoodDark, 2);
  w.Table(slider, "images/ui", "Slider");
  w.Table(thumb, "images/ui", "Slider_Thumb");
  w.Table(Checkbox(false, false), "images/ui", "Checkbox");
  w.Table(Checkbox(true, false), "images/ui", "Checkbox_checked");
  w.Table(Checkbox(false, true), "images/ui", "Checkbox_hover");
  w.Table(Checkbox(true, true), "images/ui", "Checkbox_Checked_hover");
  // The dialogs' buttons stand at 280 to 356 from the top: the frame reaches below them.
  w.Table(Board(500, 400), "images/ui", "Dialog");
  // The puzzle list: a board for up to 26 buttons and a paper for the set's name and
  // the thumbnail of the puzzle under the mouse.
  w.Table(Board(490, 440), "images/ui", "SelectBoard");
  Canvas panel(250, 420);
  panel.Panel(0, 0, 250, 420, 16, Rgb(250, 240, 215, 235), Rgb(230, 205, 160, 235), kWood, 3);
  w.Table(panel, "images/ui", "SelectPanel");
  // Papers under the facts of a solved puzzle and of the extra set under the mouse.
  auto facts = [&](int width, int height, const std::string& name) {
    Canvas c(width, height);
    c.Panel(0, 0, width, height, 16, Rgb(250, 240, 215, 235), Rgb(230, 205, 160, 235), kWood, 3);
    w.Table(c, "images/ui", name);
  };
  facts(340, 230, "ResultPanel");
  facts(250, 160, "SetPanel");
  // A card behind the lost puzzle's heading, note and time, whatever the land shows.
  facts(540, 250, "FailPanel");
  // The credits' headings and golden disclaimer read on this dark plate, stretched
  // to their line.
  Canvas plate(30, 30);
  plate.Panel(0, 0, 30, 30, 9, Rgb(66, 42, 22), Rgb(42, 26, 12), Rgb(120, 82, 44), 1.5);
  w.Table(plate, "images/ui", "credits_plate");
  // The pause notice's dark letters read on this paper over the darkened screen.
  Canvas pausePlate(40, 40);
  pausePlate.Panel(0, 0, 40, 40, 12, kCream, kSandLight, kWood, 3);
  w.Table(pausePlate, "images/ui", "pause_plate");
  // A light veil under the clue numbers of the play screen, so they read on any
  // land's backdrop: a band above the grid and one left of it, as long as the grid
  // (which spans 190 to 590 at its widest), fading out over its outer edges so
  // that it cuts through nothing behind it. The land still shows through it.
  Canvas clues(800, 600);
  const double nearEdge = 190, farEdge = 590, depth = 200, fade = 28;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // Outside distance to either band (0 inside).
      auto outside = [](double p, double lo, double hi) { return std::max({lo - p, p - hi, 0.0}); };
      const double px = x + 0.5, py = y + 0.5;
      const double top = std::hypot(outside(px, nearEdge, farEdge), outside(py, -fade, depth));
      const double left = std::hypot(outside(px, -fade, depth), outside(py, nearEdge, farEdge));
      const double t = std::clamp(1.0 - std::min(top, left) / fade, 0.0, 1.0);
      if (t > 0)
        clues.Set(x, y, Rgb(250, 240, 215, int(std::lround(150 * t * t * (3 - 2 * t)))));
    }
  w.Table(clues, "images/ui", "ClueBoard");

  // The iris wipe: an opaque magenta disc with a hard edge.
  Canvas iris(600, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x)
      if ((x - 299.5) * (x - 299.5) + (y - 299.5) * (y - 299.5) <= 300.0 * 300.0)
        iris.Set(x, y, 0xFFFF00FF);
  w.Table(iris, "images/ui", "iris");

  // Text boxes of the scripted screens: a paper strip in three parts. The ends are
  // the text's margins: it starts where the left end stops.
  auto paperBox = [&](const std::string& style, int height) {
    Canvas left(36, height), mid(16, height), right(36, height);
    left.Panel(0, 0, 72, height, 16, kCream, kSandLight, kWood, 3);
    right.Panel(-36, 0, 72, height, 16, kCream, kSandLight, kWood, 3);
    mid.Panel(-20, 0, 56, height, 0, kCream, kSandLight, kWood, 3);
    w.Table(left, "images/ui", "textbox_" + style + "_left");
    w.Table(mid, "images/ui", "textbox_" + style + "_middle");
    w.Table(right, "images/ui", "textbox_" + style + "_right");
  };
  paperBox("paper", 150);
  // The tutorial's notes: room for four lines above their OK button.
  paperBox("note", 176);
  // A taller scroll for the long help texts.
  Canvas scrollLeft(48, 280), scrollMid(16, 280), scrollRight(48, 280);
  scrollLeft.Panel(0, 0, 96, 280, 18, kCream, kSandLight, kWood, 3);
  scrollLeft.FillRect(0, 0, 10, 280, kWood);
  scrollRight.Panel(-48, 0, 96, 280, 18, kCream, kSandLight, kWood, 3);
  scrollRight.FillRect(38, 0, 10, 280, kWood);
  scrollMid.Panel(-20, 0, 56, 280, 0, kCream, kSandLight, kWood, 3);
  w.Table(scrollLeft, "images/ui", "textbox_scroll_left");
  w.Table(scrollMid, "images/ui", "textbox_scroll_middle");
  w.Table(scrollRight, "images/ui", "textbox_scroll_right");

  // The frame of a finished set's pictures (46 pixels at most): 26 fit in three rows.
  Canvas frame(76, 76);
  frame.Panel(0, 0, 76, 76, 9, kGold, Rgb(170, 110, 30), kWoodDark, 3);
  for (int y = 10; y < 66; ++y)
    for (int x = 10; x < 66; ++x)
      frame.Set(x, y, 0);
  w.Table(frame, "images/ui", "FrameUp");
}

void DrawMap(Writer& w) {
  w.Backdrop(JourneyMap(), "images/map", "map");
  // The aircraft seen from above, nose to the east (the map mirrors it for flights
  // west), white with a red stripe inside a dark outline that stands out on sand
  // and sea alike.
  Canvas plane(48, 48);
  const std::vector<double> body = {46, 24, 42, 21, 30, 21, 24, 3, 19, 3, 21, 21, 9, 21, 5, 13, 2, 13,
                                    4, 24, 2, 35, 5, 35, 9, 27, 21, 27, 19, 45, 24, 45, 30, 27, 42, 27};
  const Argb outline = Rgb(44, 36, 40);
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      if (dx * dx + dy * dy > 5)
        continue;
      std::vector<double> moved = body;
      for (size_t i = 0; i < moved.size(); i += 2) {
        moved[i] = std::clamp(moved[i] + dx, 0.0, 48.0);
        moved[i + 1] = std::clamp(moved[i + 1] + dy, 0.0, 48.0);
      }
      plane.Polygon(moved, outline);
    }
  plane.Polygon(body, Rgb(248, 248, 244));
  plane.Line(8, 24, 42, 24, 2, Rgb(200, 44, 40));
  plane.Line(21, 8, 21, 40, 1, Rgb(190, 190, 196));
  plane.Disc(38, 24, 2.2, Rgb(90, 150, 210));
  w.Table(plane, "images/map", "plane");
  Canvas trail(8, 8);
  trail.Disc(4, 4, 3.5, Rgb(255, 255, 255, 200));
  w.Table(trail, "images/map", "plane_trail");
  // A country's marker: a red target on a white disc in a dark rim, so it stands out
  // on every land's colour.
  Canvas marker(40, 40);
  marker.Disc(20, 20, 19.5, Rgb(60, 30, 24));
  marker.Disc(20, 20, 17, Rgb(255, 250, 240));
  marker.Ring(20, 20, 12, 5, Rgb(210, 36, 36));
  marker.Disc(20, 20, 5, Rgb(210, 36, 36));
  w.Table(marker, "images/map", "country_marker");
}

void DrawEffects(Writer& w) {
  w.Table(Sparkle(24, Rgb(255, 245, 200)), "images/effects", "sand_sparkle");
  // Trail dots: four sizes in two colours.
  Canvas dots(4 * 12, 2 * 12);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k)
      dots.Disc(k * 12 + 6, r * 12 + 6, 5.5 - k, r ? Rgb(255, 120, 60, 220) : Rgb(255, 230, 140, 220));
  w.Table(dots, "images/effects", "trail_dots");
  // Explosion: eight frames of a growing and fading burst.
  Canvas boom(8 * 96, 96);
  for (int f = 0; f < 8; ++f) {
    double r = 10 + f * 5.5;
    int a = 255 - f * 28;
    boom.Disc(f * 96 + 48, 48, r, Rgb(255, 180, 60, a));
    boom.Disc(f * 96 + 48, 48, r * 0.6, Rgb(255, 240, 180, a));
  }
  w.Table(boom, "images/effects", "explosion");
}

void DrawTitle(Writer& w, const FontFace& bold, const FontFace& regular, const std::string& boldTtf) {
  // Cursors and the title backdrop (the first group the program loads).
  // Hot spots: the arrow's tip, the pointing finger's tip, the middle of the closed
  // hand and of the text bar.
  w.Put(AtHotSpot(Arrow(Rgb(255, 255, 255)), 1, 1), "Init", "CUSTOM_POINTER", "images/init", "cursor_pointer");
  w.Put(AtHotSpot(Hand(false), 9, 1), "Init", "CUSTOM_HAND", "images/init", "cursor_hand");
  w.Put(Hand(true), "Init", "CUSTOM_DRAGGING", "images/init", "cursor_dragging");
  w.Put(AtHotSpot(TextCursor(), 12, 14), "Init", "CUSTOM_TEXT", "images/init", "cursor_text");
  w.Backdrop(Desert(7, true), "Init", "TITLE_BACKGROUND", "images/init", "title_background");

  const std::string group = "TitleScreen", dir = "images/title";
  FontFace logoFace(boldTtf, 64), titleFace(boldTtf, 54), small(boldTtf, 16);
  Canvas logo(560, 150);
  DrawTextCentred(logo, titleFace, 280, 96, "Pellam Orinth", kGold, kWoodDark, 4);
  DrawTextCentred(logo, small, 280, 134, "a picture puzzle of the sands", kCream, kWoodDark, 2);
  w.Put(logo, group, "GAME_LOGO", dir, "game_logo");

  Canvas barBase(400, 26), barTop(400, 26);
  barBase.Panel(0, 0, 400, 26, 13, kWoodDark, kWood, Rgb(40, 24, 10), 2);
  barTop.Panel(3, 3, 394, 20, 10, Rgb(255, 222, 120), Rgb(210, 140, 40), 0, 0);
  w.Put(barBase, group, "LOADER_BAR_BASE", dir, "loader_bar_base");
  w.Put(barTop, group, "LOADER_BAR_TOP", dir, "loader_bar_top");
  Canvas loading(220, 40);
  DrawTextCentred(loading, bold, 110, 28, "Loading...", kCream, kWoodDark, 2);
  w.Put(loading, group, "LOADING", dir, "loading");

  // The company logo: five letters and a bouncing ball (normal and two squashed frames).
  Canvas ball(3 * 40, 40);
  ball.Ball(20, 20, 18, Rgb(230, 80, 40));
  ball.Ellipse(60, 24, 20, 14, Rgb(200, 60, 30));
  ball.Ellipse(100, 28, 21, 10, Rgb(190, 55, 28));
  w.Put(ball, group, "LOGO_BALL", dir, "logo_ball", 3, 1);
  w.Put(LogoLetter(logoFace, 'V', 0), group, "LOGO_V", dir, "logo_v");
  w.Put(LogoLetter(logoFace, 'O', 0), group, "LOGO_O", dir, "logo_o");
  w.Put(LogoLetter(logoFace, 'O', 0.25), group, "LOGO_O_TILT", dir, "logo_o_tilt");
  w.Put(LogoLetter(logoFace, 'R', 0), group, "LOGO_R", dir, "logo_r");
  w.Put(LogoLetter(logoFace, 'L', 0), group, "LOGO_L", dir, "logo_l");
  w.Put(LogoLetter(logoFace, 'L', -0.25), group, "LOGO_L_TILT", dir, "logo_l_tilt");
  w.Put(LogoLetter(logoFace, 'I', 0), group, "LOGO_I", dir, "logo_i");
  Canvas trail(460, 120);
  for (int i = 0; i < 46; ++i)
    trail.Disc(5 + i * 10, 60 - 40 * std::sin(i / 45.0 * kPi), 3 + (i % 3), Rgb(255, 200, 120, 90 + i * 3));
  w.Put(trail, group, "LOGO_TRAIL", dir, "logo_trail");
  Canvas tm(30, 18);
  DrawText(tm, regular, 2, 13, "TM", Rgb(40, 90, 170));
  w.Put(tm, group, "LOGO_TRADEMARK", dir, "logo_trademark");
  Canvas createdBy(300, 40);
  DrawTextCentred(createdBy, bold, 150, 28, "a game by Vorlin", Rgb(40, 90, 170));
  w.Put(createdBy, group, "LOGO_CREATED_BY", dir, "logo_created_by");

  const char* states[3] = {"up", "over", "down"};
  const char* ids[3] = {"UP", "OVER", "DOWN"};
  FontFace playFace(boldTtf, 22);
  for (int s = 0; s < 3; ++s) {
    w.Put(Button(220, 56, s, &playFace, "Play"), group, std::string("PLAY_GAME_") + ids[s], dir,
          std::string("play_game_") + states[s]);
    w.Put(Button(64, 34, s, &bold, "OK"), group, std::string("ENTER_NAME_OK_") + ids[s], dir,
          std::string("enter_name_ok_") + states[s]);
  }
  // Its heading and the typed name are light letters: a wooden board, its field
  // darker still with a pale rim, ending a few pixels short of the OK button (whose
  // left edge stands at x 248).
  Canvas enterName(340, 110);
  enterName.Panel(0, 0, 340, 110, 14, kWood, kWoodDark, kInk, 3);
  enterName.Panel(21, 50, 222, 34, 5, Rgb(46, 28, 12), Rgb(66, 42, 20), Rgb(190, 150, 100), 2);
  w.Put(enterName, group, "ENTER_NAME", dir, "enter_name");
}

} // namespace

uint32_t ArtColourArgb(int palette, int colour, int shade) {
  const Argb c = kArtColours[std::clamp(palette, 0, 3)][std::clamp(colour, 0, 7)];
  return Shade(c, (8.0 - std::clamp(shade, 0, 3)) / 8.0);
}

int GridCellSize(int size) {
  switch (size) {
  case 5: return 70;
  case 10: return 38;
  case 15: return 26;
  default: return 19;
  }
}

bool DrawAllImages(const std::string& dataDir, const ArtFonts& fonts, std::vector<ImageEntry>& images,
                   std::string& error) {
  FontFace bold(fonts.bold, 16), regular(fonts.regular, 12);
  if (!bold.IsOpen() || !regular.IsOpen()) {
    error = "cannot open the font faces " + fonts.bold + " and " + fonts.regular;
    return false;
  }
  Writer w{dataDir, images, error};
  DrawTitle(w, bold, regular, fonts.bold);
  DrawArtTiles(w);
  DrawGrid(w);
  DrawNumbers(w, fonts.bold);
  DrawPlayScreen(w);
  DrawMenus(w);
  DrawMap(w);
  DrawEffects(w);
  return w.ok;
}

} // namespace ContentGen
