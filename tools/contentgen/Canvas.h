#pragma once
// A plain ARGB picture (0xAARRGGBB) with the few shapes the game's art is made of,
// all anti-aliased by coverage, and saved as PNG through the image library.

#include <cstdint>
#include <string>
#include <vector>

namespace ContentGen {

using Argb = uint32_t;

constexpr Argb Rgb(int r, int g, int b, int a = 255) {
  return (Argb(a & 255) << 24) | (Argb(r & 255) << 16) | (Argb(g & 255) << 8) | Argb(b & 255);
}
Argb WithAlpha(Argb c, int a);
// Channel by channel: a + (b - a) * t, t from 0 to 1.
Argb Mix(Argb a, Argb b, double t);
// Scales the colour channels (not alpha) by f, clamped.
Argb Shade(Argb c, double f);

class Canvas {
public:
  Canvas() = default;
  Canvas(int width, int height, Argb fill = 0);

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  Argb Get(int x, int y) const;
  void Set(int x, int y, Argb c);
  // Source-over with the colour's alpha times coverage (0 to 1).
  void Blend(int x, int y, Argb c, double coverage = 1.0);

  void Fill(Argb c);
  void FillRect(int x, int y, int w, int h, Argb c);
  void VerticalGradient(int x, int y, int w, int h, Argb top, Argb bottom);
  void RoundRect(double x, double y, double w, double h, double radius, Argb c);
  // A rounded box filled with a vertical gradient, a border of the given width.
  void Panel(double x, double y, double w, double h, double radius, Argb top, Argb bottom,
             Argb border, double borderWidth);
  void Disc(double cx, double cy, double r, Argb c);
  void Ring(double cx, double cy, double r, double width, Argb c);
  // A disc lit from the top left: a sphere.
  void Ball(double cx, double cy, double r, Argb c);
  void Ellipse(double cx, double cy, double rx, double ry, Argb c);
  void Line(double x0, double y0, double x1, double y1, double width, Argb c);
  void Polygon(const std::vector<double>& xy, Argb c);
  // Seeded speckle: each pixel's colour scaled by 1 +- amount.
  void Noise(uint32_t seed, double amount, int x = 0, int y = 0, int w = -1, int h = -1);

  bool Save(const std::string& path) const;

private:
  template <typename Coverage> void Shape(double x0, double y0, double x1, double y1, Argb c,
                                          Coverage coverage);
  int mWidth = 0;
  int mHeight = 0;
  std::vector<Argb> mPixels;
};

} // namespace ContentGen
