// Software drawing on display surfaces (fills, the run-length blit, additive blit) in
// 5-6-5 and X8R8G8B8, against pixman doing the same work on the same sizes.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <vector>

#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/fake/FakeHost.h"

using namespace Lumo;

namespace {

// Brings up a display at one of two desktop depths for a single benchmark call. The depth is set
// after the reset and before Init, and the host is installed only by the first Display in the
// process.
struct Display {
  std::unique_ptr<DDInterface> display;
  explicit Display(bool sixteen) {
    static bool hostSet = false;
    if (!hostSet) {
      SetHost(std::make_unique<FakeHost>());
      hostSet = true;
    }
    DDrawTest::Reset();
    GetDDrawConfig().desktopBpp = sixteen ? 16 : 32;
    display = std::make_unique<DDInterface>(nullptr, nullptr);
    display->Init(reinterpret_cast<HWND>(1), true);
  }
};

// A 64 x 64 sprite: opaque, transparent and translucent runs, seeded.
std::unique_ptr<MemoryImage> Sprite() {
  auto img = std::make_unique<MemoryImage>();
  img->Create(64, 64);
  uint32_t* bits = img->GetBits();
  std::mt19937 rng(7);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // On the middle row, columns up to 24 from the centre are opaque (576), 25 to 31 get alpha
      // 128 (625 to 961), and column 0 is transparent (1024). Row 0 is transparent throughout, as
      // its vertical part alone is 1024.
      int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
      uint32_t a = d < 600 ? 255 : d < 1000 ? 128 : 0;
      bits[y * 64 + x] = a << 24 | (rng() & 0xFFFFFF);
    }
  img->BitsChanged();
  return img;
}

// The first argument is the depth, the second the alpha of the fill: 255 for an opaque colour, 128
// for a translucent one.
void BM_FillRect(benchmark::State& state) {
  Display d(state.range(0) == 16);
  DDImage* screen = d.display->GetScreenImage();
  Color c(200, 100, 50, static_cast<int>(state.range(1)));
  for (auto _ : state)
    screen->FillRect(Rect(0, 0, 800, 600), c, DRAWMODE_NORMAL);
  // Items are pixels, 480,000 per fill, so the reported items per second is a pixel rate that
  // compares directly with the pixman twin.
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_FillRect)->Args({16, 255})->Args({16, 128})->Args({32, 255})->Args({32, 128});

void BM_PixmanFill(benchmark::State& state) {
  bool sixteen = state.range(0) == 16;
  // Sized for 32-bit pixels and used for both formats. At 5-6-5 a row takes 1600 bytes, so only
  // the first half of the buffer is touched.
  std::vector<uint32_t> buf(800 * 600);
  pixman_image_t* dst = pixman_image_create_bits(sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, 800, 600, buf.data(),
                                                 sixteen ? 1600 : 3200);
  // pixman takes 16 bits per channel. Multiplying a byte by 257 repeats it in both halves, so 255
  // becomes 65535 and 200 becomes 0xC8C8.
  pixman_color_t color{0xC8C8, 0x6464, 0x3232, static_cast<uint16_t>(state.range(1) * 257)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, 800, 600);
  state.SetItemsProcessed(state.iterations() * 800 * 600);
  pixman_image_unref(solid);
  pixman_image_unref(dst);
}
// The same argument pairs as BM_FillRect, so each row has its counterpart.
BENCHMARK(BM_PixmanFill)->Args({16, 255})->Args({16, 128})->Args({32, 255})->Args({32, 128});

void BM_SpriteBlit(benchmark::State& state) {
  Display d(state.range(0) == 16);
  DDImage* screen = d.display->GetScreenImage();
  auto sprite = Sprite();
  // The second argument is passed on as the draw mode; the pixman twin pairs 0 with OVER and 1
  // with ADD.
  int mode = static_cast<int>(state.range(1));
  for (auto _ : state)
    for (int i = 0; i < 50; ++i)
      screen->Blit(sprite.get(), (i * 97) % 700, (i * 53) % 500, Rect(0, 0, 64, 64), Color::White, mode);
  // Counts the full 64 x 64 area of each sprite, transparent pixels included: 204,800 per
  // iteration.
  state.SetItemsProcessed(state.iterations() * 50 * 64 * 64);
}
BENCHMARK(BM_SpriteBlit)->Args({16, 0})->Args({32, 0})->Args({16, 1})->Args({32, 1});

void BM_PixmanSprite(benchmark::State& state) {
  bool sixteen = state.range(0) == 16;
  std::vector<uint32_t> buf(800 * 600);
  pixman_image_t* dst = pixman_image_create_bits(sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, 800, 600, buf.data(),
                                                 sixteen ? 1600 : 3200);
  auto sprite = Sprite();
  std::vector<uint32_t> pre(64 * 64);
  const uint32_t* bits = sprite->GetBits();
  for (int i = 0; i < 64 * 64; ++i) {
    uint32_t a = bits[i] >> 24;
    // Colours are multiplied by alpha for both operators. With OVER that is the form pixman
    // expects; with ADD it scales what is added, so 200 at alpha 128 adds 100 and a transparent
    // pixel adds nothing.
    uint32_t r = ((bits[i] >> 16) & 255) * a / 255, g = ((bits[i] >> 8) & 255) * a / 255, b = (bits[i] & 255) * a / 255;
    pre[i] = a << 24 | r << 16 | g << 8 | b;
  }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, pre.data(), 256);
  pixman_op_t op = state.range(1) == 0 ? PIXMAN_OP_OVER : PIXMAN_OP_ADD;
  // The offsets match BM_SpriteBlit and stay below 700 and 500, so no sprite is clipped. The
  // buffer is not cleared between iterations, so sprites land on earlier results.
  for (auto _ : state)
    for (int i = 0; i < 50; ++i)
      pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, (i * 97) % 700, (i * 53) % 500, 64, 64);
  state.SetItemsProcessed(state.iterations() * 50 * 64 * 64);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanSprite)->Args({16, 0})->Args({32, 0})->Args({16, 1})->Args({32, 1});

// Nothing is drawn between the calls, so this times Redraw alone on an unchanged screen image.
void BM_Present(benchmark::State& state) {
  Display d(state.range(0) == 16);
  for (auto _ : state)
    d.display->Redraw(nullptr);
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_Present)->Arg(16)->Arg(32);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
