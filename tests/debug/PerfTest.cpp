#include <gtest/gtest.h>

#include "core/debug/DebugOutput.h"
#include "core/debug/PerfProfiler.h"
#include "core/debug/PerfTimer.h"

using namespace Lumo;

namespace {
// A clock that moves only when told to: counter and cycles share one value in
// nanoseconds, except while the CPU speed is measured (each read moves 1 ms).
int64_t gNow = 0;
bool gAutoAdvance = false;
int64_t FakeCounter() {
  if (gAutoAdvance)
    gNow += 1000000;
  return gNow;
}
int64_t FakeFrequency() { return 1000000000; }
uint64_t FakeCycles() { return static_cast<uint64_t>(gNow); }

class PerfTest : public ::testing::Test {
protected:
  void SetUp() override {
    gNow = 0;
    gAutoAdvance = true;
    SetPerfClocks(PerfClocks{&FakeCounter, &FakeFrequency, &FakeCycles});
    PerfProfiler::GetCpuSpeed(); // measured on the moving clock: 1e9 cycles per second
    gAutoAdvance = false;
  }
  void TearDown() override { SetPerfClocks(PerfClocks{}); }
};
} // namespace

TEST_F(PerfTest, CpuSpeedIsMeasuredOnceAndNeverZero) {
  EXPECT_EQ(PerfProfiler::GetCpuSpeed(), 1000000000u);
  SetPerfClocks(PerfClocks{&FakeCounter, [] { return int64_t(0); }, &FakeCycles});
  EXPECT_EQ(PerfProfiler::GetCpuSpeed(), 1u); // no counter: 0 becomes 1
}

TEST_F(PerfTest, TwoPressesGiveOnlyTheTotalLine) {
  PerfProfiler::Begin();
  EXPECT_TRUE(PerfProfiler::IsRunning());
  gNow += 12345678; // 12.345678 ms
  PerfProfiler::End();
  EXPECT_FALSE(PerfProfiler::IsRunning());
  EXPECT_EQ(PerfProfiler::GetResults(), "Total Time: 12.35\n");
}

TEST_F(PerfTest, NestedSectionCountsTwoCallsAndOneInterval) {
  PerfProfiler::Begin();
  gNow += 1000000;
  PerfProfiler::StartSection("Draw");
  gNow += 1000000;
  PerfProfiler::StartSection("Draw");
  gNow += 2000000;
  PerfProfiler::EndSection("Draw");
  gNow += 1000000;
  PerfProfiler::EndSection("Draw"); // outer: 4 ms
  {
    PerfSection s("Audio");
    gNow += 2000000;
  }
  PerfProfiler::EndSection("Unknown"); // never opened: ignored
  gNow += 3000000;
  PerfProfiler::End(); // 10 ms in all
  EXPECT_EQ(PerfProfiler::GetResults(),
            "Total Time: 10.00\n"
            "Audio (1 calls, %20.00 time): 2.00 (2.00 avg, 2.00 longest)\n"
            "Draw (2 calls, %40.00 time): 4.00 (2.00 avg, 4.00 longest)\n");
}

TEST_F(PerfTest, SectionsOutsideProfilingAreNotKept) {
  PerfProfiler::StartSection("Early");
  PerfProfiler::Begin();
  gNow += 1000000;
  PerfProfiler::End();
  EXPECT_TRUE(PerfProfiler::GetSections().empty());
}

TEST_F(PerfTest, TimerDurationGrowsWhileRunningAndStaysAfterStop) {
  PerfTimer t;
  EXPECT_EQ(t.GetDuration(), 0.0);
  t.Start();
  gNow += 5000000;
  double a = t.GetDuration();
  gNow += 5000000;
  double b = t.GetDuration();
  EXPECT_DOUBLE_EQ(a, 5.0);
  EXPECT_DOUBLE_EQ(b, 10.0);
  EXPECT_TRUE(t.IsRunning());
  t.Stop();
  gNow += 5000000;
  EXPECT_DOUBLE_EQ(t.GetDuration(), 10.0);
  t.Stop(); // not running: nothing changes
  EXPECT_DOUBLE_EQ(t.GetDuration(), 10.0);
}

TEST(DebugOutputTest, FormatsWideAndNarrowsToTheSink) {
  std::vector<std::string> got;
  SetDebugPrintSink([&](const std::string& s) { got.push_back(s); });
  DebugPrint(u"Mode %dx%d %s %hs\n", 800, 600, u"wide", "narrow");
  DebugPrint(u"%s", u"\u0416"); // not narrow: empty text
  DebugPrintChecked(u"%s of %d", 5); // mismatch: the format as it stands
  SetDebugPrintSink(nullptr);
  DebugPrint(u"after %d", 1);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "Mode 800x600 wide narrow\n");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], "%s of %d");
}
