/*
 * Rasterises shapes into a row-by-row array of ARGB pixels whose colours are not premultiplied by
 * alpha. Most curved shapes pass an inside test to Shape, which turns sample hits into coverage;
 * Polygon works out its own coverage from scanlines. Both end in Blend, which clips to the canvas
 * and mixes with what is already there, so the order of drawing matters. Set, Fill and Noise
 * change pixels directly instead.
 */
#include "tools/contentgen/Canvas.h"

#include <algorithm>
#include <cmath>

#include "graphics/ImageLib.h"

namespace ContentGen {

namespace {

int Channel(Argb c, int shift) { return int((c >> shift) & 255); }

// 4 x 4 samples per pixel.
constexpr int kSamples = 4;

} // namespace

Argb WithAlpha(Argb c, int a) { return (c & 0xFFFFFF) | (Argb(std::clamp(a, 0, 255)) << 24); }

Argb Mix(Argb a, Argb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  Argb out = 0;
  // All four channels are mixed, alpha included, so fading to a transparent colour also pulls the
  // result towards that colour's RGB.
  for (int shift = 0; shift < 32; shift += 8) {
    double v = Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * t;
    out |= Argb(std::clamp(int(std::lround(v)), 0, 255)) << shift;
  }
  return out;
}

Argb Shade(Argb c, double f) {
  auto s = [&](int shift) { return std::clamp(int(std::lround(Channel(c, shift) * f)), 0, 255); };
  return Rgb(s(16), s(8), s(0), Channel(c, 24));
}

Canvas::Canvas(int width, int height, Argb fill)
    : mWidth(width), mHeight(height), mPixels(size_t(width) * size_t(height), fill) {}

Argb Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    return 0;
  return mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
}

void Canvas::Set(int x, int y, Argb c) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    return;
  mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = c;
}

void Canvas::Blend(int x, int y, Argb c, double coverage) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || coverage <= 0)
    return;
  Argb& d = mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
  double sa = Channel(c, 24) / 255.0 * std::min(coverage, 1.0);
  double da = Channel(d, 24) / 255.0;
  // Dividing by the combined alpha keeps colours unpremultiplied. Opaque white at coverage 0.5
  // over opaque black gives 128 grey; over an empty pixel it stays pure white with alpha 128, so
  // edges on transparent pictures do not darken.
  double oa = sa + da * (1 - sa);
  if (oa <= 0) {
    d = 0;
    return;
  }
  auto ch = [&](int shift) {
    double v = (Channel(c, shift) * sa + Channel(d, shift) * da * (1 - sa)) / oa;
    return std::clamp(int(std::lround(v)), 0, 255);
  };
  d = Rgb(ch(16), ch(8), ch(0), std::clamp(int(std::lround(oa * 255)), 0, 255));
}

void Canvas::Fill(Argb c) { std::fill(mPixels.begin(), mPixels.end(), c); }

void Canvas::FillRect(int x, int y, int w, int h, Argb c) {
  for (int j = std::max(0, y); j < std::min(mHeight, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(mWidth, x + w); ++i)
      Blend(i, j, c);
}

void Canvas::VerticalGradient(int x, int y, int w, int h, Argb top, Argb bottom) {
  // An ordered dither keeps wide gradients free of bands.
  static const int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  for (int j = 0; j < h; ++j) {
    const double t = h > 1 ? double(j) / (h - 1) : 0.0;
    for (int i = 0; i < w; ++i) {
      // The offset lies between -0.47 and +0.47, under half a step, so equal top and bottom
      // colours stay flat. Indexing by canvas position rather than by j and i keeps the pattern
      // continuous across neighbouring gradients.
      const double d = (kBayer[((y + j) & 3) * 4 + ((x + i) & 3)] + 0.5) / 16.0 - 0.5;
      auto ch = [&](int shift) {
        double v = Channel(top, shift) + (Channel(bottom, shift) - Channel(top, shift)) * t + d;
        return std::clamp(int(std::lround(v)), 0, 255);
      };
      Blend(x + i, y + j, Rgb(ch(16), ch(8), ch(0), ch(24)));
    }
  }
}

// Tests 16 points in each pixel of the bounding box, widened by one pixel and cut to the canvas. A
// vertical edge through the middle of a pixel catches two of four sample columns, so 8 / 16 gives
// coverage 0.5. Each pixel is blended once per shape, so a translucent colour does not build up
// within it.
template <typename Coverage>
void Canvas::Shape(double x0, double y0, double x1, double y1, Argb c, Coverage inside) {
  int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
  int ix1 = std::min(mWidth, int(std::ceil(x1)) + 1), iy1 = std::min(mHeight, int(std::ceil(y1)) + 1);
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
      if (hits)
        Blend(x, y, c, double(hits) / (kSamples * kSamples));
    }
}

void Canvas::RoundRect(double x, double y, double w, double h, double r, Argb c) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  Shape(x, y, x + w, y + h, c, [&](double px, double py) {
    if (px < x || py < y || px > x + w || py > y + h)
      return false;
    // The nearest point of the box shrunk by r: along the straight sides only one axis differs, at
    // the corners both do, which gives the arcs. With r = 0 the distance is 0 and the square box
    // still fills.
    double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
  });
}

void Canvas::Panel(double x, double y, double w, double h, double r, Argb top, Argb bottom,
                   Argb border, double bw) {
  if (bw > 0)
    RoundRect(x, y, w, h, r, border);
  double ix = x + bw, iy = y + bw, iw = w - 2 * bw, ih = h - 2 * bw, ir = std::max(0.0, r - bw);
  // A white mask whose alpha is the coverage of the inner box, so each row can take its own
  // gradient colour and keep smooth edges. The border was drawn as a full box underneath, so a
  // translucent fill lets its colour show through. The border must not exceed half the smaller
  // side.
  Canvas inner(mWidth, mHeight);
  inner.RoundRect(ix, iy, iw, ih, ir, 0xFFFFFFFF);
  for (int j = std::max(0, int(iy)); j < std::min(mHeight, int(std::ceil(iy + ih)) + 1); ++j) {
    Argb c = Mix(top, bottom, ih > 1 ? (j - iy) / ih : 0.0);
    for (int i = std::max(0, int(ix)); i < std::min(mWidth, int(std::ceil(ix + iw)) + 1); ++i)
      if (int a = Channel(inner.Get(i, j), 24))
        Blend(i, j, c, a / 255.0);
  }
}

void Canvas::Disc(double cx, double cy, double r, Argb c) { Ellipse(cx, cy, r, r, c); }

void Canvas::Ellipse(double cx, double cy, double rx, double ry, Argb c) {
  if (rx <= 0 || ry <= 0)
    return;
  Shape(cx - rx, cy - ry, cx + rx, cy + ry, c, [&](double px, double py) {
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  });
}

void Canvas::Ring(double cx, double cy, double r, double width, Argb c) {
  // The width is measured inwards from r; a width of r or more fills the whole disc.
  double r0 = std::max(0.0, r - width);
  Shape(cx - r, cy - r, cx + r, cy + r, c, [&](double px, double py) {
    double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
    return d <= r * r && d >= r0 * r0;
  });
}

void Canvas::Ball(double cx, double cy, double r, Argb c) {
  Disc(cx, cy, r, Shade(c, 0.6));
  // Six nested discs shrink from 6/7 to 1/7 of the radius, drift up and left, and brighten from
  // 0.72 to 1.32 times the colour. They overlap, so a translucent colour grows denser towards the
  // highlight.
  for (int k = 1; k <= 6; ++k) {
    double f = 1.0 - k / 7.0;
    Disc(cx - r * 0.25 * (k / 6.0), cy - r * 0.3 * (k / 6.0), r * f, Shade(c, 0.6 + 0.12 * k));
  }
  Disc(cx - r * 0.35, cy - r * 0.4, r * 0.18, WithAlpha(0xFFFFFF, 170));
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Argb c) {
  double hw = width / 2, dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  Shape(std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw,
        std::max(y0, y1) + hw, c, [&](double px, double py) {
          // Clamping t to the segment measures distance to the nearest end beyond it, which gives
          // round caps; a line of zero length becomes a dot.
          double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
          double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
          return ex * ex + ey * ey <= hw * hw;
        });
}

void Canvas::Polygon(const std::vector<double>& xy, Argb c) {
  if (xy.size() < 6)
    return;
  // Even-odd scanlines, kSamples per pixel row; each span adds its exact overlap.
  const size_t n = xy.size() / 2;
  double y0 = xy[1], y1 = xy[1];
  for (size_t i = 0; i < n; ++i) {
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  std::vector<double> coverage(static_cast<size_t>(mWidth));
  std::vector<double> crossings;
  for (int y = std::max(0, int(std::floor(y0))); y < std::min(mHeight, int(std::ceil(y1)) + 1); ++y) {
    std::fill(coverage.begin(), coverage.end(), 0.0);
    bool any = false;
    for (int sy = 0; sy < kSamples; ++sy) {
      const double py = y + (sy + 0.5) / kSamples;
      crossings.clear();
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // One side is strict and the other not, so a vertex shared by two edges is not counted
        // twice, and horizontal edges are skipped before the division by yj - yi.
        if ((yi > py) != (yj > py))
          crossings.push_back((xj - xi) * (py - yi) / (yj - yi) + xi);
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Crossings outside the canvas are clamped, not dropped, because dropping one would break
        // the in-out pairs.
        const double a = std::clamp(crossings[k], 0.0, double(mWidth));
        const double b = std::clamp(crossings[k + 1], 0.0, double(mWidth));
        for (int x = int(a); x < mWidth && x < b; ++x) {
          // A span from 2.25 to 4.5 overlaps pixels 2, 3 and 4 by 0.75, 1 and 0.5; each adds a
          // quarter of that per scanline. The row is summed before blending so that its parts
          // count as one layer.
          const double overlap = std::min(b, x + 1.0) - std::max(a, double(x));
          if (overlap > 0) {
            coverage[size_t(x)] += overlap / kSamples;
            any = true;
          }
        }
      }
    }
    if (any)
      for (int x = 0; x < mWidth; ++x)
        if (coverage[size_t(x)] > 0)
          Blend(x, y, c, coverage[size_t(x)]);
  }
}

void Canvas::Noise(uint32_t seed, double amount, int x, int y, int w, int h) {
  if (w < 0)
    w = mWidth;
  if (h < 0)
    h = mHeight;
  uint32_t state = seed * 2654435761u + 1;
  for (int j = std::max(0, y); j < std::min(mHeight, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(mWidth, x + w); ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // One factor for all three colour channels: amount 0.1 takes a value of 200 to between 180
      // and 220. The generator advances only for pixels inside the canvas, so clipping the area
      // changes the pattern.
      double f = 1.0 + amount * ((state & 0xFFFF) / 32767.5 - 1.0);
      Argb& p = mPixels[size_t(j) * size_t(mWidth) + size_t(i)];
      p = Shade(p, f);
    }
}

bool Canvas::Save(const std::string& path) const {
  // The image gets its own copy of the pixels, so the canvas can still be drawn on after saving.
  Lumo::ImageLib::Image image;
  image.mWidth = mWidth;
  image.mHeight = mHeight;
  image.mBits = new uint32_t[mPixels.size()];
  std::copy(mPixels.begin(), mPixels.end(), image.mBits);
  return Lumo::ImageLib::SavePNG(path, &image);
}

} // namespace ContentGen
