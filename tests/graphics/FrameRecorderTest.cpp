// The frame recorder against drawing every frame whole: each scene is drawn frame
// after frame on a screen image through the recorder and on a twin directly, and the
// two must hold the same pixels after every frame, in 16 and 32 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "DisplayFixture.h"
#include "graphics/FrameRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

constexpr int kW = 64, kH = 48;

uint32_t Backdrop(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 0x030507 + y * 0x070301); }
// Transparent corners, a translucent ring, an opaque middle: every run class.
uint32_t Sprite(int x, int y) {
  const int d = std::abs(x - 6) + std::abs(y - 5);
  if (d > 8)
    return 0;
  if (d > 5)
    return 0x80F04020u + static_cast<uint32_t>(d);
  return 0xFF2080F0u - static_cast<uint32_t>(x * 0x10);
}

struct Scene {
  std::unique_ptr<MemoryImage> backdrop = LumoTest::PictureOf(kW, kH, Backdrop);
  std::unique_ptr<MemoryImage> sprite = LumoTest::PictureOf(13, 11, Sprite);
};

using Draw = std::function<void(Graphics&, Scene&, int frame)>;

struct Case {
  const char* name;
  Draw draw;
  // Run between frames on both screens (after the frame of that number).
  std::function<void(DDImage*, Scene&, int frame)> between;
  // Most frames run only a part (not where every frame must run whole).
  bool cuts = true;
};

void Base(Graphics& g, Scene& s) { g.DrawImage(s.backdrop.get(), 0, 0); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a sprite moves, another stays, text is tinted",
       [](Graphics& g, Scene& s, int f) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), -4 + 5 * f, 8);
         g.DrawImageMirrored(s.sprite.get(), 24, 6, Rect(0, 0, 13, 11));
         g.DrawImageMirrored(s.sprite.get(), 40 - 3 * f, 20, Rect(0, 0, 13, 11));
         g.SetColorizeImages(true);
         g.SetColor(Color(200, 40, 90, 160));
         g.DrawImage(s.sprite.get(), 30, 30);
         g.SetColorizeImages(false);
         g.SetColor(Color(10, 200, 30, 100));
         g.FillRect(f * 7 % 50, 2, 9, 5);
       },
       nullptr},
      {"nothing changes",
       [](Graphics& g, Scene& s, int) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), 10, 10);
       },
       nullptr},
      {"a picture's pixels change between frames",
       [](Graphics& g, Scene& s, int) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), 20, 12);
       },
       [](DDImage*, Scene& s, int f) {
         if (f % 2 == 0) {
           s.sprite->GetBits()[5 * 13 + 6] = 0xFFFFFF00u - static_cast<uint32_t>(f);
           s.sprite->BitsChanged();
         }
       }},
      {"a picture made, drawn, changed and dropped inside the frame",
       [](Graphics& g, Scene& s, int f) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), 3, 3);
         auto temp = LumoTest::PictureOf(8, 8, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 30 + y); });
         g.DrawImage(temp.get(), 20 + f, 20);
         temp->GetBits()[0] = 0xFFFFFFFFu;
         temp->BitsChanged();
         g.DrawImage(temp.get(), 40, 30);
         temp.reset();
         g.DrawImage(s.sprite.get(), 44, 4);
       },
       nullptr, false},
      {"a turning sprite and a line cross a moving one",
       [](Graphics& g, Scene& s, int f) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), 10 + 2 * f, 18);
         g.DrawImageRotatedF(s.sprite.get(), 18.0f, 14.0f, 6.5f, 5.5f, nullptr, 0.3 + 0.05 * (f % 3 == 0));
         g.SetColor(Color(255, 255, 255, 200));
         g.DrawLine(0, 47, 20, 40 + f % 2);
         g.DrawImageStretched(s.sprite.get(), 44, 26, 19, 15);
       },
       nullptr},
      {"sprites come and go",
       [](Graphics& g, Scene& s, int f) {
         Base(g, s);
         for (int i = 0; i < f % 4; ++i)
           g.DrawImage(s.sprite.get(), 4 + 14 * i, 30);
         g.DrawImage(s.sprite.get(), 50, 2);
       },
       nullptr},
      {"something draws on the screen between frames",
       [](Graphics& g, Scene& s, int) {
         Base(g, s);
         g.DrawImage(s.sprite.get(), 30, 20);
       },
       [](DDImage* screen, Scene&, int f) {
         if (f == 2)
           screen->FillRect(Rect(5, 5, 20, 10), Color(255, 0, 0, 255), DRAWMODE_NORMAL);
       }},
  };
  return cases;
}

class FrameRecorderTest : public LumoTest::DisplayFixture, public testing::WithParamInterface<Desk> {
protected:
  std::unique_ptr<DDImage> Screen() {
    auto img = std::make_unique<DDImage>(mDisplay.get());
    // Opaque, as the display's screen is.
    img->Create(kW, kH);
    std::fill_n(img->GetBits(), kW * kH, 0xFF000000u);
    img->BitsChanged();
    img->CommitBits();
    EXPECT_TRUE(img->GenerateSurface());
    img->DeleteMemoryCopies();
    return img;
  }
  // Read from the surface itself: a lock of the image would count as a change. The
  // unused top byte of a 32-bit screen is left out (blits write it either way).
  static std::vector<uint32_t> Pixels(DDImage* img) {
    std::vector<uint32_t> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        out.push_back(LumoTest::Pixel(img->mSurface, x, y) & 0xFFFFFFu);
    return out;
  }
};

TEST_P(FrameRecorderTest, EveryFrameHoldsThePixelsOfAWholeDrawing) {
  Windowed(GetParam());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Scene scene, twinScene;
    auto screen = Screen(), twin = Screen();
    FrameRecorder recorder;
    recorder.mEnabled = true;
    recorder.mVerify = false;
    int cut = 0;
    for (int frame = 0; frame < 8; ++frame) {
      ASSERT_TRUE(recorder.Begin(screen.get()));
      {
        Graphics g(screen.get());
        c.draw(g, scene, frame);
      }
      const FrameRecorder::Result r = recorder.End();
      {
        Graphics g(twin.get());
        c.draw(g, twinScene, frame);
      }
      ASSERT_EQ(Pixels(screen.get()), Pixels(twin.get())) << "frame " << frame;
      if (frame == 0) {
        EXPECT_TRUE(r.whole);
      }
      if (!r.whole)
        ++cut;
      // A new picture's first drawing settles its flags; from then on nothing changes.
      if (std::string(c.name) == "nothing changes" && frame > 1) {
        EXPECT_FALSE(r.changed) << frame;
        EXPECT_EQ(r.opsRun, 0) << frame;
      }
      if (c.between) {
        c.between(screen.get(), scene, frame);
        c.between(twin.get(), twinScene, frame);
      }
    }
    // Most frames ran only a part: the recorder did not just draw everything.
    if (c.cuts) {
      EXPECT_GE(cut, 3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameRecorderTest, testing::Values(Desk::R565, Desk::X8888),
                         [](const testing::TestParamInfo<Desk>& i) { return std::string("d") + LumoTest::DeskName(i.param); });

} // namespace
