/*
 * Tests a horizontal slider by moving the mouse through the manager and reading back its value,
 * thumb position, listener calls and drawing. The thumb's left edge travels over the slider's
 * width less the thumb's, here 200 - 20 = 180 pixels, and the thumb positions follow from that.
 * The listener writes both of its calls into one log, so their order and number can be checked.
 */
#include "WidgetTestSupport.h"

#include "widgets/Slider.h"

using namespace WidgetTest;

namespace {

struct Listener : Lumo::SliderListener {
  void SliderValueChanged(int, double v) override { log.push_back("changed " + std::to_string(v)); }
  void SliderReleased(int, double v) override { log.push_back("released " + std::to_string(v)); }
  std::vector<std::string> log;
};

class SliderTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    slider.Resize(0, 0, 200, 20);
    wm->AddWidget(&slider);
  }
  void TearDown() override {
    wm->RemoveWidget(&slider);
    Fixture::TearDown();
  }
  Listener listener;
  // Declared before the slider, which takes their addresses, so they are built first and destroyed
  // last.
  RecordingImage track{150, 10}, thumb{20, 16};
  Lumo::Slider slider{&track, &thumb, 9, &listener};
};

TEST_F(SliderTest, ValueMapsToTheThumbAndDragsKeepTheGrabPoint) {
  struct Case {
    double value;
    int thumbPos;
  } positions[] = {{0, 0}, {0.5, 90}, {1, 180}, {1.5, 180}, {-2, 0}};
  for (auto c : positions) {
    slider.SetValue(c.value);
    EXPECT_EQ(slider.GetThumbPos(), c.thumbPos) << c.value;
  }
  struct Drag {
    int to;
    double value;
  } drags[] = {{185, 1.0}, {-30, 0.0}, {95, 0.5}};
  for (auto d : drags) {
    // Grabbed 5 pixels in, the thumb goes to d.to - 5: 185 gives 180 / 180 = 1, and -30 gives -35,
    // held to 0.
    slider.SetValue(0.5);
    listener.log.clear();
    wm->MouseMove(95, 10);
    wm->MouseDown(95, 10, 1); // 5 pixels into the thumb at 90
    wm->MouseMove(d.to, 10);
    wm->MouseUp(d.to, 10, 1);
    EXPECT_DOUBLE_EQ(slider.mValue, d.value) << d.to;
    if (d.to == 95)
      EXPECT_EQ(listener.log, (std::vector<std::string>{"changed 0.500000"})) << "no move, no release";
    else
      EXPECT_EQ(listener.log.back(), "released " + std::to_string(d.value));
  }
}

TEST_F(SliderTest, ClickBesideTheThumbJumpsAndIsHeardAtTheRelease) {
  slider.SetValue(0.8);
  wm->MouseMove(50, 10);
  wm->MouseDown(50, 10, 1);
  // 0.8 puts the thumb at 144 to 163, so 50 is beside it. The value becomes 50 / 200, the click
  // over the whole width, not over the 180 of travel.
  EXPECT_DOUBLE_EQ(slider.mValue, 0.25);
  EXPECT_TRUE(listener.log.empty());
  wm->MouseUp(50, 10, 1);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"changed 0.250000"}));
  // a drag that comes back to where it began still ends with one release
  listener.log.clear();
  // This is 45, from 0.25 x 180; a press 2 pixels further lands on the thumb and starts a drag.
  int pos = slider.GetThumbPos();
  wm->MouseMove(pos + 2, 10);
  wm->MouseDown(pos + 2, 10, 1);
  wm->MouseMove(pos + 40, 10);
  wm->MouseMove(pos + 2, 10);
  wm->MouseUp(pos + 2, 10, 1);
  ASSERT_FALSE(listener.log.empty());
  EXPECT_EQ(listener.log.back(), "released 0.250000");
  EXPECT_EQ(std::count_if(listener.log.begin(), listener.log.end(),
                          [](const std::string& s) { return s.rfind("released", 0) == 0; }),
            1);
  EXPECT_EQ(app->mCursorNum, Lumo::CURSOR_POINTER);
}

TEST_F(SliderTest, ThumbNoLongerThanTheTrackNeverDivides) {
  // The travel is 20 - 20 = 0, so there is no distance to divide a drag by; the value has to stay
  // 0.
  slider.Resize(0, 0, 20, 20); // as long as the thumb
  slider.SetValue(0);
  wm->MouseMove(5, 10);
  wm->MouseDown(5, 10, 1);
  wm->MouseMove(15, 10);
  wm->MouseUp(15, 10, 1);
  EXPECT_EQ(slider.mValue, 0.0);
}

TEST_F(SliderTest, TrackTilesItsMiddleCellBetweenTheCaps) {
  slider.SetValue(0);
  RecordingImage img(300, 50);
  Lumo::Graphics g(&img);
  slider.Draw(&g);
  // The 150-pixel track is three cells of 50. The caps take 0 to 49 and 150 to 199, which leaves
  // 100 pixels for two middles. The track's y is (20 - 10) / 2 = 5, the thumb's (20 - 16) / 2 = 2.
  auto blits = img.Of("blit");
  ASSERT_EQ(blits.size(), 5u); // start, two middles, end, thumb
  EXPECT_EQ(blits[0].rect, Lumo::Rect(0, 5, 50, 10));
  EXPECT_EQ(blits[1].rect.mX, 50);
  EXPECT_EQ(blits[1].sourceRect.mX, 50);
  EXPECT_EQ(blits[2].rect.mX, 100);
  EXPECT_EQ(blits[2].rect.mWidth, 50); // clipped to 50..149
  EXPECT_EQ(blits[3].rect, Lumo::Rect(150, 5, 50, 10));
  EXPECT_EQ(blits[3].sourceRect.mX, 100);
  EXPECT_EQ(blits[4].source, &thumb);
  EXPECT_EQ(blits[4].rect.mY, 2);
}

} // namespace
