// The 3D capability test: verdicts from the rendered scenes, the registry cache per
// adapter and requirements, video memory, the card lists, failures and demo playback.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "support/TestSupport.h"
#include "tests/graphics/D3DTestFixture.h"

using namespace Lumo;
using LumoTest::D3DFixture;

namespace {

// Runs the 3D capability test against a device whose scenes, memory and failures the tests
// control. Run hands the tester its application and memory requirements, runs it and tells from
// the device log whether anything was drawn; the verdict is then read from mFailureReason,
// mWarning and mTestRan. Verdicts are cached under the application's registry key, so a test keeps
// the key to exercise the cache and empties or changes it to force a fresh test. The last test
// goes through the display, which sets its 3D flag from the verdict.
class D3DTesterTest : public D3DFixture {
protected:
  void SetUp() override {
    D3DFixture::SetUp();
    mHost->screenSize = SIZE{160, 120};
    mHost->desktopBpp = 32;
    D3DTest::EnableLog(true);
  }
  // A fresh tester run with the app's requirements; true when it rendered.
  bool Run(D3DTester& t, IDirectDraw7* dd = nullptr) {
    // Lines of an earlier run would otherwise make this one look as if it had rendered.
    D3DTest::Log().clear();
    t.mApp = &m3DApp;
    t.SetVideoMemoryRequirements(static_cast<DWORD>(m3DApp.minMB),
                                 static_cast<DWORD>(m3DApp.recMB));
    t.Run(dd, kWindow);
    // rfind from position 0 tests for a prefix; a verdict taken from the cache leaves no such
    // line.
    for (const std::string& line : D3DTest::Log())
      if (line.rfind("DrawPrimitive", 0) == 0) return true;
    return false;
  }
};

TEST_F(D3DTesterTest, ACleanTestIsCachedAndTrustedNextTime) {
  D3DTester first;
  EXPECT_TRUE(Run(first));
  EXPECT_EQ(first.mFailureReason, "");
  EXPECT_EQ(first.mWarning, "");
  EXPECT_TRUE(first.mTestRan);
  DWORD version = 0, minMB = 0, recMB = 0;
  // Filled beforehand, so that empty text below must have come from the registry.
  std::string failure = "x", warning = "x";
  EXPECT_TRUE(ReadTest3D("Version", nullptr, &version));
  EXPECT_TRUE(ReadTest3D("MinVidMemory", nullptr, &minMB));
  EXPECT_TRUE(ReadTest3D("RecVidMemory", nullptr, &recMB));
  EXPECT_TRUE(ReadTest3D("FailureReason", &failure));
  EXPECT_TRUE(ReadTest3D("Warning", &warning));
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(minMB, 6u);
  EXPECT_EQ(recMB, 14u);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(warning, "");
  EXPECT_EQ(DDrawTest::LiveDirectDraws(), 0); // everything of the test released

  D3DTester second;
  EXPECT_FALSE(Run(second));
  EXPECT_EQ(second.mFailureReason, "");
  EXPECT_FALSE(second.mTestRan);

  // Other requirements make the entry incomplete: a fresh test.
  m3DApp.recMB = 20;
  D3DTester third;
  // The stored entry still says 14 MB, so it does not fit the new requirement of 20.
  EXPECT_TRUE(Run(third));
  EXPECT_TRUE(third.mTestRan);
}

TEST_F(D3DTesterTest, ACachedFailureIsTestedAgain) {
  D3DTester first;
  Run(first);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + m3DApp.key + "\\Test3D").c_str(), 0,
                          KEY_ALL_ACCESS, &k),
            0);
  const char failed[] = "Alpha blend Not Supported";
  RegSetValueExA(k, "FailureReason", 0, REG_SZ, reinterpret_cast<const BYTE*>(failed),
                 sizeof failed);
  RegCloseKey(k);
  D3DTester again;
  // The stored failure sends the tester through the scenes again, yet mTestRan stays false. That
  // flag therefore does not tell whether anything was drawn; the result of Run does.
  EXPECT_TRUE(Run(again));
  EXPECT_EQ(again.mFailureReason, "");
  EXPECT_FALSE(again.mTestRan); // the entry was complete
  std::string stored = "x";
  EXPECT_TRUE(ReadTest3D("FailureReason", &stored));
  EXPECT_EQ(stored, "");
}

TEST_F(D3DTesterTest, VideoMemoryRequirements) {
  const uint32_t desktop = 160 * 120 * 4;
  // 5 MB is below the minimum of 6, and 10 MB lies between it and the recommended 14. The
  // desktop's 160 x 120 x 4 = 76800 bytes are taken off these two totals.
  struct Case {
    uint32_t total;
    const char* failure;
    const char* warning;
  } cases[] = {
      {(5u << 20) - desktop, "Not enough video memory.", ""},
      {(10u << 20) - desktop, "", "Low video memory."},
      {0xFFF00000u, "", ""}, // near 4 GB: no wrap to a small figure
  };
  for (const Case& c : cases) {
    GetDDrawConfig().videoMemory = c.total;
    m3DApp.key = "Vorlin\\Memory " + std::to_string(c.total); // no cached verdict
    D3DTester t;
    Run(t);
    EXPECT_EQ(t.mFailureReason, c.failure) << c.total;
    EXPECT_EQ(t.mWarning, c.warning) << c.total;
  }
  // Ample memory again, so that the warning comes from the failing query and not from a low
  // figure.
  GetDDrawConfig().videoMemory = 256u << 20;
  DDrawTest::FailCall("GetAvailableVidMem", DDERR_INVALIDPARAMS);
  D3DTester t;
  m3DApp.key.clear(); // no registry: always tested
  Run(t);
  EXPECT_EQ(t.mWarning, "GetAvailableVidMem failed: DDERR_INVALIDPARAMS");
  EXPECT_EQ(t.mFailureReason, "");
}

TEST_F(D3DTesterTest, CardLists) {
  LumoTest::TempDir dir;
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  // The lists are found by bare name in the working directory, so the test moves to one of its
  // own.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // An entry matches anywhere in the description, whatever its case, with surrounding blanks and
  // empty lines ignored. A refused match beats an accepted one. When an accepted list is present a
  // recent driver no longer helps, so Other Card fails in spite of 2020; without lists, 2002
  // passes and 2001 does not.
  struct Case {
    const char* refused;  // "vhwb.dat" or null
    const char* accepted; // "vhw.dat" or null
    const char* description;
    int year;
    bool supported;
  } cases[] = {
      {"  Bad Card  \r\n", "bad card\n", "A BAD CARD 9000", 2020, false}, // refused wins
      {nullptr, "\n\ngood\n", "Very Good Card", 1990, true},
      {nullptr, "good\n", "Other Card", 2020, false},
      {nullptr, nullptr, "Vendor ATI Rage", 1999, true}, // "ati " with its space
      {nullptr, nullptr, "Sabatini", 1999, false},
      {nullptr, nullptr, "Plain", 2002, true},
      {nullptr, nullptr, "Plain", 2001, false},
  };
  for (const Case& c : cases) {
    // A null in the case means no file, so what the previous case wrote has to go first.
    std::remove("vhwb.dat");
    std::remove("vhw.dat");
    if (c.refused) dir.Write("vhwb.dat", c.refused);
    if (c.accepted) dir.Write("vhw.dat", c.accepted);
    D3DTester t;
    t.mDisplayDescription = c.description;
    t.mDriverYear = c.year;
    EXPECT_EQ(t.IsSupportedCard(), c.supported) << c.description << " " << c.year;
  }
  // A refused card is a warning with its description; the test goes on.
  std::remove("vhw.dat");
  dir.Write("vhwb.dat", "lumo 3d device\n");
  D3DTester t;
  EXPECT_TRUE(Run(t));
  EXPECT_EQ(t.mWarning, "Unsupported video card: Lumo 3D device (soft)");
  EXPECT_EQ(t.mFailureReason, "");
  // The working directory belongs to the whole process, so later tests would feel the change.
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(D3DTesterTest, FailuresOfTheSceneCalls) {
  m3DApp.key.clear();
  struct Case {
    const char* call;
    // Matching calls let through before the failure: 5 makes the sixth one fail.
    int skip;
    const char* failure;
  } cases[] = {
      {"CreateDevice", 0, "DXError - CreateDevice: D3DERR_INVALID_DEVICE"},
      {"DrawPrimitive", 0, "DXError - DrawPrimitive: D3DERR_INVALID_DEVICE"},
      // The additive test's source blend, the sixth render state set.
      {"SetRenderState", 5,
       "DXError - D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE: D3DERR_INVALID_DEVICE"},
  };
  for (const Case& c : cases) {
    D3DTest::FailCall(c.call, D3DERR_INVALID_DEVICE, c.skip);
    D3DTester t;
    Run(t);
    EXPECT_EQ(t.mFailureReason, c.failure);
    EXPECT_EQ(D3DTest::LiveDevices(), 0);
  }
  // A target the read-back cannot take.
  GetDDrawConfig().desktopBpp = 24;
  D3DTester t24;
  Run(t24);
  EXPECT_EQ(t24.mFailureReason, "Can't test 24-bit mode.");
}

TEST_F(D3DTesterTest, WrongRenderedPixelsGiveTheVerdict) {
  m3DApp.key.clear(); // no cache: every run renders
  // Scenes in order: alpha blend, additive, alpha add, alpha modulated, clipping.
  struct Case {
    const char* name;
    int scene;
    int x, y;
    uint32_t rgb; // written at (x, y); all of the top-left 10 x 10 when x is -1
    const char* failure;
    const char* warning;
    int scenes; // rendered before the verdict
  } cases[] = {
      {"alpha blend as pure red", 1, -1, 0, 0xFF0000, "Alpha blend Not Supported", "", 1},
      {"alpha blend, one far pixel", 1, 9, 9, 0x7F7F7F, "Alpha blend Not Supported", "", 1},
      {"alpha blend, outside the checked pixels", 1, 10, 0, 0x000000, "", "", 5},
      // Squared distance 17 x 17 = 289: near enough, but no longer uniform.
      {"alpha blend, one near pixel", 1, 3, 4, 0x90007F, "", "Alpha blend test not uniform.", 5},
      {"additive", 2, -1, 0, 0x404040, "Additive blend not supported.", "", 2},
      {"additive, one near pixel", 2, 0, 0, 0x808090, "", "Additive blend test not uniform.", 5},
      {"alpha add", 3, -1, 0, 0x606060, "AlphaAdd blend not supported.", "", 3},
      {"alpha add, one near pixel", 3, 5, 5, 0x8F8080, "", "AlphaAdd blend test not uniform.", 5},
      {"alpha modulated", 4, -1, 0, 0xFF0000, "AlphaModulated blend not supported.", "", 4},
      {"alpha modulated, one near pixel", 4, 1, 8, 0x7F107F, "",
       "AlphaModulated blend test not uniform.", 5},
      // A white stripe column turned black, and a black one turned white.
      {"clipping, odd column", 5, 31, 20, 0x000000, "", "Clip problem detected.", 5},
      {"clipping, even column", 5, 60, 61, 0xFFFFFF, "", "Clip problem detected.", 5},
      {"clipping, past the checked pixels", 5, 62, 10, 0x000000, "", "", 5},
  };
  // Each case paints over one scene's result before the tester judges it. A far pixel fails the
  // test, green off by 127 being 16129 when squared, while a near one only warns. (9, 9) is the
  // last corner of the 10 x 10 pixels checked; (10, 0) goes unnoticed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int scene = 0;
    // Counts the scenes, untouched ones too, so the total shows where the tester stopped: a
    // failure ends the run at its scene, a warning lets all five render.
    D3DTest::AfterScene([&](IDirectDrawSurface7* target) {
      if (++scene != c.scene)
        return;
      DDSURFACEDESC2 d{};
      d.dwSize = kDDSurfaceDesc2Size;
      ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      ASSERT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 32u);
      auto* base = static_cast<uint8_t*>(d.lpSurface);
      auto put = [&](int x, int y) {
        // lPitch is the row length in bytes and may exceed the width times 4.
        std::memcpy(base + static_cast<ptrdiff_t>(y) * d.lPitch + x * 4, &c.rgb, 4);
      };
      if (c.x < 0) {
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 10; ++x)
            put(x, y);
      } else {
        put(c.x, c.y);
      }
      target->Unlock(nullptr);
    });
    D3DTester t;
    Run(t);
    EXPECT_EQ(t.mFailureReason, c.failure);
    EXPECT_EQ(t.mWarning, c.warning);
    EXPECT_EQ(scene, c.scenes);
    EXPECT_EQ(D3DTest::LiveDevices(), 0);
  }
  // The callback holds references to loop variables that are gone by now, so it is taken out.
  D3DTest::AfterScene(nullptr);
}

TEST_F(D3DTesterTest, DemoPlaybackTakesTheRecordedVerdict) {
  m3DApp.playing = true;
  // The app gives out the failure at the first string capture and the warning after it, so the
  // tester has to ask in that order.
  m3DApp.demoFailure = "Additive blend not supported.";
  m3DApp.demoWarning = "Low video memory.";
  m3DApp.demoTestRan = true;
  D3DTester t;
  EXPECT_FALSE(Run(t));
  EXPECT_EQ(t.mFailureReason, "Additive blend not supported.");
  EXPECT_EQ(t.mWarning, "Low video memory.");
  EXPECT_TRUE(t.mTestRan);
  // A verdict taken from a demo is not written to the registry cache.
  EXPECT_FALSE(ReadTest3D("Version", nullptr));
  EXPECT_EQ(DDrawTest::LiveDirectDraws(), 0);
}

TEST_F(D3DTesterTest, TheDisplayDerivesItsThreeDFlagFromTheVerdict) {
  struct Case {
    bool autoEnable;
    uint32_t videoMemory;
    bool is3D;
  } cases[] = {
      {true, 256u << 20, true}, // clean: automatic 3D on
      {true, 10u << 20, false}, // a fresh warning: off
      {false, 1u << 20, false}, // a failure: off
  };
  for (const Case& c : cases) {
    m3DApp.key.clear();
    m3DApp.autoEnable = c.autoEnable;
    m3DApp.wantsTest = true;
    GetDDrawConfig().videoMemory = c.videoMemory;
    Make3D();
    // Make3D has just set the flag. It now starts as the opposite of autoEnable, so true in the
    // first case and false in the last must come from the verdict.
    mDisplay->mIs3D = !c.autoEnable;
    mDisplay->Init(kWindow, true);
    ASSERT_TRUE(mDisplay->mD3DTester);
    EXPECT_EQ(mDisplay->mIs3D, c.is3D) << c.videoMemory;
    mDisplay.reset();
  }
}

} // namespace
