#include "tools/contentgen/Lands.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ContentGen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kW = 800, kH = 600;

// A small seeded generator: the same picture on every build.
struct Dice {
  uint32_t state;
  explicit Dice(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  double Next() { // 0 to 1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / double(0x1000000);
  }
  double Range(double a, double b) { return a + (b - a) * Next(); }
};

struct Wave {
  double amplitude, period, phase;
};

// A band of land from a wavy top edge down to the bottom of the picture.
void Ridge(Canvas& c, double base, const std::vector<Wave>& waves, Argb colour, double bottom = kH) {
  std::vector<double> pts = {0, bottom};
  for (int x = 0; x <= kW; x += 8) {
    double y = base;
    for (const Wave& w : waves)
      y += w.amplitude * std::sin(x / w.period + w.phase);
    pts.push_back(x);
    pts.push_back(y);
  }
  pts.push_back(kW);
  pts.push_back(bottom);
  c.Polygon(pts, colour);
}

// A round glow: discs fading outwards.
void Glow(Canvas& c, double x, double y, double r, Argb colour, int rings = 6) {
  for (int k = rings; k >= 1; --k)
    c.Disc(x, y, r * (1 + 0.35 * k), WithAlpha(colour, 22));
  c.Disc(x, y, r, colour);
}

void Cloud(Canvas& c, double x, double y, double s, Argb colour) {
  c.Ellipse(x, y + 6 * s, 46 * s, 14 * s, colour);
  c.Disc(x - 20 * s, y, 16 * s, colour);
  c.Disc(x + 4 * s, y - 8 * s, 21 * s, colour);
  c.Disc(x + 26 * s, y + 1 * s, 14 * s, colour);
}

// A leaf from base (x0, y0) to tip (x1, y1), widest in its middle.
void Leaf(Canvas& c, double x0, double y0, double x1, double y1, double width, Argb colour) {
  const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  if (len <= 0)
    return;
  const double nx = -dy / len, ny = dx / len;
  std::vector<double> pts;
  for (int i = 0; i <= 10; ++i) {
    const double t = i / 10.0, w = width * std::sin(kPi * t) * (1 - 0.3 * t);
    pts.push_back(x0 + dx * t + nx * w);
    pts.push_back(y0 + dy * t + ny * w);
  }
  for (int i = 9; i >= 1; --i) {
    const double t = i / 10.0, w = width * std::sin(kPi * t) * (1 - 0.3 * t);
    pts.push_back(x0 + dx * t - nx * w);
    pts.push_back(y0 + dy * t - ny * w);
  }
  c.Polygon(pts, colour);
}

// A palm: a curved trunk and drooping fronds.
void Palm(Canvas& c, double x, double ground, double height, double lean, Argb trunk, Argb leaf) {
  double px = x, py = ground;
  for (int i = 1; i <= 12; ++i) {
    const double t = i / 12.0;
    const double nx = x + lean * t * t, ny = ground - height * t;
    c.Line(px, py, nx, ny, 9 - 4 * t, i % 2 ? trunk : Shade(trunk, 0.85));
    px = nx;
    py = ny;
  }
  for (int k = 0; k < 7; ++k) {
    const double a = kPi * (-0.05 - k / 6.0 * 0.9) + lean / height * 0.5;
    const double reach = height * (0.42 + 0.08 * (k % 2));
    double fx = px, fy = py;
    for (int s = 1; s <= 4; ++s) {
      const double t = s / 4.0;
      const double nx = px + std::cos(a) * reach * t;
      const double ny = py + std::sin(a) * reach * t + reach * 0.55 * t * t;
      Leaf(c, fx, fy, nx, ny, 7 * (1.1 - t * 0.5), k % 2 ? leaf : Shade(leaf, 0.8));
      fx = nx;
      fy = ny;
    }
  }
  c.Disc(px, py + 3, 5, Shade(trunk, 0.7));
}

// A fir of three tiers; dusted with snow when asked.
void Pine(Canvas& c, double x, double ground, double height, Argb colour, bool snow) {
  c.FillRect(int(x - height * 0.04), int(ground - height * 0.15), int(height * 0.08) + 1, int(height * 0.15),
             Rgb(80, 55, 35));
  for (int tier = 0; tier < 3; ++tier) {
    const double top = ground - height * (0.45 + 0.28 * tier) - height * 0.12;
    const double bottom = ground - height * (0.1 + 0.27 * tier);
    const double half = height * (0.32 - 0.07 * tier);
    c.Polygon({x, top, x + half, bottom, x - half, bottom}, tier % 2 ? Shade(colour, 1.12) : colour);
    if (snow)
      c.Polygon({x, top, x + half * 0.45, top + (bottom - top) * 0.45, x + half * 0.1, top + (bottom - top) * 0.38,
                 x - half * 0.2, top + (bottom - top) * 0.5, x - half * 0.42, top + (bottom - top) * 0.42},
                Rgb(245, 250, 255));
  }
}

// Where a sea's forty wave dashes fall: x steps by stepX round the picture, y by
// stepY round a band of the given depth that starts gap below the horizon.
struct WaveSpread {
  int stepX, stepY, gap, depth;
};

// The sea from the horizon down, darker with depth, and its waves.
void Sea(Canvas& c, int horizon, Argb surface, Argb depth, WaveSpread waves, Argb wave) {
  c.VerticalGradient(0, horizon, kW, kH - horizon, surface, depth);
  for (int k = 0; k < 40; ++k) {
    const double x = (k * waves.stepX) % kW, y = horizon + waves.gap + (k * waves.stepY) % waves.depth;
    c.Line(x, y, x + 18 + k % 3 * 6, y, 2, wave);
  }
}

void Gull(Canvas& c, double x, double y, double s, Argb colour) {
  c.Line(x - 10 * s, y - 3 * s, x - 4 * s, y - 5 * s, 2 * s, colour);
  c.Line(x - 4 * s, y - 5 * s, x, y, 2 * s, colour);
  c.Line(x, y, x + 4 * s, y - 5 * s, 2 * s, colour);
  c.Line(x + 4 * s, y - 5 * s, x + 10 * s, y - 3 * s, 2 * s, colour);
}

void Camel(Canvas& c, double x, double ground, double s, Argb colour) {
  c.Ellipse(x, ground - 17 * s, 11 * s, 6 * s, colour);
  c.Disc(x - 1 * s, ground - 23 * s, 5 * s, colour);
  for (double lx : {-8.0, -4.0, 5.0, 9.0})
    c.Line(x + lx * s, ground - 14 * s, x + lx * s, ground, 1.8 * s, colour);
  c.Line(x + 9 * s, ground - 19 * s, x + 14 * s, ground - 28 * s, 3 * s, colour);
  c.Ellipse(x + 16 * s, ground - 28 * s, 4 * s, 2.2 * s, colour);
}

void Sailboat(Canvas& c, double x, double water, double s, Argb hull, Argb sail) {
  c.Polygon({x - 20 * s, water - 6 * s, x + 22 * s, water - 6 * s, x + 15 * s, water + 2 * s, x - 14 * s,
             water + 2 * s},
            hull);
  c.Line(x, water - 6 * s, x, water - 46 * s, 1.6 * s, Rgb(90, 60, 30));
  c.Polygon({x + 1.5 * s, water - 44 * s, x + 1.5 * s, water - 9 * s, x + 20 * s, water - 9 * s}, sail);
  c.Polygon({x - 1.5 * s, water - 38 * s, x - 1.5 * s, water - 9 * s, x - 14 * s, water - 9 * s},
            Shade(sail, 0.9));
}

// A hut with a pointed thatched roof, standing on posts when the ground is water.
void Hut(Canvas& c, double x, double floor, double s, Argb wall, Argb roof, double posts) {
  if (posts > 0) {
    for (double px : {-18.0, -6.0, 6.0, 18.0})
      c.Line(x + px * s, floor, x + px * s, floor + posts, 3 * s, Rgb(100, 70, 40));
    c.FillRect(int(x - 26 * s), int(floor - 2 * s), int(52 * s), int(5 * s), Rgb(130, 90, 50));
  }
  c.FillRect(int(x - 18 * s), int(floor - 24 * s), int(36 * s), int(23 * s), wall);
  c.FillRect(int(x - 4 * s), int(floor - 15 * s), int(8 * s), int(14 * s), Shade(wall, 0.55));
  c.Polygon({x - 26 * s, floor - 22 * s, x, floor - 46 * s, x + 26 * s, floor - 22 * s}, roof);
  for (int k = 0; k < 4; ++k)
    c.Line(x - 20 * s + k * 12 * s, floor - 23 * s, x - 2 * s + k * 2 * s, floor - 42 * s, 1.2 * s,
           Shade(roof, 0.8));
}

// The lands' pictures, in journey order.

Canvas Oasis() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 340, Rgb(96, 160, 222), Rgb(252, 226, 176));
  Glow(c, 620, 112, 46, Rgb(255, 240, 190));
  Cloud(c, 180, 90, 1.2, Rgb(255, 255, 255, 150));
  Cloud(c, 420, 150, 0.8, Rgb(255, 255, 255, 120));
  Ridge(c, 318, {{14, 90, 0.5}, {7, 37, 1.3}}, Rgb(238, 204, 146));
  for (int k = 0; k < 3; ++k)
    Camel(c, 560 + k * 34, 308 - k * 2.0, 0.7, Rgb(168, 122, 74));
  Ridge(c, 372, {{22, 130, 2.0}, {6, 41, 0.2}}, Rgb(228, 184, 114));
  // The pool, its grass and its palms.
  c.Ellipse(400, 452, 258, 54, Rgb(106, 150, 62));
  c.Ellipse(400, 450, 232, 42, Rgb(46, 140, 160));
  c.Ellipse(385, 444, 170, 24, Rgb(102, 196, 206));
  for (int k = 0; k < 6; ++k)
    c.Line(300 + k * 40, 446 + (k % 2) * 8, 330 + k * 40, 446 + (k % 2) * 8, 2, Rgb(200, 240, 240, 160));
  const double palms[][3] = {{122, 130, -36}, {178, 160, -40}, {228, 200, -20}, {330, 176, -12},
                             {470, 120, 10},  {556, 190, 30},  {618, 150, 50}};
  for (const auto& p : palms)
    Palm(c, p[0], 446, p[1], p[2], Rgb(136, 94, 52), Rgb(62, 138, 60));
  // A striped tent beside the water.
  c.Polygon({680, 470, 735, 392, 790, 470}, Rgb(226, 86, 60));
  for (int k = 0; k < 3; ++k)
    c.Polygon({697 + k * 22.0, 470, 735, 392, 708 + k * 22.0, 470}, Rgb(250, 230, 190));
  c.Polygon({722, 470, 735, 430, 748, 470}, Rgb(90, 40, 30));
  Ridge(c, 540, {{16, 110, 1.0}, {5, 29, 0.4}}, Rgb(214, 164, 94));
  // Water jars in the foreground sand.
  for (int k = 0; k < 3; ++k) {
    const double x = 90 + k * 34, y = 548 - k * 3.0;
    c.Ellipse(x, y, 14, 18, Rgb(178, 98, 56));
    c.FillRect(int(x - 6), int(y - 26), 12, 8, Rgb(158, 84, 46));
    c.Ellipse(x - 4, y - 4, 4, 9, Rgb(214, 136, 84));
  }
  return c;
}

Canvas Canyon() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 300, Rgb(78, 136, 206), Rgb(246, 196, 146));
  Glow(c, 150, 90, 34, Rgb(255, 246, 214));
  // Far mesas, flat-topped, pale with distance.
  c.Polygon({0, 300, 0, 230, 60, 228, 80, 210, 200, 208, 222, 232, 300, 236, 320, 300}, Rgb(214, 140, 110));
  c.Polygon({420, 300, 440, 222, 470, 196, 600, 194, 620, 220, 700, 224, 720, 200, 790, 200, 800, 214, 800, 300},
            Rgb(206, 128, 98));
  c.FillRect(0, 290, kW, 60, Rgb(200, 120, 88));
  c.VerticalGradient(0, 350, kW, 250, Rgb(206, 140, 96), Rgb(176, 104, 66));
  // The arch of stone against the sky.
  for (int i = 0; i <= 24; ++i) {
    const double a = kPi * i / 24.0;
    c.Disc(330 + 70 * std::cos(a), 270 - 64 * std::sin(a), 19, Rgb(186, 88, 56));
  }
  c.FillRect(240, 262, 34, 90, Rgb(186, 88, 56));
  c.FillRect(386, 262, 36, 90, Rgb(186, 88, 56));
  // Mid buttes with their layers.
  c.Polygon({500, 350, 512, 262, 540, 256, 590, 258, 606, 350}, Rgb(170, 74, 44));
  for (int k = 0; k < 4; ++k)
    c.Line(508, 276 + k * 18, 600, 276 + k * 18, 2, Rgb(200, 104, 66));
  // Canyon walls at both sides, banded.
  auto wall = [&](std::vector<double> pts, Argb colour) {
    c.Polygon(pts, colour);
  };
  wall({0, 600, 0, 300, 60, 310, 120, 360, 150, 420, 210, 470, 250, 600}, Rgb(150, 58, 34));
  wall({800, 600, 800, 320, 730, 330, 680, 390, 640, 440, 560, 500, 540, 600}, Rgb(142, 54, 32));
  for (int k = 0; k < 6; ++k) {
    c.Line(0, 330 + k * 44, 120 + k * 22, 370 + k * 40, 3, Rgb(176, 76, 46, 200));
    c.Line(800, 350 + k * 42, 700 - k * 26, 400 + k * 36, 3, Rgb(170, 72, 42, 200));
  }
  // The river winding out of the canyon.
  c.Polygon({380, 352, 420, 352, 460, 400, 430, 450, 520, 520, 560, 600, 250, 600, 330, 520, 360, 450, 350, 400},
            Rgb(40, 132, 112));
  c.Polygon({392, 356, 408, 356, 436, 402, 412, 452, 470, 510, 440, 512, 380, 454, 376, 404}, Rgb(92, 184, 158));
  const double ripples[][3] = {{400, 470, 20}, {350, 500, 30}, {430, 540, 40}, {320, 572, 40}, {470, 582, 40}};
  for (const auto& r : ripples)
    c.Line(r[0], r[1], r[0] + r[2], r[1], 2, Rgb(200, 240, 224, 150));
  // Saguaros on the ledges.
  auto cactus = [&](double x, double ground, double h) {
    const Argb g = Rgb(62, 118, 66);
    c.RoundRect(x - 6, ground - h, 12, h, 6, g);
    c.RoundRect(x - 20, ground - h * 0.62, 9, h * 0.34, 4.5, g);
    c.FillRect(int(x - 16), int(ground - h * 0.34), 12, 6, g);
    c.RoundRect(x + 11, ground - h * 0.78, 9, h * 0.36, 4.5, g);
    c.FillRect(int(x + 4), int(ground - h * 0.46), 12, 6, g);
  };
  cactus(90, 420, 90);
  cactus(700, 470, 70);
  cactus(170, 520, 60);
  // An eagle high above.
  Gull(c, 600, 110, 2.2, Rgb(70, 40, 30));
  return c;
}

Canvas Harbour() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 320, Rgb(140, 196, 236), Rgb(232, 240, 240));
  Cloud(c, 520, 80, 1.4, Rgb(255, 255, 255, 210));
  Cloud(c, 700, 150, 0.9, Rgb(255, 255, 255, 180));
  Sea(c, 320, Rgb(52, 120, 168), Rgb(20, 66, 112), {97, 53, 20, 200}, Rgb(190, 226, 240, 120));
  // Distant sails.
  Sailboat(c, 470, 332, 0.5, Rgb(240, 240, 235), Rgb(250, 250, 245));
  Sailboat(c, 560, 336, 0.6, Rgb(180, 60, 50), Rgb(240, 226, 200));
  // The headland and its lighthouse.
  c.Polygon({0, 600, 0, 250, 70, 240, 140, 262, 210, 300, 260, 350, 280, 420, 240, 600}, Rgb(110, 118, 96));
  c.Polygon({0, 270, 70, 252, 140, 272, 200, 306, 120, 300, 40, 292}, Rgb(96, 150, 80));
  c.Polygon({92, 258, 100, 120, 132, 120, 140, 258}, Rgb(246, 246, 240));
  for (int k = 0; k < 3; ++k)
    c.Polygon({95.5 - k * 0.2 + 0.0, 232 - k * 46.0, 96.7 + 0.0, 214 - k * 46.0, 135.3, 214 - k * 46.0,
               136.5, 232 - k * 46.0},
              Rgb(200, 50, 44));
  c.FillRect(96, 98, 40, 22, Rgb(255, 232, 140));
  c.Polygon({90, 98, 116, 76, 142, 98}, Rgb(170, 40, 36));
  c.Polygon({136, 100, 330, 64, 330, 132}, Rgb(255, 244, 190, 70));
  // The quay, its posts and a moored fishing boat.
  c.Polygon({430, 470, 800, 420, 800, 470, 430, 500}, Rgb(140, 98, 58));
  for (int k = 0; k < 8; ++k) {
    const double x = 450 + k * 48;
    c.Line(x, 495 - k * 6.5, x, 560 - k * 6.5, 6, Rgb(92, 62, 34));
  }
  c.Polygon({300, 470, 420, 470, 404, 500, 318, 500}, Rgb(196, 60, 44));
  c.Polygon({300, 470, 420, 470, 416, 478, 304, 478}, Rgb(246, 240, 226));
  c.Line(356, 470, 356, 392, 3, Rgb(90, 60, 30));
  c.Line(356, 402, 400, 470, 1.2, Rgb(60, 40, 20));
  c.FillRect(330, 452, 30, 18, Rgb(236, 220, 180));
  // Stones of the harbour wall in front.
  c.FillRect(0, 548, kW, 52, Rgb(150, 140, 124));
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 14; ++k)
      c.RoundRect(k * 60 + (row ? 30 : 0) - 20, 550 + row * 26, 56, 22, 5, Rgb(170, 160, 142));
  // A coil of rope, a crab, gulls.
  c.Ring(700, 540, 20, 5, Rgb(210, 180, 120));
  c.Ring(700, 540, 11, 5, Rgb(196, 166, 108));
  c.Ellipse(150, 586, 14, 9, Rgb(216, 78, 48));
  for (double dx : {-14.0, 14.0})
    c.Line(150 + dx * 0.7, 582, 150 + dx * 1.3, 574, 3, Rgb(216, 78, 48));
  Gull(c, 300, 170, 1.6, Rgb(60, 70, 80));
  Gull(c, 250, 220, 1.2, Rgb(60, 70, 80));
  Gull(c, 640, 230, 1.0, Rgb(60, 70, 80));
  return c;
}

Canvas Dunes() {
  Canvas c(kW, kH);
  // Dusk: a lilac sky over rose sand, the moon rising early; the texts over the
  // sky read in ink.
  c.VerticalGradient(0, 0, kW, 380, Rgb(190, 180, 224), Rgb(246, 196, 172));
  Glow(c, 170, 150, 38, Rgb(252, 248, 232), 5);
  c.Disc(158, 142, 6, Rgb(232, 226, 210));
  c.Disc(184, 162, 4.5, Rgb(232, 226, 210));
  Cloud(c, 600, 190, 1.1, Rgb(255, 226, 214, 150));
  // A pyramid far off, an obelisk and the broken colonnade.
  c.Polygon({470, 350, 560, 250, 650, 350}, Rgb(186, 132, 140));
  c.Polygon({560, 250, 650, 350, 590, 350}, Rgb(160, 110, 124));
  Ridge(c, 350, {{12, 120, 0.7}, {5, 33, 0.1}}, Rgb(214, 160, 150));
  c.Polygon({306, 380, 312, 210, 320, 196, 328, 210, 334, 380}, Rgb(150, 110, 120));
  c.Polygon({320, 196, 328, 210, 334, 380, 326, 380}, Rgb(126, 90, 104));
  Ridge(c, 410, {{26, 150, 2.1}, {8, 47, 1.0}}, Rgb(226, 168, 140));
  const double columns[][2] = {{560, 120}, {610, 84}, {660, 140}, {710, 60}};
  for (const auto& col : columns) {
    c.FillRect(int(col[0] - 13), int(420 - col[1]), 26, int(col[1]), Rgb(200, 150, 136));
    c.FillRect(int(col[0] - 13), int(420 - col[1]), 8, int(col[1]), Rgb(232, 190, 168));
    c.FillRect(int(col[0] - 18), int(414 - col[1]), 36, 8, Rgb(218, 170, 152));
  }
  c.FillRect(548, 292, 126, 14, Rgb(210, 164, 148));
  // A lantern lit by the ruins, and the near dune with its crest catching the light.
  Glow(c, 520, 410, 7, Rgb(255, 196, 96), 7);
  Ridge(c, 478, {{30, 170, 0.4}, {6, 53, 2.0}}, Rgb(240, 190, 150));
  Ridge(c, 486, {{30, 170, 0.4}, {6, 53, 2.0}}, Rgb(214, 150, 130));
  Ridge(c, 560, {{14, 110, 1.5}}, Rgb(190, 126, 116));
  // A scarab carved on a fallen stone.
  c.RoundRect(90, 500, 110, 60, 8, Rgb(224, 180, 160));
  c.Ellipse(145, 530, 20, 14, Rgb(160, 110, 110));
  c.Disc(145, 512, 7, Rgb(160, 110, 110));
  return c;
}

Canvas Jungle() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 360, Rgb(206, 232, 204), Rgb(146, 196, 160));
  // A stepped temple in the mist, a cliff and its waterfall.
  for (int k = 0; k < 5; ++k)
    c.FillRect(184 - k * 16, 160 + k * 30, 72 + k * 32, 32, Rgb(132, 160, 134)); // widest at the foot
  c.FillRect(196, 126, 48, 36, Rgb(124, 152, 126));
  c.FillRect(212, 138, 16, 24, Rgb(96, 124, 100));
  c.Polygon({440, 340, 460, 120, 520, 100, 640, 110, 700, 140, 720, 340}, Rgb(86, 116, 88));
  c.FillRect(552, 110, 54, 260, Rgb(220, 242, 246));
  for (int k = 0; k < 7; ++k)
    c.Line(558 + k * 7, 112, 556 + k * 7.5, 368, 1.5, Rgb(150, 200, 216, 200));
  c.Ellipse(579, 372, 70, 16, Rgb(236, 248, 250));
  // The canopy: layer on layer of crowns.
  Dice d(5);
  const Argb layers[3] = {Rgb(70, 130, 80), Rgb(44, 104, 58), Rgb(26, 78, 42)};
  for (int layer = 0; layer < 3; ++layer) {
    const double base = 340 + layer * 70;
    for (int x = -20; x <= kW + 20; x += 34) {
      const double r = d.Range(26, 44);
      c.Disc(x + d.Range(-10, 10), base + d.Range(-16, 10), r, layers[layer]);
    }
    c.FillRect(0, int(base), kW, kH - int(base), layers[layer]);
  }
  // Hanging vines and orchids, at the sides: the texts at the top stand on the sky.
  for (int k = 0; k < 9; ++k) {
    const double x = 20 + k * 94 + d.Range(-12, 12), len = d.Range(90, 230);
    if (k > 1 && k < 7)
      continue;
    for (int s = 0; s < 10; ++s) {
      const double y0 = len * s / 10, y1 = len * (s + 1) / 10;
      c.Line(x + 6 * std::sin(y0 / 30.0), y0, x + 6 * std::sin(y1 / 30.0), y1, 2.2, Rgb(52, 96, 46));
    }
    for (int s = 1; s < 5; ++s)
      Leaf(c, x + 6 * std::sin(len * s / 150.0), len * s / 5, x + 6 * std::sin(len * s / 150.0) + (s % 2 ? 14 : -14),
           len * s / 5 + 8, 4, Rgb(70, 134, 62));
  }
  // Big leaves in front, flowers among them.
  const double leaves[][4] = {{0, 600, 150, 440}, {40, 600, 230, 500}, {800, 600, 640, 450},
                              {760, 600, 560, 520}, {300, 600, 360, 500}, {520, 600, 450, 505}};
  for (const auto& l : leaves) {
    Leaf(c, l[0], l[1], l[2], l[3], 40, Rgb(40, 120, 50));
    c.Line(l[0], l[1], l[2], l[3], 2, Rgb(90, 170, 90));
  }
  const Argb petals[3] = {Rgb(236, 90, 150), Rgb(250, 160, 60), Rgb(190, 110, 230)};
  for (int k = 0; k < 7; ++k) {
    const double x = 70 + k * 110 + d.Range(-20, 20), y = 500 + d.Range(0, 60);
    for (int p = 0; p < 5; ++p)
      c.Disc(x + 7 * std::cos(p * 2 * kPi / 5), y + 7 * std::sin(p * 2 * kPi / 5), 5, petals[k % 3]);
    c.Disc(x, y, 3.5, Rgb(255, 230, 120));
  }
  return c;
}

Canvas Peaks() {
  Canvas c(kW, kH);
  c.Fill(Rgb(226, 236, 248));
  c.VerticalGradient(0, 0, kW, 420, Rgb(96, 146, 216), Rgb(220, 236, 248));
  Glow(c, 660, 86, 30, Rgb(255, 252, 236), 5);
  // Far peaks, pale; the great peak in front of them; each with its snow.
  auto peak = [&](double x, double top, double half, double base, Argb rock, double cap) {
    c.Polygon({x - half, base, x - half * 0.3, top + (base - top) * 0.3, x, top, x + half * 0.45,
               top + (base - top) * 0.4, x + half, base},
              rock);
    const double cy = top + (base - top) * cap;
    c.Polygon({x, top, x + half * 0.45 * cap / 0.4, cy, x + half * 0.2, cy - 12, x, cy + 8, x - half * 0.15, cy - 10,
               x - half * 0.3 * cap / 0.3, cy},
              Rgb(246, 250, 255));
  };
  peak(140, 150, 190, 380, Rgb(150, 168, 198), 0.36);
  peak(640, 170, 200, 380, Rgb(146, 164, 196), 0.34);
  peak(390, 80, 260, 400, Rgb(100, 114, 146), 0.32);
  c.Polygon({390, 80, 480, 200, 560, 400, 500, 400}, Rgb(84, 96, 128, 160));
  // Snowfields with blue shadows, pines and a hut with its smoke.
  Ridge(c, 400, {{10, 140, 0.3}, {4, 37, 1.0}}, Rgb(226, 236, 248));
  Ridge(c, 420, {{14, 160, 2.0}}, Rgb(240, 246, 252));
  const double pines[][2] = {{60, 130}, {110, 100}, {160, 150}, {620, 110}, {690, 160}, {750, 120}, {260, 80}};
  for (const auto& p : pines)
    Pine(c, p[0], 450 + p[1] * 0.2, p[1], Rgb(36, 86, 74), true);
  Hut(c, 470, 470, 1.6, Rgb(140, 96, 56), Rgb(236, 242, 250), 0);
  c.FillRect(490, 376, 10, 24, Rgb(90, 70, 60));
  for (int k = 0; k < 5; ++k)
    c.Disc(498 + k * 10 + 4 * std::sin(k * 1.7), 366 - k * 20, 7 + k * 2.5, Rgb(240, 244, 250, 150 - k * 22));
  Ridge(c, 540, {{10, 120, 0.8}}, Rgb(210, 224, 242));
  Ridge(c, 556, {{10, 120, 0.6}}, Rgb(250, 252, 255));
  // A pair of skis crossed in the snow and a bell on a post.
  c.Line(60, 590, 100, 520, 5, Rgb(200, 50, 40));
  c.Line(104, 592, 70, 522, 5, Rgb(200, 50, 40));
  c.Disc(100, 518, 3, Rgb(200, 50, 40));
  c.Disc(70, 520, 3, Rgb(200, 50, 40));
  c.Line(700, 590, 700, 500, 5, Rgb(110, 80, 50));
  c.Polygon({686, 530, 690, 506, 700, 500, 710, 506, 714, 530}, Rgb(222, 180, 60));
  // Falling snow, none round the texts at the top.
  Dice d(6);
  for (int k = 0; k < 120; ++k) {
    const double x = d.Range(0, kW), y = d.Range(0, kH), r = d.Range(1, 2.6);
    if (y > 90 || x < 150 || x > 650)
      c.Disc(x, y, r, Rgb(255, 255, 255, 200));
  }
  return c;
}

Canvas Islands() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 300, Rgb(94, 170, 226), Rgb(255, 206, 170));
  Glow(c, 400, 290, 52, Rgb(255, 220, 120), 6);
  Cloud(c, 150, 100, 1.0, Rgb(255, 236, 230, 180));
  Cloud(c, 650, 70, 1.3, Rgb(255, 236, 230, 180));
  c.VerticalGradient(0, 300, kW, 300, Rgb(60, 196, 200), Rgb(16, 110, 156));
  for (int k = 0; k < 30; ++k) {
    const double x = (k * 131) % 800, y = 310 + (k * 37) % 120;
    c.Line(x, y, x + 20, y, 2, Rgb(255, 230, 190, 110));
  }
  // Far isles, then the near island with its palms.
  c.Ellipse(110, 306, 70, 14, Rgb(70, 130, 90));
  c.Ellipse(690, 304, 50, 10, Rgb(70, 130, 90));
  c.Ellipse(230, 420, 230, 42, Rgb(250, 232, 180));
  c.Ellipse(200, 404, 130, 34, Rgb(90, 164, 80));
  Palm(c, 120, 410, 170, 40, Rgb(140, 100, 60), Rgb(50, 140, 70));
  Palm(c, 250, 404, 130, -30, Rgb(140, 100, 60), Rgb(50, 140, 70));
  Palm(c, 340, 416, 100, 30, Rgb(140, 100, 60), Rgb(50, 140, 70));
  // Huts on stilts over the lagoon, joined by a walk.
  c.Line(450, 430, 720, 430, 4, Rgb(130, 90, 50));
  Hut(c, 520, 420, 1.3, Rgb(214, 170, 110), Rgb(196, 142, 60), 60);
  Hut(c, 660, 404, 1.0, Rgb(214, 170, 110), Rgb(196, 142, 60), 70);
  // Coral and a turtle in the clear water in front.
  c.VerticalGradient(0, 500, kW, 100, Rgb(100, 210, 200, 160), Rgb(150, 226, 200, 220));
  const Argb coral[3] = {Rgb(250, 120, 110), Rgb(250, 170, 90), Rgb(220, 100, 170)};
  for (int k = 0; k < 9; ++k) {
    const double x = 30 + k * 90, y = 590;
    for (int b = -2; b <= 2; ++b)
      c.Line(x, y, x + b * 9, y - 30 - (b % 2 ? 8 : 18), 5, coral[k % 3]);
  }
  c.Ellipse(560, 540, 30, 20, Rgb(70, 120, 70));
  c.Ellipse(560, 540, 22, 14, Rgb(110, 150, 80));
  c.Disc(596, 534, 8, Rgb(90, 140, 80));
  for (double a : {0.6, 2.5, 3.8, 5.6})
    c.Ellipse(560 + 30 * std::cos(a), 540 + 20 * std::sin(a), 9, 5, Rgb(90, 140, 80));
  Gull(c, 560, 170, 1.2, Rgb(90, 70, 80));
  return c;
}

Canvas Volcano() {
  Canvas c(kW, kH);
  // A sky lit by the fire below: amber high up, red over the horizon; the texts over
  // it read in ink, so the smoke keeps low and to the side.
  c.VerticalGradient(0, 0, kW, 200, Rgb(252, 212, 140), Rgb(240, 140, 76));
  c.VerticalGradient(0, 200, kW, 180, Rgb(240, 140, 76), Rgb(160, 58, 38));
  c.VerticalGradient(0, 380, kW, 220, Rgb(74, 34, 34), Rgb(40, 24, 28));
  Dice d(8);
  // Glowing smoke, the far cones, and the fire mountain itself.
  for (int k = 0; k < 10; ++k)
    c.Disc(d.Range(0, kW), d.Range(250, 330), d.Range(30, 60), Rgb(170, 70, 50, 90));
  c.Polygon({0, 380, 90, 300, 140, 290, 250, 380}, Rgb(70, 36, 36));
  c.Polygon({600, 380, 700, 280, 740, 276, 800, 330, 800, 380}, Rgb(66, 34, 36));
  Glow(c, 400, 150, 30, Rgb(255, 170, 70, 200), 6);
  for (int k = 0; k < 6; ++k)
    c.Disc(420 + k * 30, 156 - k * 7, 14 + k * 5, Rgb(232, 150, 116, 150 - k * 18));
  c.Polygon({130, 470, 340, 160, 460, 160, 680, 470}, Rgb(58, 36, 38));
  c.Polygon({400, 160, 460, 160, 680, 470, 560, 470}, Rgb(44, 28, 32));
  c.Ellipse(400, 162, 62, 12, Rgb(255, 170, 60));
  // Lava running down its flanks, with a glow under each run.
  const double flows[][6] = {{380, 166, 330, 280, 270, 430}, {420, 166, 460, 260, 520, 420}, {400, 168, 396, 250, 410, 330}};
  for (const auto& f : flows) {
    c.Line(f[0], f[1], f[2], f[3], 16, Rgb(255, 110, 40, 70));
    c.Line(f[2], f[3], f[4], f[5], 16, Rgb(255, 110, 40, 70));
    c.Line(f[0], f[1], f[2], f[3], 6, Rgb(255, 150, 50));
    c.Line(f[2], f[3], f[4], f[5], 5, Rgb(250, 110, 40));
  }
  // Black rock in front, split by a river of fire.
  Ridge(c, 470, {{12, 90, 0.2}, {6, 23, 1.0}}, Rgb(34, 24, 30));
  c.Polygon({0, 560, 200, 520, 420, 540, 600, 510, 800, 530, 800, 572, 600, 548, 420, 578, 200, 556, 0, 596},
            Rgb(240, 90, 30));
  c.Polygon({0, 570, 200, 532, 420, 554, 600, 524, 800, 544, 800, 556, 600, 536, 420, 566, 200, 544, 0, 584},
            Rgb(255, 200, 80));
  // Obsidian spires, and embers over the dark ground.
  const double spires[][3] = {{60, 520, 90}, {110, 520, 50}, {700, 520, 110}, {760, 526, 60}};
  for (const auto& s : spires)
    c.Polygon({s[0] - 18, s[1], s[0] - 4, s[1] - s[2], s[0] + 6, s[1] - s[2] * 0.8, s[0] + 18, s[1]},
              Rgb(20, 16, 26));
  for (int k = 0; k < 40; ++k)
    c.Disc(d.Range(0, kW), d.Range(390, 500), d.Range(1, 2.4), Rgb(255, d.Range(0, 1) > 0.5 ? 200 : 120, 60, 220));
  return c;
}

// The extra sets' pictures, in the order of kExtraBackdrops. Like the lands, each
// keeps its top and its middle light and calm, where dark texts stand over it.

// Night Sky: a star chart on pale paper, its rings, constellations and planets.
Canvas StarChart() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, kH, Rgb(226, 232, 244), Rgb(204, 212, 234));
  const Argb line = Rgb(150, 164, 204), ink = Rgb(44, 56, 110);
  c.Ring(400, 340, 250, 2, line);
  c.Ring(400, 340, 170, 1.5, line);
  for (int k = 0; k < 24; ++k) {
    const double a = k * kPi / 12;
    if (std::sin(a) < -0.5)
      continue; // no spokes over the top of the chart
    c.Line(400 + 170 * std::cos(a), 340 + 170 * std::sin(a), 400 + 250 * std::cos(a), 340 + 250 * std::sin(a), 1,
           line);
  }
  // The ecliptic, a tilted ellipse of short strokes.
  for (int k = 0; k < 72; k += 2) {
    auto at = [](int i, double& x, double& y) {
      const double a = i * kPi / 36, ex = 330 * std::cos(a), ey = 90 * std::sin(a);
      x = 400 + ex * 0.96 - ey * 0.28;
      y = 360 + ex * 0.28 + ey * 0.96;
    };
    double x0, y0, x1, y1;
    at(k, x0, y0);
    at(k + 1, x1, y1);
    if (y0 > 100 && y1 > 100)
      c.Line(x0, y0, x1, y1, 1.5, Rgb(196, 150, 120));
  }
  // Constellations: stars joined by thin lines.
  const std::vector<std::vector<double>> figures = {
      {90, 200, 130, 230, 170, 220, 200, 260, 180, 300, 230, 320},
      {560, 190, 600, 170, 650, 190, 690, 160, 720, 200},
      {120, 420, 160, 390, 210, 400, 240, 440, 200, 470},
      {560, 420, 610, 450, 650, 430, 700, 470, 660, 500, 610, 490},
      {330, 250, 370, 280, 420, 270, 460, 300}};
  for (const auto& f : figures) {
    for (size_t i = 0; i + 3 < f.size(); i += 2)
      c.Line(f[i], f[i + 1], f[i + 2], f[i + 3], 1.2, Rgb(110, 124, 176));
    for (size_t i = 0; i + 1 < f.size(); i += 2)
      c.Disc(f[i], f[i + 1], i % 4 ? 3.2 : 4.4, ink);
  }
  Dice d(11);
  for (int k = 0; k < 90; ++k) {
    const double x = d.Range(10, kW - 10), y = d.Range(110, 590), r = d.Range(0.8, 1.8);
    if (y > 180 || x < 250 || x > 550) // none where the headings stand
      c.Disc(x, y, r, Rgb(70, 84, 140, 200));
  }
  // A crescent moon and a ringed planet, in their own circles.
  c.Disc(700, 300, 34, Rgb(250, 236, 180));
  c.Disc(714, 292, 30, Rgb(214, 222, 240));
  c.Ring(700, 300, 40, 1.5, line);
  c.Disc(110, 320, 22, Rgb(222, 176, 120));
  c.Line(70, 332, 150, 308, 3, Rgb(150, 110, 80));
  c.Disc(110, 320, 14, Rgb(232, 190, 136));
  // A brass telescope on its tripod and a pile of books at the foot of the chart.
  c.Line(250, 596, 290, 520, 4, Rgb(110, 74, 40));
  c.Line(330, 596, 290, 520, 4, Rgb(110, 74, 40));
  c.Line(290, 596, 290, 520, 4, Rgb(96, 64, 34));
  c.Line(240, 548, 340, 488, 16, Rgb(196, 150, 60));
  c.Line(332, 492, 352, 480, 20, Rgb(170, 124, 44));
  c.Line(236, 551, 250, 543, 9, Rgb(120, 84, 40));
  const Argb covers[4] = {Rgb(150, 50, 50), Rgb(60, 90, 140), Rgb(70, 120, 80), Rgb(170, 120, 50)};
  for (int k = 0; k < 4; ++k)
    c.RoundRect(560 + k * 6 - (k % 2) * 14, 580 - k * 18, 130 - k * 8, 16, 3, covers[k]);
  return c;
}

// The Garden: a lawn under a summer sky, a rose arch over the path, flower beds.
Canvas Garden() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 340, Rgb(140, 196, 240), Rgb(226, 240, 246));
  Cloud(c, 150, 110, 1.0, Rgb(255, 255, 255, 200));
  Cloud(c, 660, 140, 1.2, Rgb(255, 255, 255, 190));
  // Trees beyond the hedge, the hedge, the lawn.
  Dice d(21);
  for (int x = -20; x <= kW + 20; x += 46)
    c.Disc(x + d.Range(-8, 8), 300 + d.Range(-16, 8), d.Range(34, 50), Rgb(96, 150, 90));
  c.FillRect(0, 300, kW, 60, Rgb(96, 150, 90));
  c.RoundRect(-10, 320, kW + 20, 60, 14, Rgb(62, 120, 66));
  c.VerticalGradient(0, 372, kW, 228, Rgb(134, 196, 96), Rgb(96, 164, 70));
  // The gravel path running in from the front to the arch.
  c.Polygon({360, 376, 440, 376, 560, 600, 240, 600}, Rgb(226, 206, 164));
  c.Polygon({372, 376, 428, 376, 520, 600, 280, 600}, Rgb(236, 220, 184));
  // The arch, white, with roses climbing it.
  for (int i = 0; i <= 30; ++i) {
    const double a = kPi * i / 30.0;
    c.Disc(400 + 84 * std::cos(a), 290 - 70 * std::sin(a), 7, Rgb(246, 246, 240));
  }
  c.FillRect(310, 290, 12, 96, Rgb(246, 246, 240));
  c.FillRect(478, 290, 12, 96, Rgb(246, 246, 240));
  for (int i = 0; i < 22; ++i) {
    const double a = kPi * (i + 0.5) / 22.0;
    c.Disc(400 + 84 * std::cos(a) + d.Range(-6, 6), 290 - 70 * std::sin(a) + d.Range(-6, 6), 6, Rgb(70, 140, 70));
    if (i % 2)
      c.Disc(400 + 84 * std::cos(a), 290 - 70 * std::sin(a), 4.5, Rgb(226, 70, 100));
  }
  // Flower beds along both sides of the path.
  const Argb petals[4] = {Rgb(236, 90, 130), Rgb(250, 200, 60), Rgb(160, 110, 226), Rgb(250, 250, 250)};
  for (int k = 0; k < 40; ++k) {
    const bool left = k % 2 == 0;
    const double y = 420 + d.Range(0, 170), x = left ? d.Range(20, 300 - (y - 420) * 0.4) : d.Range(500 + (y - 420) * 0.4, 780);
    c.Line(x, y, x, y + 14, 2, Rgb(60, 120, 50));
    for (int p = 0; p < 5; ++p)
      c.Disc(x + 5 * std::cos(p * 2 * kPi / 5), y + 5 * std::sin(p * 2 * kPi / 5), 3.6, petals[k % 4]);
    c.Disc(x, y, 2.4, Rgb(250, 220, 90));
  }
  // A stone birdbath and a watering can.
  c.FillRect(660, 390, 16, 60, Rgb(186, 182, 172));
  c.Ellipse(668, 386, 34, 8, Rgb(200, 196, 186));
  c.Ellipse(668, 450, 24, 6, Rgb(170, 166, 156));
  c.RoundRect(100, 380, 50, 40, 8, Rgb(90, 140, 170));
  c.Line(146, 392, 176, 372, 5, Rgb(90, 140, 170));
  c.Ring(110, 384, 14, 3, Rgb(70, 116, 146));
  // Butterflies.
  const double butterflies[][2] = {{230, 240}, {580, 260}};
  for (const auto& b : butterflies) {
    c.Ellipse(b[0] - 6, b[1], 6, 8, Rgb(250, 150, 60));
    c.Ellipse(b[0] + 6, b[1], 6, 8, Rgb(250, 150, 60));
    c.Line(b[0], b[1] - 6, b[0], b[1] + 6, 2, Rgb(60, 40, 30));
  }
  return c;
}

// The Kitchen: a tiled wall with a window and shelves, the worktop and cupboards.
Canvas Kitchen() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 440, Rgb(250, 242, 222), Rgb(240, 228, 204));
  // Tiles behind the worktop.
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 20; ++k)
      c.FillRect(k * 40 + 1, 280 + row * 40 + 1, 38, 38, (row + k) % 2 ? Rgb(232, 240, 246) : Rgb(200, 220, 236));
  // The window on the left, its sky and its curtains.
  c.FillRect(60, 90, 190, 170, Rgb(150, 100, 60));
  c.VerticalGradient(70, 100, 170, 150, Rgb(150, 200, 240), Rgb(220, 238, 246));
  c.Ellipse(150, 250, 90, 22, Rgb(110, 170, 90));
  c.FillRect(152, 100, 6, 150, Rgb(150, 100, 60));
  c.FillRect(70, 172, 170, 6, Rgb(150, 100, 60));
  c.Polygon({36, 84, 80, 84, 58, 270, 36, 270}, Rgb(220, 90, 80));
  c.Polygon({274, 84, 230, 84, 252, 270, 274, 270}, Rgb(220, 90, 80));
  c.FillRect(40, 80, 230, 8, Rgb(120, 80, 50));
  // Shelves on the right with jars and a plate.
  const Argb jars[5] = {Rgb(230, 170, 60), Rgb(200, 90, 60), Rgb(120, 170, 90), Rgb(150, 120, 190), Rgb(240, 230, 200)};
  for (int shelf = 0; shelf < 2; ++shelf) {
    const double y = 170 + shelf * 80;
    c.FillRect(540, int(y), 230, 8, Rgb(140, 94, 54));
    for (int k = 0; k < 5; ++k) {
      const double x = 560 + k * 44, h = 30 + (k * 7 + shelf * 11) % 20;
      c.RoundRect(x, y - h, 30, h, 6, jars[(k + shelf) % 5]);
      c.FillRect(int(x + 4), int(y - h - 6), 22, 8, Rgb(150, 110, 70));
    }
  }
  // The worktop with a kettle and a bowl of fruit, the cupboards below.
  c.FillRect(0, 440, kW, 18, Rgb(176, 124, 74));
  c.FillRect(0, 458, kW, 142, Rgb(214, 190, 150));
  for (int k = 0; k < 5; ++k) {
    c.RoundRect(k * 160 + 12, 472, 136, 116, 6, Rgb(226, 204, 166));
    c.Disc(k * 160 + (k % 2 ? 132 : 28), 530, 5, Rgb(150, 110, 60));
  }
  c.Ellipse(640, 410, 48, 30, Rgb(200, 60, 50));
  c.FillRect(600, 420, 80, 20, Rgb(200, 60, 50));
  c.Line(684, 420, 708, 398, 6, Rgb(180, 50, 40));
  c.Ellipse(640, 378, 20, 8, Rgb(60, 50, 50));
  c.Ellipse(200, 428, 70, 14, Rgb(240, 240, 236));
  c.Disc(170, 414, 14, Rgb(230, 60, 50));
  c.Disc(200, 408, 15, Rgb(250, 190, 50));
  c.Disc(232, 414, 14, Rgb(120, 180, 60));
  c.FillRect(130, 426, 140, 14, Rgb(240, 240, 236));
  // A striped towel hanging from the worktop.
  c.FillRect(370, 458, 60, 90, Rgb(250, 250, 245));
  for (int k = 0; k < 4; ++k)
    c.FillRect(370, 468 + k * 20, 60, 6, Rgb(90, 130, 200));
  return c;
}

// Sails and Wings: boats on the sea, a balloon, a kite and a little aeroplane.
Canvas SailsAndWings() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 360, Rgb(130, 190, 238), Rgb(228, 242, 250));
  Cloud(c, 220, 120, 1.1, Rgb(255, 255, 255, 200));
  Cloud(c, 560, 90, 0.9, Rgb(255, 255, 255, 180));
  Sea(c, 360, Rgb(70, 150, 200), Rgb(28, 96, 150), {83, 47, 12, 220}, Rgb(200, 230, 246, 120));
  c.Ellipse(120, 362, 110, 10, Rgb(110, 140, 120));
  Sailboat(c, 300, 420, 1.0, Rgb(240, 240, 235), Rgb(250, 250, 245));
  Sailboat(c, 520, 392, 0.6, Rgb(60, 90, 150), Rgb(250, 220, 120));
  Sailboat(c, 660, 500, 1.5, Rgb(200, 60, 50), Rgb(246, 240, 226));
  // The balloon, striped, with its basket.
  const Argb stripes[3] = {Rgb(230, 80, 60), Rgb(250, 200, 60), Rgb(70, 140, 210)};
  c.Disc(660, 190, 46, stripes[0]);
  for (int k = 0; k < 3; ++k)
    c.Ellipse(660, 190, 46 - k * 15, 46, stripes[k]);
  c.Polygon({622, 216, 698, 216, 674, 252, 646, 252}, stripes[2]);
  c.Line(648, 252, 652, 272, 1.5, Rgb(90, 60, 40));
  c.Line(672, 252, 668, 272, 1.5, Rgb(90, 60, 40));
  c.RoundRect(648, 270, 24, 16, 3, Rgb(150, 100, 50));
  // A kite on its string, and a small red aeroplane.
  c.Polygon({110, 190, 140, 220, 110, 270, 80, 220}, Rgb(240, 90, 120));
  c.Line(110, 190, 110, 270, 1.5, Rgb(120, 40, 60));
  c.Line(80, 220, 140, 220, 1.5, Rgb(120, 40, 60));
  for (int k = 0; k < 8; ++k)
    c.Line(110 + 6 * std::sin(k * 1.1), 270 + k * 12, 110 + 6 * std::sin((k + 1) * 1.1), 282 + k * 12, 1.5,
           Rgb(120, 40, 60));
  c.Line(110, 270, 170, 360, 1, Rgb(90, 80, 80));
  c.Ellipse(430, 230, 34, 8, Rgb(210, 60, 50));
  c.Polygon({420, 200, 440, 200, 444, 260, 416, 260}, Rgb(180, 50, 40));
  c.Polygon({396, 218, 404, 218, 406, 242, 394, 242}, Rgb(180, 50, 40));
  c.Disc(466, 230, 4, Rgb(90, 80, 80));
  Gull(c, 300, 300, 1.2, Rgb(70, 80, 90));
  Gull(c, 760, 330, 1.0, Rgb(70, 80, 90));
  return c;
}

// The Music Room: striped paper, curtains at the sides, a piano and a gramophone.
Canvas MusicRoom() {
  Canvas c(kW, kH);
  c.VerticalGradient(0, 0, kW, 440, Rgb(246, 230, 216), Rgb(234, 214, 198));
  for (int x = 20; x < kW; x += 40)
    c.FillRect(x, 0, 14, 440, Rgb(220, 180, 170, 60));
  // A staff of music running along the wall, its notes.
  for (int k = 0; k < 5; ++k)
    c.Line(100, 196 + k * 8, 700, 196 + k * 8, 1.2, Rgb(190, 150, 140));
  Dice d(31);
  for (int k = 0; k < 12; ++k) {
    const double x = 130 + k * 48, y = 196 + double(int(d.Range(0, 9))) * 4;
    c.Ellipse(x, y, 6, 4.5, Rgb(140, 96, 90));
    c.Line(x + 5, y, x + 5, y - 26, 1.5, Rgb(140, 96, 90));
  }
  // Curtains at both sides.
  for (int side = 0; side < 2; ++side) {
    const double x0 = side ? 710 : 0, x1 = side ? 800 : 90;
    c.FillRect(int(x0), 0, int(x1 - x0), 440, Rgb(150, 40, 56));
    for (int k = 0; k < 4; ++k)
      c.FillRect(int(x0) + 8 + k * 22, 0, 6, 440, Rgb(120, 28, 44));
    c.FillRect(int(x0), 300, int(x1 - x0), 12, Rgb(220, 170, 70));
  }
  // The floor of boards.
  c.FillRect(0, 440, kW, 160, Rgb(170, 116, 70));
  for (int k = 0; k < 6; ++k)
    c.FillRect(0, 452 + k * 26, kW, 2, Rgb(140, 92, 54));
  // The piano on the left: its case, keys, lid and legs.
  c.RoundRect(110, 340, 250, 100, 10, Rgb(40, 28, 30));
  c.Polygon({110, 340, 180, 260, 360, 330, 360, 340}, Rgb(56, 40, 42));
  c.FillRect(120, 400, 230, 18, Rgb(250, 248, 240));
  for (int k = 0; k < 23; ++k)
    c.FillRect(121 + k * 10, 400, 1, 18, Rgb(120, 110, 100));
  for (int k = 0; k < 22; ++k)
    if (k % 7 != 2 && k % 7 != 6)
      c.FillRect(127 + k * 10, 400, 5, 10, Rgb(30, 24, 26));
  for (double x : {126.0, 340.0})
    c.FillRect(int(x), 440, 10, 70, Rgb(40, 28, 30));
  // A gramophone on a little table on the right.
  c.FillRect(560, 420, 120, 10, Rgb(120, 80, 50));
  c.FillRect(570, 430, 10, 80, Rgb(120, 80, 50));
  c.FillRect(660, 430, 10, 80, Rgb(120, 80, 50));
  c.RoundRect(580, 380, 80, 40, 4, Rgb(110, 70, 40));
  c.Line(620, 380, 640, 320, 5, Rgb(200, 160, 60));
  c.Polygon({640, 320, 690, 250, 700, 300}, Rgb(226, 184, 70));
  c.Disc(694, 276, 14, Rgb(250, 220, 120));
  return c;
}

// Big Beasts: the savanna, acacias, elephants and a giraffe under a warm sky.
Canvas Savanna() {
  Canvas c(kW, kH, Rgb(222, 190, 110));
  c.VerticalGradient(0, 0, kW, 360, Rgb(150, 198, 232), Rgb(250, 226, 176));
  Cloud(c, 620, 120, 1.0, Rgb(255, 255, 255, 170));
  // The far mountain with its snow, the plain.
  c.Polygon({480, 360, 610, 240, 650, 232, 700, 250, 800, 330, 800, 360}, Rgb(170, 178, 200));
  c.Polygon({610, 240, 650, 232, 700, 250, 680, 262, 650, 252, 624, 262}, Rgb(246, 248, 252));
  Ridge(c, 356, {{6, 120, 0.4}}, Rgb(222, 190, 110));
  Ridge(c, 420, {{10, 160, 1.2}, {4, 40, 0.3}}, Rgb(210, 172, 90));
  Ridge(c, 520, {{12, 140, 2.2}}, Rgb(196, 154, 76));
  Dice d(41);
  for (int k = 0; k < 80; ++k) {
    const double x = d.Range(0, kW), y = d.Range(430, 595);
    c.Line(x, y, x - 3, y - 10, 1.5, Rgb(160, 120, 56));
    c.Line(x, y, x + 4, y - 9, 1.5, Rgb(170, 130, 60));
  }
  // Acacias with their flat crowns.
  auto acacia = [&](double x, double ground, double s) {
    c.Line(x, ground, x - 4 * s, ground - 60 * s, 6 * s, Rgb(90, 64, 40));
    c.Line(x - 4 * s, ground - 60 * s, x - 34 * s, ground - 84 * s, 4 * s, Rgb(90, 64, 40));
    c.Line(x - 4 * s, ground - 60 * s, x + 30 * s, ground - 86 * s, 4 * s, Rgb(90, 64, 40));
    c.Ellipse(x - 2 * s, ground - 92 * s, 70 * s, 14 * s, Rgb(80, 120, 60));
    c.Ellipse(x - 10 * s, ground - 100 * s, 46 * s, 10 * s, Rgb(96, 138, 70));
  };
  acacia(110, 400, 1.3);
  acacia(720, 430, 1.0);
  acacia(440, 360, 0.6);
  // Elephants, a big one and a calf.
  auto elephant = [&](double x, double ground, double s) {
    const Argb grey = Rgb(120, 116, 120), dark = Rgb(96, 92, 98);
    for (double lx : {-26.0, -12.0, 14.0, 26.0})
      c.FillRect(int(x + lx * s - 5 * s), int(ground - 30 * s), int(10 * s), int(30 * s), lx < 0 ? dark : grey);
    c.Ellipse(x, ground - 44 * s, 38 * s, 24 * s, grey);
    c.Disc(x + 40 * s, ground - 52 * s, 16 * s, grey);
    c.Ellipse(x + 30 * s, ground - 50 * s, 12 * s, 18 * s, dark);
    c.Line(x + 52 * s, ground - 48 * s, x + 58 * s, ground - 20 * s, 7 * s, grey);
    c.Line(x + 58 * s, ground - 20 * s, x + 64 * s, ground - 14 * s, 6 * s, grey);
    c.Line(x + 50 * s, ground - 40 * s, x + 60 * s, ground - 38 * s, 2.5 * s, Rgb(246, 240, 226));
    c.Line(x - 38 * s, ground - 48 * s, x - 44 * s, ground - 30 * s, 2 * s, dark);
  };
  elephant(560, 500, 1.3);
  elephant(430, 516, 0.7);
  // A giraffe by the tree.
  {
    const double x = 220, ground = 470;
    const Argb coat = Rgb(226, 170, 80), spot = Rgb(160, 100, 50);
    for (double lx : {-20.0, -12.0, 12.0, 20.0})
      c.Line(x + lx, ground - 46, x + lx, ground, 4, coat);
    c.Ellipse(x, ground - 56, 30, 16, coat);
    c.Line(x + 22, ground - 62, x + 40, ground - 140, 9, coat);
    c.Ellipse(x + 46, ground - 144, 12, 6, coat);
    c.Line(x + 40, ground - 150, x + 38, ground - 160, 2, spot);
    c.Line(x + 46, ground - 150, x + 46, ground - 160, 2, spot);
    Dice spots(43);
    for (int k = 0; k < 10; ++k)
      c.Disc(x + spots.Range(-24, 24), ground - 56 + spots.Range(-10, 10), 3.5, spot);
    for (int k = 0; k < 5; ++k)
      c.Disc(x + 26 + k * 3.2, ground - 74 - k * 14, 2.8, spot);
  }
  // Birds far off.
  Gull(c, 300, 200, 1.0, Rgb(90, 70, 60));
  Gull(c, 330, 186, 0.8, Rgb(90, 70, 60));
  return c;
}

// The map's little picture of each land, centred on its place.
void Landmark(Canvas& c, size_t land, double x, double y) {
  switch (land) {
  case 0: // oasis: a pool and two palms
    c.Ellipse(x, y + 14, 34, 10, Rgb(46, 140, 160));
    Palm(c, x - 22, y + 14, 44, -8, Rgb(136, 94, 52), Rgb(62, 138, 60));
    Palm(c, x + 24, y + 14, 36, 8, Rgb(136, 94, 52), Rgb(62, 138, 60));
    break;
  case 1: // canyon: red mesas and a river
    c.Polygon({x - 46, y + 20, x - 38, y - 16, x - 8, y - 18, x, y + 20}, Rgb(176, 78, 46));
    c.Polygon({x + 6, y + 20, x + 12, y - 4, x + 40, y - 6, x + 48, y + 20}, Rgb(196, 96, 60));
    c.Line(x - 4, y + 20, x + 4, y + 32, 4, Rgb(40, 132, 112));
    break;
  case 2: // harbour: a lighthouse and a sail
    c.Polygon({x - 30, y + 22, x - 26, y - 26, x - 16, y - 26, x - 12, y + 22}, Rgb(246, 246, 240));
    c.FillRect(int(x - 27), int(y - 8), 14, 7, Rgb(200, 50, 44));
    c.Polygon({x - 30, y - 26, x - 21, y - 36, x - 12, y - 26}, Rgb(170, 40, 36));
    Sailboat(c, x + 26, y + 24, 0.55, Rgb(180, 60, 50), Rgb(250, 246, 230));
    break;
  case 3: // dunes: a pyramid and an obelisk
    c.Polygon({x - 44, y + 20, x - 12, y - 18, x + 20, y + 20}, Rgb(200, 160, 100));
    c.Polygon({x - 12, y - 18, x + 20, y + 20, x + 2, y + 20}, Rgb(170, 130, 80));
    c.Polygon({x + 28, y + 20, x + 31, y - 30, x + 34, y - 36, x + 37, y - 30, x + 40, y + 20}, Rgb(150, 120, 90));
    break;
  case 4: // jungle: a knot of tree crowns and a waterfall
    c.FillRect(int(x + 14), int(y - 22), 8, 40, Rgb(220, 242, 246));
    for (int k = 0; k < 6; ++k)
      c.Disc(x - 30 + k * 12, y + (k % 2 ? -6 : 8), 14, k % 2 ? Rgb(44, 104, 58) : Rgb(70, 130, 80));
    break;
  case 5: // peaks: snowy mountains
    c.Polygon({x - 48, y + 22, x - 14, y - 30, x + 20, y + 22}, Rgb(110, 124, 156));
    c.Polygon({x - 14, y - 30, x - 4, y - 14, x - 14, y - 18, x - 24, y - 14}, Rgb(246, 250, 255));
    c.Polygon({x - 4, y + 22, x + 22, y - 14, x + 48, y + 22}, Rgb(140, 156, 188));
    c.Polygon({x + 22, y - 14, x + 30, y - 3, x + 22, y - 6, x + 14, y - 3}, Rgb(246, 250, 255));
    break;
  case 6: // islands: sandy isles with palms
    c.Ellipse(x - 20, y + 14, 26, 8, Rgb(250, 232, 180));
    c.Ellipse(x + 28, y + 20, 18, 6, Rgb(250, 232, 180));
    Palm(c, x - 20, y + 12, 34, 10, Rgb(140, 100, 60), Rgb(50, 140, 70));
    Palm(c, x + 28, y + 18, 24, -6, Rgb(140, 100, 60), Rgb(50, 140, 70));
    break;
  default: // volcano: a smoking cone
    c.Polygon({x - 44, y + 22, x - 10, y - 24, x + 10, y - 24, x + 44, y + 22}, Rgb(70, 44, 44));
    c.Ellipse(x, y - 24, 11, 4, Rgb(255, 160, 50));
    c.Line(x - 4, y - 22, x - 16, y + 10, 3, Rgb(250, 110, 40));
    for (int k = 0; k < 3; ++k)
      c.Disc(x + 4 + k * 6, y - 34 - k * 10, 6 + k * 2, Rgb(120, 110, 110, 170));
    break;
  }
}

} // namespace

bool CheckLandPlaces(const PuzzleBook& book, std::vector<std::string>& errors) {
  bool ok = true;
  if (book.modes.empty())
    return ok;
  for (const SetSource& set : book.modes[0]) {
    const size_t land = LandOfBackdrop(set.backdrop);
    if (land == kLandCount)
      continue;
    const LandPlace& place = kLandPlaces[land];
    if (set.x != place.x || set.y != place.y) {
      errors.push_back("set " + set.name + " stands at " + std::to_string(set.x) + " " + std::to_string(set.y) +
                       " on the map, but " + set.backdrop + " is drawn at " + std::to_string(place.x) + " " +
                       std::to_string(place.y));
      ok = false;
    }
  }
  return ok;
}

std::string SetBackdropScriptsXml(const PuzzleBook& book) {
  auto script = [](const std::string& name, const std::string& image) {
    return "  <animation name=\"" + XmlEscape(name) + "_backdrop\">\n    <add id=\"backdrop\" image=\"" +
           XmlEscape(image) + "\" x=\"0\" y=\"0\" />\n    <bring-to-back id=\"backdrop\" />\n  </animation>\n";
  };
  std::string out;
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode)
      out += script(set.name, set.backdrop);
  return out;
}

Canvas LandBackdrop(size_t land) {
  switch (land) {
  case 0: return Oasis();
  case 1: return Canyon();
  case 2: return Harbour();
  case 3: return Dunes();
  case 4: return Jungle();
  case 5: return Peaks();
  case 6: return Islands();
  default: return Volcano();
  }
}

Canvas ExtraBackdrop(size_t extra) {
  switch (extra) {
  case 0: return StarChart();
  case 1: return Garden();
  case 2: return Kitchen();
  case 3: return SailsAndWings();
  case 4: return MusicRoom();
  default: return Savanna();
  }
}

bool IsOpaque(const Canvas& c) {
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if ((c.Get(x, y) >> 24) != 255)
        return false;
  return true;
}

Canvas JourneyMap() {
  Canvas c(kW, kH);
  // The sea, with its ripples.
  c.VerticalGradient(0, 0, kW, kH, Rgb(96, 156, 196), Rgb(60, 118, 168));
  for (int k = 0; k < 70; ++k) {
    const double x = (k * 173) % 800, y = (k * 71) % 600;
    c.Line(x, y, x + 8, y - 3, 1.5, Rgb(200, 230, 246, 110));
    c.Line(x + 8, y - 3, x + 16, y, 1.5, Rgb(200, 230, 246, 110));
  }
  // The main land: a coast of our own, its shore a shade darker.
  const std::vector<double> coast = {40,  140, 110, 70,  230, 60,  340, 90,  430, 60,  540, 70,  630, 90,
                                     640, 180, 610, 240, 630, 300, 600, 380, 620, 450, 560, 480, 460, 470,
                                     380, 480, 300, 470, 220, 440, 150, 450, 80,  410, 50,  340, 30,  260};
  std::vector<double> shore;
  for (size_t i = 0; i < coast.size(); i += 2) {
    const double cx = 330, cy = 270;
    shore.push_back(cx + (coast[i] - cx) * 1.035);
    shore.push_back(cy + (coast[i + 1] - cy) * 1.045);
  }
  c.Polygon(shore, Rgb(214, 196, 140));
  c.Polygon(coast, Rgb(232, 214, 164));
  // The regions tinted each in its land's colour, under the landmarks.
  const Argb tints[kLandCount] = {Rgb(240, 206, 130, 150), Rgb(206, 120, 84, 120), Rgb(150, 176, 120, 120),
                                  Rgb(232, 196, 120, 150), Rgb(90, 160, 90, 130),  Rgb(236, 242, 250, 200),
                                  Rgb(250, 232, 180, 0),   Rgb(110, 70, 60, 0)};
  for (size_t i = 0; i < kLandCount; ++i)
    c.Ellipse(kLandPlaces[i].x, kLandPlaces[i].y, 70, 52, tints[i]);
  // Islands out in the sea: the isles and the fire mountain's own.
  c.Ellipse(690, 448, 66, 32, Rgb(232, 214, 164));
  c.Ellipse(752, 392, 22, 12, Rgb(232, 214, 164));
  c.Ellipse(712, 240, 58, 40, Rgb(150, 120, 104));
  c.Ellipse(712, 240, 50, 34, Rgb(120, 90, 80));
  // The route of every flight, a dotted line from each land to the next.
  for (size_t i = 0; i + 1 < kLandCount; ++i) {
    const double x0 = kLandPlaces[i].x, y0 = kLandPlaces[i].y, x1 = kLandPlaces[i + 1].x, y1 = kLandPlaces[i + 1].y;
    const double len = std::hypot(x1 - x0, y1 - y0);
    for (double s = 24; s < len - 24; s += 11)
      c.Disc(x0 + (x1 - x0) * s / len, y0 + (y1 - y0) * s / len, 2.6, Rgb(150, 56, 40, 220));
  }
  for (size_t i = 0; i < kLandCount; ++i)
    Landmark(c, i, kLandPlaces[i].x, kLandPlaces[i].y - 30);
  // A compass rose in the open sea, and a frame round it all.
  const double rx = 70, ry = 530;
  c.Ring(rx, ry, 30, 2, Rgb(240, 230, 200));
  c.Polygon({rx, ry - 42, rx + 7, ry, rx, ry + 42, rx - 7, ry}, Rgb(240, 230, 200));
  c.Polygon({rx - 42, ry, rx, ry - 7, rx + 42, ry, rx, ry + 7}, Rgb(220, 206, 170));
  c.Polygon({rx, ry - 42, rx + 7, ry, rx - 7, ry}, Rgb(190, 60, 40));
  for (int edge = 0; edge < 8; ++edge) {
    const Argb wood = edge % 2 ? Rgb(122, 78, 40) : Rgb(96, 60, 30);
    c.FillRect(0, edge, kW, 1, wood);
    c.FillRect(0, kH - 1 - edge, kW, 1, wood);
    c.FillRect(edge, 0, 1, kH, wood);
    c.FillRect(kW - 1 - edge, 0, 1, kH, wood);
  }
  return c;
}

} // namespace ContentGen
