#include <cstdlib>
#include <vector>

#include "FlowFixture.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/IntroMenu.h"

namespace {

using Lumo::CreditsMenu;
using LumoTest::FlowTest;

class HelpScreensTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    AddImage(u"Background", 800, 600);
    Lumo::LocalizedText[u"elapsed_time"] = u"%d h %02d min";
    Lumo::LocalizedText[u"credits_disclaimer"] = u"fiction";
  }
};

TEST_F(HelpScreensTest, TheCreditsScrollThroughTheBandAndStartAgainPastTheList) {
  // An empty list: the disclaimer alone, entering at 505 and wrapping past offset 40.
  auto* empty = new CreditsMenu();
  EXPECT_EQ(empty->mListHeight, 40);
  Lumo::ShowMenu(empty);
  int y = 0;
  EXPECT_TRUE(HasText(DrawTexts(empty), u"fiction", nullptr, &y));
  EXPECT_EQ(y, 505);
  // 390 pixels at 0.4 an update, then back to the start.
  int steps = 0;
  double highest = empty->mScrollOffset;
  while (empty->mScrollOffset != CreditsMenu::kStartOffset || steps == 0) {
    highest = std::max(highest, empty->mScrollOffset);
    Step();
    ASSERT_LT(++steps, 2000);
  }
  EXPECT_NEAR(steps, 976, 1);
  EXPECT_NEAR(highest, 40.0, 0.5);
  empty->Close();
  Step();

  Lumo::Credits = {{u"Code", u""}, {u"", u"Ann"}, {u"", u"Bea"}};
  auto* menu = new CreditsMenu();
  EXPECT_EQ(menu->mListHeight, 40 + 44 + 36 + 36);
  Lumo::ShowMenu(menu);
  auto texts = DrawTexts(menu);
  int annY = 0, beaY = 0, codeY = 0;
  EXPECT_TRUE(HasText(texts, u"Code", nullptr, &codeY));
  EXPECT_TRUE(HasText(texts, u"Ann", nullptr, &annY));
  EXPECT_TRUE(HasText(texts, u"Bea", nullptr, &beaY));
  EXPECT_EQ(codeY, 485 + 10);
  EXPECT_EQ(annY, 485 + 44);
  EXPECT_EQ(beaY, annY + 36);
  EXPECT_TRUE(HasText(texts, u"v1.1"));

  // A paused game holds the list.
  Step(10);
  const double offset = menu->mScrollOffset;
  mApp->OnFocusLost();
  Step(10);
  EXPECT_DOUBLE_EQ(menu->mScrollOffset, offset);
  mApp->OnFocusGained();
  Step(10);
  EXPECT_GT(menu->mScrollOffset, offset);

  Click(menu->mBackButton);
  Step();
  EXPECT_EQ(CountOpen<CreditsMenu>(), 0);
}

TEST_F(HelpScreensTest, TheCreditsHeadingsAndDisclaimerLieOnPlatesTheNamesOnTheBackdrop) {
  // A plain plate colour, so what lies under each line can be read back.
  auto* plate = new Lumo::MemoryImage();
  plate->Create(30, 30);
  {
    Lumo::Graphics g(plate);
    g.SetColor(Lumo::Color(40, 20, 10));
    g.FillRect(0, 0, 30, 30);
  }
  delete Lumo::ImageTable[u"credits_plate"];
  Lumo::ImageTable[u"credits_plate"] = plate;
  Lumo::Credits = {{u"Code", u""}, {u"", u"Ann"}};
  auto* menu = new CreditsMenu();
  Lumo::ShowMenu(menu);
  menu->mScrollOffset = 0; // the list high in the band
  mDrawn.clear();
  Lumo::MemoryImage image;
  image.Create(800, 600);
  Lumo::Graphics g(&image);
  menu->Draw(&g);
  // Whether the pixel half way up a line's letters is the plate's, left of the line,
  // in its middle and right of it (the test fonts are 10 pixels a letter and 16 above
  // the baseline); a channel may round by one.
  auto onPlate = [&](const std::u16string& text) {
    int x = 0, y = 0;
    EXPECT_TRUE(HasText(mDrawn, text, &x, &y)) << Lumo::WStringToString(text);
    const int width = 10 * static_cast<int>(text.size());
    std::vector<bool> plated;
    for (int px : {x - 8, x + width / 2, x + width + 7}) {
      const Lumo::Color c(static_cast<int>(image.GetBits()[(y - 8) * 800 + px]));
      plated.push_back(std::abs(c.mRed - 40) <= 1 && std::abs(c.mGreen - 20) <= 1 && std::abs(c.mBlue - 10) <= 1);
    }
    return plated;
  };
  EXPECT_EQ(onPlate(u"Code"), std::vector<bool>(3, true));
  EXPECT_EQ(onPlate(u"fiction"), std::vector<bool>(3, true));
  EXPECT_EQ(onPlate(u"Ann"), std::vector<bool>(3, false));
  menu->Close();
  Step();
}

TEST_F(HelpScreensTest, TheCreditsShowThePlayersPlayTimeAsItWasWhenOpened) {
  AddSet(0, u"sands", {1});
  Lumo::ProfileState* profile = CreatePlayer();
  profile->mHours = 3;
  profile->mMinutes = 7;
  CreditsMenu menu;
  EXPECT_EQ(menu.mElapsedTime, u"3 h 07 min");
}

TEST_F(HelpScreensTest, TheScriptsOkAddsTheContinueButtonOfTheIntroAndTheTips) {
  AddSet(0, u"sands", {1});
  AddSet(0, u"dunes", {1});
  Lumo::ProfileState* profile = CreatePlayer();
  profile->mStarted = true;
  const LumoTest::Command ok = {{u"tag", u"ok"}, {u"label", u"go"}, {u"x", u"400"}, {u"y", u"500"}};
  AddScript(u"intro", {{{u"tag", u"pause"}, {u"time", u"5"}}, ok, {{u"tag", u"wait"}}});
  AddScript(u"tips", {ok});

  auto* intro = new Lumo::IntroMenu();
  Lumo::ShowMenu(intro);
  Step();
  EXPECT_EQ(intro->mContinueButton, nullptr);
  Step(10);
  ASSERT_NE(intro->mContinueButton, nullptr);
  EXPECT_EQ(intro->mContinueButton->GetRect(), Lumo::Rect(360, 500, 80, 30));
  Click(intro->mContinueButton);
  Step();
  // On into play; the intro is gone.
  EXPECT_EQ(CountOpen<Lumo::IntroMenu>(), 0);
  for (Lumo::Menu* m : std::vector<Lumo::Menu*>(mApp->mOpenMenus.begin(), mApp->mOpenMenus.end()))
    m->Close();
  Step();

  auto* tips = new Lumo::TipsMenu();
  Lumo::ShowMenu(tips);
  Step();
  ASSERT_NE(tips->mContinueButton, nullptr);
  Click(tips->mContinueButton);
  Step();
  EXPECT_EQ(CountOpen<Lumo::TipsMenu>(), 0);
}

} // namespace
