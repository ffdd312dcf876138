/*
 * Drives the application object through its members to check the launching of web addresses, the
 * product version and the string table. Tests start from Make() and then act on the returned
 * application. The shared host member plays the desktop: it records opened addresses, supplies the
 * clock and decides whether a launch succeeds. Fields such as mIsOpeningURL and mShutdown are read
 * and also set by hand, so one test can run many cases on one application.
 */
#include "AppFixture.h"
#include "support/TestSupport.h"

namespace {

class UrlTest : public AppFixture {};

TEST_F(UrlTest, OnlyWebAddressesAreOpened) {
  TestApp& a = Make();
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"http://www.example.com/", true},
      {"HTTPS://www.example.com/a?b=c", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"mailto:x@example.com", false},
      {"http://example.com/a b", false},
      {"https://example.com/\n--option", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The record is emptied first, so that a size of 1 or 0 below speaks of this address alone.
    host->openedUrls.clear();
    EXPECT_EQ(a.LaunchUrl(c.url, false), c.opened) << c.url;
    EXPECT_EQ(host->openedUrls.size(), c.opened ? 1u : 0u) << c.url;
    EXPECT_EQ(a.mIsOpeningURL, c.opened) << "a refused launch is not pending: " << c.url;
    // An accepted address leaves the flag set. Without this reset, a refused address after it
    // would seem to be pending.
    a.mIsOpeningURL = false;
  }
}

TEST_F(UrlTest, OneLaunchWhilePendingAndABrowserThatFailsToStart) {
  TestApp& a = Make();
  EXPECT_TRUE(a.LaunchUrl("https://example.com/", false));
  // Repeating the pending address reports success but does not reach the host, so the count stays
  // at 1. A different address goes through and makes it 2.
  EXPECT_TRUE(a.LaunchUrl("https://example.com/", false));
  EXPECT_EQ(host->openedUrls.size(), 1u);
  EXPECT_TRUE(a.LaunchUrl("https://example.com/other", false));
  EXPECT_EQ(host->openedUrls.size(), 2u);

  // The flag is still set from the launches above. Cleared here, it shows that a launch the host
  // reports as failed does not set it again.
  a.mIsOpeningURL = false;
  host->openUrlResult = false;
  EXPECT_FALSE(a.LaunchUrl("https://example.com/", false));
  EXPECT_FALSE(a.mIsOpeningURL);
}

TEST_F(UrlTest, TheWatchdogJudgesByFocusAndASteadyTimer) {
  TestApp& a = Make();
  a.mReadFromRegistry = false;
  uint32_t t0 = host->now;

  // the browser takes the focus: launched, and quit-after shuts down
  a.LaunchUrl("https://example.com/", true);
  // Only 100 ms have passed, far less than the times in the table below, so the focus argument
  // alone settles this launch. The shutdown comes from the true given to LaunchUrl.
  a.CheckUrlWatchdog(t0 + 100, true);
  EXPECT_FALSE(a.mIsOpeningURL);
  EXPECT_TRUE(a.mShutdown);

  TestApp& b = Make();
  // The rows close in on the limits from both sides: an inactive program stops waiting between
  // 7000 and 9000 ms, an active one between 11000 and 13000, and the timer counts as steady from
  // somewhere between 4000 and 6000.
  struct Case {
    uint32_t after;     // ms since the launch
    uint32_t steadyFor; // ms the timer has run without a gap
    bool active;
    bool pending;       // still pending afterwards
  } cases[] = {
      {9000, 6000, false, false}, // inactive for long: it came up behind
      {7000, 6000, false, true},  // not yet
      {9000, 4000, false, true},  // the timer was not steady
      {11000, 6000, true, true},  // active, not yet a failure
      {13000, 6000, true, false}, // failed
  };
  for (const Case& c : cases) {
    b.mShutdown = false;
    b.mIsOpeningURL = false;
    uint32_t start = host->now;
    b.LaunchUrl("https://example.com/", false);
    b.mActive = c.active;
    uint32_t now = start + c.after;
    // The time of the last gap is worked back from the wanted steady run: 9000 after the launch
    // with 4000 steady puts it 5000 after the launch. The watchdog takes the time as an argument,
    // so nothing has to wait.
    b.mLastBigDelayTime = now - c.steadyFor;
    b.CheckUrlWatchdog(now, false);
    EXPECT_EQ(b.mIsOpeningURL, c.pending) << c.after << " " << c.steadyFor << " " << c.active;
    EXPECT_FALSE(b.mShutdown);
  }
}

class VersionTest : public AppFixture {};

TEST_F(VersionTest, TheProgramsOwnVersionAndNothingElsewhere) {
  char self[4096];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  TestApp& a = Make();
  EXPECT_EQ(a.mProductVersion, "v1.1");
  EXPECT_EQ(a.ReadProductVersion(self), "v1.1");
  LumoTest::TempDir dir;
  // The two letters open a Windows executable but nothing follows them, so there is no version to
  // find and the result is empty.
  EXPECT_EQ(a.ReadProductVersion(dir.Write("other.exe", "MZ").string()), "");
  EXPECT_EQ(a.ReadProductVersion("/no/such/file"), "");

  Lumo::SetLibraryFunctionMissing("version.dll", "VerQueryValueA");
  EXPECT_EQ(a.ReadProductVersion(self), "") << "a missing function leaves the version empty";
  Lumo::ClearLibrarySwitches();
  // The version is already filled in when Make() returns, so the library has to be switched off
  // before a new application is made.
  app.reset();
  Lumo::SetLibraryMissing("version.dll");
  EXPECT_EQ(Make().mProductVersion, "") << "so does a missing library";
}

class StringTableTest : public AppFixture {};

TEST_F(StringTableTest, DefaultsLookupsWithTheirDefaultAndReplacement) {
  TestApp& a = Make();
  struct Case {
    const char* id;
    const char16_t* text;
  } defaults[] = {
      {"DIALOG_BUTTON_OK", u"OK"},
      {"DIALOG_BUTTON_CANCEL", u"CANCEL"},
      {"UPDATE_CHECK_TITLE", u"Update Check"},
      {"UPDATE_CHECK_BODY", u"Checking if there are any updates available for this product ..."},
      {"UP_TO_DATE_TITLE", u"Up to Date"},
      {"UP_TO_DATE_BODY", u"There are no updates available for this product at this time."},
      {"NEW_VERSION_TITLE", u"New Version"},
      {"NEW_VERSION_BODY", u"There is an update available for this product.  Would you like to visit the web "
                           u"site to download it?"},
  };
  for (const Case& c : defaults)
    EXPECT_EQ(a.LookupString(c.id, u"-"), c.text) << c.id;
  // The count would reveal a default string that has no row above.
  EXPECT_EQ(a.mStringTable.size(), 8u);
  EXPECT_EQ(a.LookupString("FATAL_ERROR", u"FATAL ERROR"), u"FATAL ERROR") << "absent: the default as given";
  EXPECT_EQ(a.LookupString("dialog_button_ok", u"x"), u"x") << "ids compare exactly";
  // Storing under a known id replaces its text, and under a new id adds it. From then on the
  // default passed by the caller is not used.
  a.StoreString("DIALOG_BUTTON_OK", u"Gut");
  a.StoreString("FATAL_ERROR", u"Fehler");
  EXPECT_EQ(a.LookupString("DIALOG_BUTTON_OK", u"-"), u"Gut");
  EXPECT_EQ(a.LookupString("FATAL_ERROR", u"FATAL ERROR"), u"Fehler");
  EXPECT_EQ(a.LookupStringNarrow("FATAL_ERROR", "FATAL ERROR"), "Fehler");
}

} // namespace
