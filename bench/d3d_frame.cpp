// A frame through the display: an 800 x 600 background and 50 translucent 64 x 64
// sprites drawn on the screen image and presented, in 2D (software on the surface) and
// in 3D (the Direct3D device over SDL's OpenGL renderer, when this machine has one, and
// its software reference), against pixman compositing the same sprites.
// Run with SDL_VIDEODRIVER=offscreen (or under Xvfb) for the OpenGL case.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <vector>

#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/d3d/D3DHost.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/fake/FakeHost.h"

using namespace Lumo;

namespace {

// Every pixel draws its colour from the seeded generator, so equal arguments give the same picture
// in each benchmark. When translucent is set, alpha depends on the squared distance from the
// centre: in a 64 x 64 picture a pixel 24 columns out on the middle row has 576 and is opaque, 25
// out has 625 and gets 128, and 32 out has 1024 and is transparent.
std::unique_ptr<MemoryImage> Picture(int w, int h, bool translucent, unsigned seed) {
  auto img = std::make_unique<MemoryImage>();
  img->Create(w, h);
  uint32_t* bits = img->GetBits();
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int d = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2);
      uint32_t a = !translucent || d < 600 ? 255 : d < 1000 ? 128 : 0;
      bits[y * w + x] = a << 24 | (rng() & 0xFFFFFF);
    }
  // The pixels were written straight through the pointer, so the image has to be told of the
  // change before it is drawn.
  img->BitsChanged();
  return img;
}

struct Scene {
  std::unique_ptr<MemoryImage> background = Picture(800, 600, false, 1);
  std::unique_ptr<MemoryImage> sprite = Picture(64, 64, true, 2);
};

// The opaque background covers the whole screen first, so no frame builds on the one before. The
// moduli are 800 - 64 and 600 - 64, which keeps every sprite inside the screen without clipping:
// sprite 8 lands at x = 776 % 736 = 40, y = 488.
void DrawFrame(DDImage* screen, Scene& s) {
  screen->Blit(s.background.get(), 0, 0, Rect(0, 0, 800, 600), Color::White, DRAWMODE_NORMAL);
  for (int i = 0; i < 50; ++i)
    screen->Blit(s.sprite.get(), (i * 97) % 736, (i * 61) % 536, Rect(0, 0, 64, 64), Color::White,
                 DRAWMODE_NORMAL);
}

void Frame(benchmark::State& state, const char* backend, bool is3D) {
  // The library may call a benchmark function several times while it settles the iteration count,
  // and three benchmarks share this one, so the flag installs the host once per process.
  static bool hostSet = false;
  if (!hostSet) {
    SetHost(std::make_unique<FakeHost>());
    hostSet = true;
  }
  DDrawTest::Reset();
  GetDDrawConfig().desktopBpp = 32;
  D3DTest::UseBackend(backend);
  // rfind with position 0 matches only at the start, so this tests for the prefix "sdl ". Any
  // other backend name skips the case instead of timing a different renderer under the OpenGL
  // label.
  if (is3D && std::string(backend) == "sdl" && D3DBackendName().rfind("sdl ", 0) != 0) {
    state.SkipWithError("no accelerated SDL renderer here");
    return;
  }
  // Declared before the display that is given its address, so it is destroyed after it.
  struct App : DisplayApp {
    int DisplayWidth() override { return 800; }
    int DisplayHeight() override { return 600; }
  } app;
  DDInterface display(nullptr, &app);
  display.mIs3D = is3D;
  if (display.Init(reinterpret_cast<HWND>(1), true) != 0) {
    state.SkipWithError(display.mErrorString.c_str());
    return;
  }
  Scene scene;
  for (auto _ : state) {
    DrawFrame(display.GetScreenImage(), scene);
    // The present is inside the timed loop, so a frame costs drawing plus Redraw. SkipWithError
    // does not leave the loop by itself, hence the break.
    if (!display.Redraw(nullptr)) {
      state.SkipWithError("present failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Frame2D(benchmark::State& state) {
  Frame(state, "soft", false);
}
void BM_Frame3DOpenGL(benchmark::State& state) {
  Frame(state, "sdl", true);
}
void BM_Frame3DSoftware(benchmark::State& state) {
  Frame(state, "soft", true);
}
BENCHMARK(BM_Frame2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame3DOpenGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame3DSoftware)->Unit(benchmark::kMillisecond);

// The reference: pixman composites the same background and sprites into an 800 x 600
// X8R8G8B8 buffer.
void BM_FramePixman(benchmark::State& state) {
  Scene scene;
  // pixman draws on these vectors in place and does not own them, so they must live until the
  // images are released at the end.
  std::vector<uint32_t> dest(800 * 600),
      bg(scene.background->GetBits(), scene.background->GetBits() + 800 * 600);
  std::vector<uint32_t> sprite(64 * 64);
  const uint32_t* sb = scene.sprite->GetBits();
  for (int i = 0; i < 64 * 64; ++i) { // premultiplied for pixman
    uint32_t a = sb[i] >> 24;
    // The division truncates: a channel of 200 at alpha 128 becomes 25600 / 255 = 100, then moves
    // back to its own position.
    auto ch = [&](int shift) { return (((sb[i] >> shift) & 0xFF) * a / 255) << shift; };
    sprite[i] = a << 24 | ch(16) | ch(8) | ch(0);
  }
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, dest.data(), 800 * 4);
  pixman_image_t* b = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, bg.data(), 800 * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, sprite.data(), 64 * 4);
  for (auto _ : state) {
    // SRC overwrites the last frame, then the sprites go OVER it at the positions DrawFrame uses.
    // There is no present step here, unlike in Frame.
    pixman_image_composite32(PIXMAN_OP_SRC, b, nullptr, d, 0, 0, 0, 0, 0, 0, 800, 600);
    for (int i = 0; i < 50; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, (i * 97) % 736,
                               (i * 61) % 536, 64, 64);
    benchmark::DoNotOptimize(dest.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(b);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePixman)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
