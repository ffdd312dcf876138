/*
 * Checks the app's life from start to shutdown: the order of the start steps, the display
 * fallbacks, the exit codes, and what happens at exit or in a crash. The display's results are
 * scripted through a queue set before Start, which returns -1 on success and an exit code
 * otherwise. Error boxes are recorded by the host, which can also answer them. Tests with several
 * cases tear the fixture down and set it up again, because windows, registry and boxes must not
 * carry over.
 */
#include "AppFixture.h"
#include "graphics/D3DInterface.h"
#include "graphics/ImageLib.h"

namespace {

using Lumo::AppDisplay;

class StartupTest : public AppFixture {};

TEST_F(StartupTest, StartsInOrderWithBothWindowsTheDisplayAndTheManagers) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  EXPECT_TRUE(a.mInitialized);
  std::vector<std::string> expect = {"InitStart", "BeforeMainWindow", "BeforeDisplayInit", "AfterDisplayInit",
                                     "InitEnd"};
  std::vector<std::string> got;
  // Focus entries depend on when activation messages arrive, so they are left out before the order
  // is compared.
  for (const auto& s : a.log)
    if (s != "FocusLost" && s != "FocusGained")
      got.push_back(s);
  EXPECT_EQ(got, expect);
  ASSERT_NE(a.mHWnd, nullptr);
  ASSERT_NE(a.mInvisHWnd, nullptr);
  EXPECT_EQ(Lumo::HostWindowOf(a.mInvisHWnd), 0u) << "the hidden window needs no host window";
  auto& w = host->windows.at(Lumo::HostWindowOf(a.mHWnd));
  EXPECT_EQ(w.desc.width, 800);
  EXPECT_EQ(w.desc.height, 600);
  EXPECT_TRUE(w.desc.decorated);
  EXPECT_EQ(w.desc.title, u"LumoApp");
  // centred, 38.2 % down the free height of the fake's 1920 x 1040 work area
  EXPECT_EQ(w.desc.x, (1920 - 800) / 2);
  // The free height is 1040 - 600 = 440, and 38.2 % of it is 168.08, cut to 168.
  EXPECT_EQ(w.desc.y, static_cast<int>(0.382 * (1040 - 600)));
  ASSERT_NE(a.sound, nullptr);
  ASSERT_NE(a.music, nullptr);
  EXPECT_EQ(a.display->inits, std::vector<bool>{true});
  EXPECT_EQ(a.mSyncRefreshRate, 60);
}

TEST_F(StartupTest, ExitCodesOfEachStartFailure) {
  struct Case {
    const char* what;
    std::string missingLibrary;
    bool windowed;
    // One result for each display initialisation, in order; an empty script lets the display
    // succeed.
    std::deque<int> script;
    // 0 when a library is missing, 1 when the display cannot be brought up even after the
    // fallback.
    int code;
    std::string boxText; // start of the box shown
  } cases[] = {
      {"no display library", "ddraw.dll", true, {}, 0, "This application requires DirectX to run."},
      {"no sound library", "dsound.dll", true, {}, 0, "This application requires DirectX to run."},
      {"display fails outright", "", true, {AppDisplay::RESULT_DD_CREATE_FAIL}, 1,
       "Failed to initialize DirectDraw: RESULT_DD_CREATE_FAIL scripted"},
      {"colour depth in a window, then full screen refused", "", true,
       {AppDisplay::RESULT_INVALID_COLORDEPTH, AppDisplay::RESULT_EXCLUSIVE_FAIL}, 1,
       "Failed to initialize DirectDraw: RESULT_EXCLUSIVE_FAIL"},
      {"full screen refused, then the window's colour depth", "", false,
       {AppDisplay::RESULT_DISPCHANGE_FAIL, AppDisplay::RESULT_INVALID_COLORDEPTH}, 1,
       "Please set your desktop color depth to 16 bit."},
      {"2D fails after 3D failed", "", true, {AppDisplay::RESULT_3D_FAIL, AppDisplay::RESULT_FAIL}, 1,
       "Failed to initialize DirectDraw: RESULT_FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (!c.missingLibrary.empty())
      host->SetLibraryMissing(c.missingLibrary);
    TestApp& a = Make();
    a.mIsWindowed = c.windowed;
    a.script = c.script;
    // Without the stored choice the app would start in 2D. It must be written before Start, which
    // reads it.
    if (c.script.size() > 1 && c.script.front() == AppDisplay::RESULT_3D_FAIL)
      a.WriteRegistryBool("Is3D", true); // the stored choice turns 3D on
    EXPECT_EQ(Start(a), c.code);
    ASSERT_FALSE(host->boxes.empty());
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(host->boxes.back().text.rfind(c.boxText, 0), 0u) << host->boxes.back().text;
    EXPECT_EQ(host->boxes.back().icon, Lumo::HostBoxIcon::Error);
  }
}

TEST_F(StartupTest, DisplayFallbacksBetweenWindowFullScreenAnd3D) {
  struct Case {
    const char* what;
    bool windowed;
    std::deque<int> script;
    // Two entries mean a second attempt: {true, false} is a window tried first, then full screen.
    std::vector<bool> inits; // windowed flag of each Init
    bool forcedFull, forcedWindowed, windowedAfter;
  } cases[] = {
      {"colour depth in a window: full screen", true, {AppDisplay::RESULT_INVALID_COLORDEPTH}, {true, false}, true,
       false, false},
      {"exclusive mode refused: a window", false, {AppDisplay::RESULT_EXCLUSIVE_FAIL}, {false, true}, false, true,
       true},
      {"3D fails: 2D in the same mode", true, {AppDisplay::RESULT_3D_FAIL}, {true, true}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    TestApp& a = Make();
    a.mIsWindowed = c.windowed;
    a.script = c.script;
    if (c.script.front() == AppDisplay::RESULT_3D_FAIL) {
      a.WriteRegistryBool("Is3D", true); // the stored choice turns 3D on
    }
    ASSERT_EQ(Start(a), -1);
    EXPECT_EQ(a.display->inits, c.inits);
    // A fallback that changes the mode also pins it with a forced flag; falling back from 3D to 2D
    // keeps the mode and sets neither.
    EXPECT_EQ(a.mForceFullscreen, c.forcedFull);
    EXPECT_EQ(a.mForceWindowed, c.forcedWindowed);
    EXPECT_EQ(a.mIsWindowed, c.windowedAfter);
    EXPECT_FALSE(a.Is3DOn());
    EXPECT_TRUE(IsWindow(a.mHWnd));
  }
}

TEST_F(StartupTest, AWindowThatDoesNotFitStartsFullScreenAndStaysThere) {
  // The game area alone is 800 wide, so with its frame the window is wider than this work area,
  // although the height would do.
  host->workArea = RECT{0, 0, 800, 700};
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  EXPECT_TRUE(a.mForceFullscreen);
  EXPECT_FALSE(a.mIsWindowed);
  EXPECT_EQ(a.display->inits, std::vector<bool>{false});
  a.SetWindowedMode(true);
  EXPECT_FALSE(a.mIsWindowed) << "the forced flag pins full screen";
  // Alt+Enter is refused as well and never reaches the widgets
  Send(WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
  Drain();
  // Still the single initialisation from the start: the refused toggle did not touch the display.
  EXPECT_EQ(a.display->inits.size(), 1u);
  EXPECT_FALSE(a.mWidgetManager->mKeyDown[VK_RETURN]);
}

TEST_F(StartupTest, ABadResourceManifestEndsWithCodeZero) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  try {
    // The fatal path ends in an exit, which the fixture turns into an exception so that the code
    // can be checked; returning normally is the failure here.
    a.ReadResourceManifest();
    FAIL() << "expected an exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  ASSERT_FALSE(host->boxes.empty());
  EXPECT_EQ(host->boxes.back().caption, "FATAL ERROR");
}

TEST_F(StartupTest, ShutdownIsOnceAndFromOtherThreadsOnlyARequest) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  // Shutting down from a second thread only sets a request, as the windows and the display belong
  // to the main thread.
  std::thread other([&] { a.BeginShutdown(); });
  other.join();
  EXPECT_FALSE(a.mShutdown);
  EXPECT_TRUE(a.mShutdownRequested);
  a.mUpdateAppState = 1;
  // The main thread's next step picks the request up and does the real shutdown. The second call
  // below finds it done, so the start of the shutdown is logged once.
  a.AdvanceTiming(true);
  EXPECT_TRUE(a.mShutdown);
  a.BeginShutdown();
  EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "ShutdownStart"), 1);
  EXPECT_FALSE(host->windows.at(Lumo::HostWindowOf(a.mHWnd)).shown);
}

TEST_F(StartupTest, FatalBoxesAreSuppressedAfterShutdown) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  size_t before = host->boxes.size();
  a.BeginShutdown();
  // Called after the shutdown has begun, so the count of boxes must not grow.
  a.ShowFatalError(u"late");
  EXPECT_EQ(host->boxes.size(), before);
}

TEST_F(StartupTest, HardwareAccelerationQuestionsAtExit) {
  struct Case {
    const char* what;
    bool stored;       // Is3D in the registry (false) before the run
    bool switchOn;     // 3D switched on during the run
    // Stands for a failure the renderer reports through a global flag, set by hand below.
    bool targetFailed; // the renderer could not select its render target
    bool screensaver;
    int answer; // button index of the box: 0 yes, 1 no
    bool asked;
    // Three states are needed, since a stored false and no value at all lead to different
    // behaviour at the next start.
    int storedAfter; // -1: absent
  } cases[] = {
      {"switched on, nothing stored: asked, yes stores it", false, true, false, false, 0, true, 1},
      {"switched on, nothing stored: asked, no leaves it", false, true, false, false, 1, true, -1},
      {"a stored choice is simply updated", true, true, false, false, 1, false, 1},
      {"a failed render target: no switches 3D off", false, false, true, false, 1, true, 0},
      {"a failed render target: yes keeps the setting", false, false, true, false, 0, true, -1},
      {"a failed render target: never asked in screensaver mode", false, false, true, true, 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    TestApp& a = Make();
    a.mIsWindowed = true;
    if (c.stored)
      a.WriteRegistryBool("Is3D", false);
    ASSERT_EQ(Start(a), -1);
    if (c.switchOn) {
      // Switching 3D on during the run is what makes the app ask or store at exit.
      a.Set3DOn(true, true);
      ASSERT_TRUE(a.Is3DOn());
    }
    a.mIsScreenSaver = c.screensaver;
    Lumo::gD3DRenderTargetFailed = c.targetFailed;
    // The answer has to be in place before the app is destroyed, as the question comes from its
    // destruction.
    host->boxAnswers = {c.answer};
    size_t before = host->boxes.size();
    app.reset();
    // The flag is global and would otherwise bring the question up in the following cases and
    // tests.
    Lumo::gD3DRenderTargetFailed = false;
    EXPECT_EQ(host->boxes.size() > before, c.asked);
    TestApp& b = Make();
    bool v = false;
    // A new app on the same registry reads what the old one left; a failed read counts as -1,
    // absent.
    bool present = b.ReadRegistryBool("Is3D", &v);
    EXPECT_EQ(present ? (v ? 1 : 0) : -1, c.storedAfter);
  }
}

TEST_F(StartupTest, TheJpeg2000CodecIsOpenFromConstructionToTheStop) {
  // The load count belongs to the process, so a codec left open by something earlier is closed
  // first to begin at 0.
  Lumo::ImageLib::CloseJPEG2000Codec();
  ASSERT_EQ(Lumo::LibraryLoadCount("j2k-codec.dll"), 0);
  TestApp& a = Make();
  EXPECT_EQ(Lumo::LibraryLoadCount("j2k-codec.dll"), 1);
  a.BeginShutdown();
  EXPECT_EQ(Lumo::LibraryLoadCount("j2k-codec.dll"), 0);
}

TEST_F(StartupTest, CrashTextAndCrashState) {
  TestApp& a = Make();
  a.mIsWindowed = false;
  a.mProductVersion = "v1.1";
  a.mPrimaryThreadId = 0x1A2B;
  a.mTimeLoaded = host->now;
  // 3723000 ms is 3600 + 120 + 3 seconds, shown as 01:02:03. The thread id appears in hexadecimal.
  host->now += 3723000;
  EXPECT_EQ(a.GetCrashInfoText(),
            "Product: Pellam Orinth\r\nVersion: v1.1\r\nTime Loaded: 01:02:03\r\nFullscreen: Yes\r\n"
            "Primary ThreadId: 1A2B\r\n");
  ASSERT_EQ(Start(a), -1);
  // After a crash the music must be silent, the window hidden and the arrow back, so that a report
  // can be seen and used.
  a.OnCrash();
  EXPECT_TRUE(a.mCrashed);
  EXPECT_EQ(a.music->applied.back(), 0.0);
  EXPECT_FALSE(host->windows.at(Lumo::HostWindowOf(a.mHWnd)).shown);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(WindowPlacement, CentredOrKeptFourPixelsInsideTheWorkArea) {
  struct Case {
    int px, py, x, y;
  } cases[] = {
      {-1, -1, 557, 157}, {0, 0, 4, 4}, {-500, 2000, 4, 1040 - 4 - 629}, {1500, 300, 1920 - 4 - 806, 300},
      {100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    // A preferred place of -1, -1 means none: x is (1920 - 806) / 2 = 557 and y is 0.382 * 411,
    // cut to 157. Other places are pulled in to a margin of 4: y 2000 becomes 1040 - 4 - 629 =
    // 407, x 1500 becomes 1110, and 100, 100 stays.
    POINT p = Lumo::LumoAppBase::PlaceWindow(RECT{0, 0, 1920, 1040}, 806, 629, c.px, c.py);
    EXPECT_EQ(p.x, c.x) << c.px << "," << c.py;
    EXPECT_EQ(p.y, c.y) << c.px << "," << c.py;
  }
}

} // namespace
