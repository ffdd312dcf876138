#include "FlowFixture.h"
#include "game/content/DynamicWidget.h"
#include "game/play/ActiveWidget.h"
#include "game/screens/IrisTransition.h"
#include "game/screens/MapMenu.h"
#include "game/screens/PuzzleSelectMenu.h"

namespace {

using Lumo::MapMenu;
using LumoTest::FlowTest;

class MapMenuTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    AddImage(u"map", 800, 600);
    AddImage(u"country_marker", 20, 20);
    AddImage(u"plane", 40, 20);
    AddImage(u"plane_trail", 8, 4);
    Lumo::DoubleConstants[u"plane_speed"] = 4.0;
    // Markers centred on the lands' places: 100 to the right, then back left of both.
    AddSet(0, u"one", {1}, 200, 300);
    AddSet(0, u"two", {1}, 300, 300);
    AddSet(0, u"three", {1}, 100, 300);
    AddSet(0, u"four", {1}, 400, 300);
    mProfile = CreatePlayer();
    mProfile->mModes[0][1].mUnlock = 1;
    mProfile->mModes[0][2].mUnlock = 1;
  }
  MapMenu* Open(bool fly) {
    auto* map = new MapMenu(fly);
    Lumo::ShowMenu(map);
    return map;
  }
  Lumo::ProfileState* mProfile = nullptr;
};

TEST_F(MapMenuTest, OpenLandsHaveMarkersAndTheAircraftStandsAtTheCurrentOne) {
  mProfile->mCurrentCountry = 1;
  MapMenu* map = Open(false);
  // The fourth land is closed: no marker.
  ASSERT_EQ(map->mMarkers.size(), 3u);
  EXPECT_EQ(map->mMarkers[0]->GetRect(), Lumo::Rect(190, 290, 20, 20));
  EXPECT_EQ(map->mMarkers[2]->GetRect(), Lumo::Rect(90, 290, 20, 20));
  ASSERT_NE(map->mAircraft, nullptr);
  EXPECT_EQ(map->mAircraft->mX, 290);
  EXPECT_EQ(map->mAircraft->mY, 290);
  EXPECT_FALSE(map->mFlying);
  Step(20);
  EXPECT_EQ(Top<MapMenu>(), map); // nothing happens without a click
  map->Close();
  Step();

  // A stored land that is not on the map (a damaged file) becomes the last one shown.
  mProfile->mCurrentCountry = 7;
  map = Open(false);
  EXPECT_EQ(map->mCurrentCountry, 2);
  EXPECT_EQ(map->mAircraft->mX, 90);
}

TEST_F(MapMenuTest, AfterAFinishedLandTheAircraftFliesToTheNewestAndTheIrisOpensItsPuzzles) {
  MapMenu* map = Open(true);
  EXPECT_TRUE(map->mFlying);
  EXPECT_EQ(mProfile->mCurrentCountry, 2);
  for (Lumo::Icon* marker : map->mMarkers)
    EXPECT_TRUE(marker->mDisabled);
  // Westwards: the aircraft faces left.
  EXPECT_TRUE(map->mAircraft->mTransform.mHaveScale);
  EXPECT_FLOAT_EQ(map->mAircraft->mTransform.mScaleX, -1.0f);
  // Centre to centre 110 pixels: a trail 20 pixels shorter.
  ASSERT_NE(map->mTrailImage, nullptr);
  EXPECT_EQ(map->mTrailImage->GetWidth(), 90);
  EXPECT_EQ(map->mTrailImage->GetHeight(), 4);

  int updates = 0;
  int aircraftX = 0;
  while (Top<MapMenu>() == map && updates < 200) {
    aircraftX = map->mAircraft->mX;
    Step();
    ++updates;
    if (updates == 2) {
      EXPECT_EQ(map->mTrailDrawn, -10); // nothing drawn for the first ten pixels
    } else if (updates == 10) {
      EXPECT_EQ(map->mTrailDrawn, 30);
    }
  }
  EXPECT_EQ(updates, 29); // 28 updates of up to 4 pixels, then the landing
  EXPECT_EQ(aircraftX, 80); // its centre on the marker's when it landed
  ASSERT_NE(Top<Lumo::IrisTransition>(), nullptr);
  EXPECT_EQ(CountOpen<MapMenu>(), 0);
  auto* puzzles = dynamic_cast<Lumo::PuzzleSelectMenu*>(*std::prev(mApp->mOpenMenus.end(), 2));
  ASSERT_NE(puzzles, nullptr);
  EXPECT_EQ(puzzles->mMode, 0);
  EXPECT_EQ(puzzles->mSet, 2);
}

TEST_F(MapMenuTest, TheCurrentLandsMarkerOpensItsPuzzlesWithoutAFlight) {
  mProfile->mCurrentCountry = 1;
  MapMenu* map = Open(false);
  Step();
  Lumo::Point p = map->mMarkers[1]->GetAbsPos();
  Manager()->MouseMove(p.mX + 5, p.mY + 5);
  Manager()->MouseDown(p.mX + 5, p.mY + 5, 1); // a press is enough
  EXPECT_TRUE(map->mFlying);
  EXPECT_FALSE(map->mAircraft->IsMoving());
  Step();
  EXPECT_NE(Top<Lumo::IrisTransition>(), nullptr);
  EXPECT_EQ(CountOpen<MapMenu>(), 0);
  EXPECT_EQ(mProfile->mCurrentCountry, 1);
}

TEST_F(MapMenuTest, APausedMapHoldsItsFlightAndCloseLandsGetNoTrail) {
  // Two lands 10 pixels apart: a flight with nothing to draw.
  Lumo::SetTable[0][1].mX = 210;
  mProfile->mModes[0][2].mUnlock = 0;
  MapMenu* map = Open(true);
  EXPECT_TRUE(map->mFlying);
  EXPECT_EQ(map->mTrailImage, nullptr);
  map->Close();
  Step();

  Lumo::SetTable[0][1].mX = 300;
  mProfile->mCurrentCountry = 0;
  map = Open(true);
  EXPECT_FALSE(map->mAircraft->mTransform.mHaveScale); // eastwards: as drawn
  Step(3);
  const int x = map->mAircraft->mX;
  const int drawn = map->mTrailDrawn;
  mApp->OnFocusLost();
  Step(50);
  EXPECT_EQ(map->mAircraft->mX, x);
  EXPECT_EQ(map->mTrailDrawn, drawn);
  EXPECT_EQ(Top<MapMenu>(), map);
  mApp->OnFocusGained();
  Step(50);
  EXPECT_EQ(CountOpen<MapMenu>(), 0);
}

TEST_F(MapMenuTest, TheBackButtonLeavesTheMap) {
  MapMenu* map = Open(false);
  Step();
  Click(map->mBackButton);
  Step();
  EXPECT_EQ(CountOpen<MapMenu>(), 0);
}

} // namespace
