// Blits and fills of MemoryImage against pixman on the same work, at sprite size
// (64 x 64 into an 800 x 600 image) and full screen (800 x 600). Each row reports
// Mpixels/s as the "pix/s" counter; memcpy of the same bytes is the bound for copies.
//
// Each pixman twin does the same arithmetic on the same pixels, as far as pixman can:
// - copy: SRC of an opaque image (a row copy for both);
// - over onto alpha: OVER on premultiplied a8r8g8b8 copies of the pixels; pixman's
//   form of the rule needs no division, ours keeps straight alpha and divides;
// - additive: ours adds the source colour scaled by the source alpha, so pixman
//   ADDs the straight colours (x8r8g8b8) through the source's alpha as a mask, onto
//   an x8r8g8b8 destination whose alpha it keeps, as ours does;
// - fills: OVER with a solid colour, premultiplied for pixman.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "SummaryReporter.h"
#include "graphics/MemoryImage.h"

using namespace Lumo;

namespace {

constexpr int kScreenW = 800, kScreenH = 600;

enum class Alpha { Opaque, Sprite };

// Sprite alpha: about 60% opaque, 30% transparent, 10% translucent, in runs.
std::vector<uint32_t> MakePixels(int w, int h, Alpha alpha, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * h);
  uint32_t a = 255;
  for (size_t i = 0; i < px.size(); i++) {
    if (alpha == Alpha::Sprite && i % 8 == 0) {
      uint32_t r = rng() % 10;
      a = r < 6 ? 255 : r < 9 ? 0 : 1 + rng() % 254;
    }
    px[i] = (a << 24) | (rng() & 0xFFFFFF);
  }
  return px;
}

std::unique_ptr<MemoryImage> MakeImage(const std::vector<uint32_t>& px, int w, int h) {
  auto image = std::make_unique<MemoryImage>();
  image->SetBits(px.data(), w, h, true);
  return image;
}

pixman_image_t* MakePixman(const std::vector<uint32_t>& px, int w, int h,
                           std::vector<uint32_t>& store) {
  store.resize(px.size());
  for (size_t i = 0; i < px.size(); i++) {
    uint32_t p = px[i], a = p >> 24;
    auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
    store[i] = (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, store.data(), w * 4);
}

void SetRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["pix/s"] = benchmark::Counter(double(pixelsPerIteration),
                                               benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::OneK::kIs1000);
}

// range(0): sprite side (64) or 0 for full screen.
struct Work {
  int sw, sh, x, y;
  explicit Work(int64_t side)
      : sw(side ? int(side) : kScreenW), sh(side ? int(side) : kScreenH), x(side ? 300 : 0),
        y(side ? 200 : 0) {}
};

enum class Op { Copy, Over, Add };

void BM_Lumo(benchmark::State& state, Op op) {
  Work w(state.range(0));
  bool destAlpha = op == Op::Over;
  auto dst = MakeImage(MakePixels(kScreenW, kScreenH, destAlpha ? Alpha::Sprite : Alpha::Opaque, 1),
                       kScreenW, kScreenH);
  if (destAlpha) {
    // Keep the destination with alpha: translucent pixels and none transparent.
    uint32_t* bits = dst->GetBits();
    for (int i = 0; i < kScreenW * kScreenH; i++)
      bits[i] = (bits[i] & 0xFFFFFF) | (uint32_t(64 + (i & 127)) << 24);
    dst->BitsChanged();
    dst->CommitBits();
  }
  auto src = MakeImage(MakePixels(w.sw, w.sh, op == Op::Copy ? Alpha::Opaque : Alpha::Sprite, 2),
                       w.sw, w.sh);
  Rect srcRect(0, 0, w.sw, w.sh);
  int mode = op == Op::Add ? DRAWMODE_ADDITIVE : DRAWMODE_NORMAL;
  for (auto _ : state) {
    dst->Blit(src.get(), w.x, w.y, srcRect, Color::White, mode);
    benchmark::ClobberMemory();
  }
  SetRate(state, int64_t(w.sw) * w.sh);
}

void BM_Pixman(benchmark::State& state, Op op) {
  Work w(state.range(0));
  std::vector<uint32_t> dstStore, srcStore;
  pixman_image_t* dst = MakePixman(
      MakePixels(kScreenW, kScreenH, op == Op::Over ? Alpha::Sprite : Alpha::Opaque, 1), kScreenW,
      kScreenH, dstStore);
  pixman_image_t* src = MakePixman(
      MakePixels(w.sw, w.sh, op == Op::Copy ? Alpha::Opaque : Alpha::Sprite, 2), w.sw, w.sh,
      srcStore);
  pixman_op_t pop = op == Op::Copy ? PIXMAN_OP_SRC : op == Op::Over ? PIXMAN_OP_OVER : PIXMAN_OP_ADD;
  pixman_image_t* mask = nullptr;
  std::vector<uint32_t> straight;
  if (op == Op::Add) {
    // Straight colours, their alpha as the mask; the destination's alpha is kept.
    straight = MakePixels(w.sw, w.sh, Alpha::Sprite, 2);
    pixman_image_unref(src);
    src = pixman_image_create_bits(PIXMAN_x8r8g8b8, w.sw, w.sh, straight.data(), w.sw * 4);
    mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, w.sw, w.sh, straight.data(), w.sw * 4);
    pixman_image_unref(dst);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenW, kScreenH, dstStore.data(),
                                   kScreenW * 4);
  }
  for (auto _ : state) {
    pixman_image_composite32(pop, src, mask, dst, 0, 0, 0, 0, w.x, w.y, w.sw, w.sh);
    benchmark::ClobberMemory();
  }
  if (mask)
    pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetRate(state, int64_t(w.sw) * w.sh);
}

void BM_LumoFill(benchmark::State& state, int alpha) {
  Work w(state.range(0));
  auto dst = MakeImage(MakePixels(kScreenW, kScreenH, Alpha::Opaque, 1), kScreenW, kScreenH);
  Color color(200, 120, 40, alpha);
  for (auto _ : state) {
    dst->FillRect(Rect(w.x, w.y, w.sw, w.sh), color, DRAWMODE_NORMAL);
    benchmark::ClobberMemory();
  }
  SetRate(state, int64_t(w.sw) * w.sh);
}

void BM_PixmanFill(benchmark::State& state, int alpha) {
  Work w(state.range(0));
  std::vector<uint32_t> store;
  pixman_image_t* dst =
      MakePixman(MakePixels(kScreenW, kScreenH, Alpha::Opaque, 1), kScreenW, kScreenH, store);
  auto pm = [alpha](int c) { return uint16_t((c * alpha / 255) * 257); };
  pixman_color_t color{pm(200), pm(120), pm(40), uint16_t(alpha * 257)};
  pixman_rectangle16_t rect{int16_t(w.x), int16_t(w.y), uint16_t(w.sw), uint16_t(w.sh)};
  for (auto _ : state) {
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &color, 1, &rect);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(dst);
  SetRate(state, int64_t(w.sw) * w.sh);
}

void BM_Memcpy(benchmark::State& state) {
  Work w(state.range(0));
  std::vector<uint32_t> dst(size_t(kScreenW) * kScreenH), src(size_t(w.sw) * w.sh, 1);
  for (auto _ : state) {
    for (int j = 0; j < w.sh; j++)
      std::memcpy(&dst[size_t(w.y + j) * kScreenW + w.x], &src[size_t(j) * w.sw],
                  size_t(w.sw) * 4);
    benchmark::ClobberMemory();
  }
  SetRate(state, int64_t(w.sw) * w.sh);
}

} // namespace

#define SIZES Arg(64)->Arg(0)
BENCHMARK_CAPTURE(BM_Lumo, copy, Op::Copy)->SIZES;
BENCHMARK_CAPTURE(BM_Pixman, copy, Op::Copy)->SIZES;
BENCHMARK(BM_Memcpy)->SIZES;
BENCHMARK_CAPTURE(BM_Lumo, over_onto_alpha, Op::Over)->SIZES;
BENCHMARK_CAPTURE(BM_Pixman, over_onto_alpha, Op::Over)->SIZES;
BENCHMARK_CAPTURE(BM_Lumo, additive, Op::Add)->SIZES;
BENCHMARK_CAPTURE(BM_Pixman, additive, Op::Add)->SIZES;
BENCHMARK_CAPTURE(BM_LumoFill, fill_alpha128, 128)->SIZES;
BENCHMARK_CAPTURE(BM_PixmanFill, fill_alpha128, 128)->SIZES;
BENCHMARK_CAPTURE(BM_LumoFill, fill_opaque, 255)->SIZES;
BENCHMARK_CAPTURE(BM_PixmanFill, fill_opaque, 255)->SIZES;

namespace {

// ours, pixman and ours / pixman per case; memcpy beside the copies.
void PrintSummary(const LumoBench::SummaryReporter& r) {
  using LumoBench::SummaryReporter;
  SummaryReporter::Header("Mpixels/s: ours | pixman twin", "ours", "pixman");
  struct Case {
    const char *label, *ours, *pixman;
  };
  const Case cases[] = {
      {"copy | SRC", "BM_Lumo/copy", "BM_Pixman/copy"},
      {"over onto alpha | OVER premul.", "BM_Lumo/over_onto_alpha", "BM_Pixman/over_onto_alpha"},
      {"additive x src alpha | ADD, alpha mask", "BM_Lumo/additive", "BM_Pixman/additive"},
      {"fill alpha 128 | OVER solid", "BM_LumoFill/fill_alpha128", "BM_PixmanFill/fill_alpha128"},
      {"fill opaque | OVER opaque solid", "BM_LumoFill/fill_opaque", "BM_PixmanFill/fill_opaque"},
  };
  for (const char* size : {"64", "0"}) {
    const std::string suffix = std::string("/") + size;
    const std::string shown = size[0] == '0' ? " 800x600" : " 64x64";
    for (const Case& c : cases)
      r.Row(c.label + shown, c.ours + suffix, c.pixman + suffix, "pix/s", 1e-6);
  }
  SummaryReporter::Header("copies against memcpy", "ours", "memcpy");
  for (const char* size : {"64", "0"})
    r.Row(std::string("copy") + (size[0] == '0' ? " 800x600" : " 64x64"), std::string("BM_Lumo/copy/") + size,
          std::string("BM_Memcpy/") + size, "pix/s", 1e-6);
}

} // namespace

int main(int argc, char** argv) { return LumoBench::RunWithSummary(argc, argv, PrintSummary); }
