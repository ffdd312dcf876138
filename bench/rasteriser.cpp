// The triangle fillers on a sprite drawn as a two-triangle strip, from tiny to
// full screen, axis-aligned and rotated, each against a pixman twin doing the same
// work on the same sprite: OVER of the premultiplied sprite (opaque for the opaque
// variant) onto the same destination format, the same filter, and for the tinted
// variants a solid component-alpha mask holding tint x vertex colour (the corners
// share one colour). Bilinear rows place the sprite a quarter pixel off the pixel
// grid for both, so pixman cannot drop the filter on an identity transform.
// Mpix/s counts the sprite's covered pixels for both; ns/tri is the whole time per
// triangle, which the tiny sprite makes mostly set-up.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SummaryReporter.h"
#include "core/Color.h"
#include "core/Rect.h"
#include "rasteriser/TriangleFiller.h"
#include "rasteriser/TriangleStrip.h"

using namespace Lumo;

namespace {

constexpr int kScreenW = 800, kScreenH = 600;

struct Size {
  const char* name;
  int w, h;
};
const Size kSizes[] = {{"tiny", 8, 8}, {"32", 32, 32}, {"128", 128, 128}, {"screen", 800, 600}};

// A sprite of three bands: transparent, alpha 128 and opaque.
std::vector<uint32_t> MakeSprite(int w, int h) {
  std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = (static_cast<uint32_t>(x * 7) & 0xFF) << 16 |
                              (static_cast<uint32_t>(y * 5) & 0xFF) << 8 | 0x40;
      const int band = (x + y) % 3;
      texels[static_cast<size_t>(y) * w + x] =
          band == 0 ? colour : (band == 1 ? (0x80000000u | colour) : (0xFF000000u | colour));
    }
  return texels;
}

// Off the pixel grid by this much for the bilinear rows.
constexpr double kSubPixel = 0.25;

// The sprite's corners in strip order, centred on the screen (plus offset), rotated.
void Corners(int w, int h, double angle, TriVertex (&quad)[4], uint32_t colour,
             double offset = 0.0) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = kScreenW / 2.0 + offset, cy = kScreenH / 2.0 + offset;
  const double px[4] = {-w / 2.0, w / 2.0, -w / 2.0, w / 2.0};
  const double py[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
  for (int i = 0; i < 4; ++i)
    quad[i] = TriVertex(static_cast<float>(cx + px[i] * c - py[i] * s - 0.5),
                        static_cast<float>(cy + px[i] * s + py[i] * c - 0.5),
                        static_cast<float>(i & 1), static_cast<float>(i >> 1), colour);
}

struct Variant {
  const char* name;
  int format;
  bool bilinear, vertexColors;
  Color color;
  bool opaqueSprite;
};
const Variant kVariants[] = {
    {"nearest_888", 0x888, false, false, Color::White, true},
    {"blend_888", 0x888, false, false, Color::White, false},
    {"blend_565", 0x565, false, false, Color::White, false},
    {"bilinear_888", 0x888, true, false, Color::White, false},
    {"bilinear_565", 0x565, true, false, Color::White, false},
    {"tint_vertexcolor_888", 0x888, false, true, Color(255, 200, 160, 220), false},
    {"tint_vertexcolor_bilinear_888", 0x888, true, true, Color(255, 200, 160, 220), false},
    {"blend_8888", 0x8888, false, false, Color::White, false},
    {"bilinear_8888", 0x8888, true, false, Color::White, false},
};

constexpr uint32_t kVertexColour = 0xF0C0E0FFu;

int CountCovered(int w, int h, double angle, double offset) {
  std::vector<uint32_t> screen(kScreenW * kScreenH, 0);
  std::vector<uint32_t> texels(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  StripTexture texture{texels.data(), w, h, false, false};
  TriVertex quad[4];
  Corners(w, h, angle, quad, 0xFFFFFFFFu, offset);
  DrawTriangleStrip(Rect(0, 0, kScreenW, kScreenH), Color::White, quad, 4, &texture, screen.data(),
                    kScreenW * 4, 0x888, false, false);
  int n = 0;
  for (uint32_t p : screen)
    n += p != 0;
  return n;
}

void SetCounters(benchmark::State& state, int pixels, int triangles) {
  state.counters["Mpix/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns/tri"] = benchmark::Counter(
      triangles * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Fillers(benchmark::State& state, Variant v, Size size, double angle) {
  InitTriangleFillers();
  const int pixelSize = (v.format == 0x565 || v.format == 0x555) ? 2 : 4;
  std::vector<uint8_t> screen(static_cast<size_t>(kScreenW) * kScreenH * pixelSize, 0x60);
  std::vector<uint32_t> texels = MakeSprite(size.w, size.h);
  if (v.opaqueSprite)
    for (uint32_t& t : texels)
      t |= 0xFF000000u;
  StripTexture texture{texels.data(), size.w, size.h, !v.opaqueSprite, !v.opaqueSprite};
  TriVertex quad[4];
  const double offset = v.bilinear ? kSubPixel : 0.0;
  Corners(size.w, size.h, angle, quad, v.vertexColors ? kVertexColour : 0xFFFFFFFFu, offset);
  const Rect clip(0, 0, kScreenW, kScreenH);
  for (auto _ : state) {
    DrawTriangleStrip(clip, v.color, quad, 4, &texture, screen.data(), kScreenW * pixelSize,
                      v.format, v.bilinear, v.vertexColors);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, CountCovered(size.w, size.h, angle, offset), 2);
}

// The twin of a variant: same destination format, filter, sprite and tint.
void Pixman(benchmark::State& state, Variant v, Size size, double angle) {
  const pixman_format_code_t dstFormat = v.format == 0x565    ? PIXMAN_r5g6b5
                                         : v.format == 0x8888 ? PIXMAN_a8r8g8b8
                                                              : PIXMAN_x8r8g8b8;
  std::vector<uint32_t> texels = MakeSprite(size.w, size.h);
  for (uint32_t& t : texels) {
    const uint32_t a = v.opaqueSprite ? 255 : t >> 24;
    auto ch = [&](int shift) { return ((((t >> shift) & 0xFF) * a + 127) / 255) << shift; };
    t = a << 24 | ch(16) | ch(8) | ch(0);
  }
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h, texels.data(), size.w * 4);
  pixman_image_t* mask = nullptr;
  if (v.vertexColors || v.color != Color::White) {
    // Tint x vertex colour per channel, premultiplied, as a component-alpha mask.
    const uint32_t vc = v.vertexColors ? kVertexColour : 0xFFFFFFFFu;
    const int fa = v.color.mAlpha * int(vc >> 24) / 255;
    auto f = [&](int tint, int shift) {
      return uint16_t((tint * int((vc >> shift) & 0xFF) / 255) * fa / 255 * 257);
    };
    pixman_color_t c{f(v.color.mRed, 16), f(v.color.mGreen, 8), f(v.color.mBlue, 0),
                     uint16_t(fa * 257)};
    mask = pixman_image_create_solid_fill(&c);
    pixman_image_set_component_alpha(mask, 1);
  }
  const int bpp = PIXMAN_FORMAT_BPP(dstFormat) / 8;
  std::vector<uint32_t> screen(static_cast<size_t>(kScreenW) * kScreenH * bpp / 4 + 1, 0x60606060u);
  pixman_image_t* dst =
      pixman_image_create_bits(dstFormat, kScreenW, kScreenH, screen.data(), kScreenW * bpp);
  // Destination to source: back to the sprite's centre, unrotated.
  const double offset = v.bilinear ? kSubPixel : 0.0;
  pixman_f_transform ft;
  pixman_f_transform_init_identity(&ft);
  pixman_f_transform_translate(&ft, nullptr, -kScreenW / 2.0 - offset, -kScreenH / 2.0 - offset);
  pixman_f_transform_rotate(&ft, nullptr, std::cos(-angle), std::sin(-angle));
  pixman_f_transform_translate(&ft, nullptr, size.w / 2.0, size.h / 2.0);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &ft);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, v.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                          nullptr, 0);
  // The sprite's bounding box on the screen.
  TriVertex quad[4];
  Corners(size.w, size.h, angle, quad, 0, offset);
  float x0 = quad[0].x, x1 = quad[0].x, y0 = quad[0].y, y1 = quad[0].y;
  for (const TriVertex& q : quad) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  const int bx = std::max(0, static_cast<int>(std::floor(x0)));
  const int by = std::max(0, static_cast<int>(std::floor(y0)));
  const int bw = std::min(kScreenW, static_cast<int>(std::ceil(x1)) + 1) - bx;
  const int bh = std::min(kScreenH, static_cast<int>(std::ceil(y1)) + 1) - by;
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, bx, by, 0, 0, bx, by, bw, bh);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, CountCovered(size.w, size.h, angle, offset), 2);
  if (mask)
    pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void RegisterAll() {
  const double kRotated = 30.0 * 3.14159265358979323846 / 180.0;
  for (const Size& size : kSizes)
    for (double angle : {0.0, kRotated}) {
      const std::string suffix =
          std::string("/") + size.name + (angle == 0.0 ? "/aligned" : "/rotated");
      for (const Variant& v : kVariants) {
        benchmark::RegisterBenchmark((std::string("fill/") + v.name + suffix).c_str(), Fillers, v,
                                     size, angle);
        benchmark::RegisterBenchmark((std::string("pixman/") + v.name + suffix).c_str(), Pixman, v,
                                     size, angle);
      }
    }
}

void PrintSummary(const LumoBench::SummaryReporter& r) {
  using LumoBench::SummaryReporter;
  for (const char* counter : {"Mpix/s", "ns/tri"}) {
    const bool perTriangle = counter[0] == 'n';
    SummaryReporter::Header(perTriangle ? "ns per triangle (ratio: pixman twin / ours)"
                                        : "Mpixels/s (ratio: ours / pixman twin)",
                            "ours", "pixman");
    for (const Size& size : kSizes)
      for (const char* angle : {"aligned", "rotated"})
        for (const Variant& v : kVariants) {
          const std::string suffix = std::string("/") + size.name + "/" + angle;
          const std::string ours = std::string("fill/") + v.name + suffix;
          const std::string pixman = std::string("pixman/") + v.name + suffix;
          if (!std::isnan(r.Value(ours, counter)) || !std::isnan(r.Value(pixman, counter))) // left out by a filter
            r.Row(std::string(v.name) + suffix, ours, pixman, counter, 1.0, perTriangle);
        }
  }
}

} // namespace

int main(int argc, char** argv) {
  RegisterAll();
  return LumoBench::RunWithSummary(argc, argv, PrintSummary);
}
