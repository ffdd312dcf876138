/*
 * Shows the map and runs one flight at a time. FlyTo starts the aircraft and prepares a trail
 * image, UpdateF lengthens the trail, and Update notices that the aircraft has stopped and opens
 * the puzzles. mFlying links the three: it is set by FlyTo and cleared on landing. A marker's
 * index in mMarkers is also its set number in mode 0.
 */
#include "game/screens/MapMenu.h"

#include <algorithm>
#include <cmath>

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/DynamicWidget.h"
#include "game/content/GameStats.h"
#include "game/content/ProfileManager.h"
#include "game/content/SetStats.h"
#include "game/play/ActiveWidget.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/IrisTransition.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

MapMenu::MapMenu(bool fly) : Menu(ImageTable[u"map"], false, false) {
  mTrailImage = CreateSpriteImage(0, 0, true, true);
  mTrailTile = ImageTable[u"plane_trail"];
  if (gGameApp)
    gGameApp->PlayMusicTrack(GameMusic.mMap);
  mBackButton = AddButton(mWidth / 2, 500, u"map_back");

  ProfileState* profile = ProfileManager::GetCurrentProfile();
  const int count =
      profile ? std::min(static_cast<int>(profile->mModes[0].size()), GetSetCount(0)) : 0;
  Image* markerImage = ImageTable[u"country_marker"];
  const int markerHeight = markerImage ? markerImage->GetCellHeight() : 0;
  for (int i = 0; i < count; ++i) {
    // Stops at the first locked set instead of skipping it, which keeps marker index and set
    // number equal.
    if (profile->mModes[0][static_cast<size_t>(i)].mUnlock <= 0)
      break;
    const SetInfo& set = GetSetInfo(0, i);
    mMarkers.push_back(AddIcon(set.mX, set.mY - markerHeight / 2, markerImage));
  }
  // Must come before the clamp below, whose upper bound would be -1 with no markers.
  if (mMarkers.empty())
    return; // nowhere to stand or fly to

  // A stored land that is not on the map (a damaged file, fewer lands in the data)
  // becomes the nearest one that is.
  mCurrentCountry = profile ? profile->mCurrentCountry : 0;
  mCurrentCountry = std::clamp(mCurrentCountry, 0, static_cast<int>(mMarkers.size()) - 1);
  Icon* here = mMarkers[static_cast<size_t>(mCurrentCountry)];
  mAircraft = new DynamicWidget(here->mX, here->mY, ImageTable[u"plane"], 1.0, 0, 0);
  AddWidget(mAircraft);
  if (fly && mMarkers.size() >= 2)
    FlyTo(static_cast<int>(mMarkers.size()) - 1);
}

MapMenu::~MapMenu() {
  delete mTrailImage;
  mTrailImage = nullptr;
  // The markers, the aircraft and the button are children and go with the menu.
  mMarkers.clear();
}

void MapMenu::FlyTo(int country) {
  if (!mAircraft || country < 0 || country >= static_cast<int>(mMarkers.size()))
    return;
  // Disabled markers can't be pressed during the flight, so a second one can't begin. The back
  // button stays enabled.
  for (Icon* marker : mMarkers)
    marker->SetDisabled(true);
  mFlying = true;
  // With mFlying set and the aircraft at rest, the next Update treats this as a landing.
  if (country == mCurrentCountry)
    return;
  mCurrentCountry = country;
  // The profile takes the new land at departure, so leaving the map in mid-flight still keeps it.
  if (ProfileState* profile = ProfileManager::GetCurrentProfile())
    profile->mCurrentCountry = country;
  mSpeed = DoubleConstants[u"plane_speed"];

  const int px = mAircraft->mX + mAircraft->mWidth / 2;
  const int py = mAircraft->mY + mAircraft->mHeight / 2;
  Icon* target = mMarkers[static_cast<size_t>(country)];
  const int tx = target->mX + target->mWidth / 2;
  const int ty = target->mY + target->mHeight / 2;
  mAircraft->MoveTo(tx - mAircraft->mWidth / 2, ty - mAircraft->mHeight / 2, 0, 0, false, mSpeed,
                    false);
  // Only a flight to the left flips the aircraft.
  if (tx - px < 0)
    mAircraft->Flip(false);

  // Starting at -10 holds the trail back for the first 10 pixels of flight: after 110 pixels it is
  // 100 long.
  mTrailProgress = -10.0;
  mTrailDrawn = -10;
  const double dx = tx - px, dy = ty - py;
  const int distance = static_cast<int>(std::sqrt(dx * dx + dy * dy));
  // Leaves a gap of 10 at each end: a flight of 300 gets a trail of 280.
  const int width = distance - 20;
  delete mTrailImage;
  mTrailImage = nullptr;
  // Lands closer than the trail's two gaps get no trail.
  if (width >= 1 && mTrailTile && mTrailTile->GetHeight() > 0)
    mTrailImage = CreateSpriteImage(width, mTrailTile->GetHeight(), true, true);
  mTrailTransform = Transform();
  mTrailTransform.RotateRad(static_cast<float>(-std::atan2(dy, dx)));
  // The trail is turned to the line of flight and moved to the midpoint between start and target.
  mTrailTransform.Translate(static_cast<float>(tx + px) / 2.0f, static_cast<float>(ty + py) / 2.0f);
  if (gGameApp)
    gGameApp->PlaySoundByName(u"airplane");
}

void MapMenu::UpdateF(float fraction) {
  Menu::UpdateF(fraction);
  if (mInactive || !mFlying || !mAircraft || !mAircraft->IsMoving())
    return;
  mTrailProgress += fraction * mSpeed;
  const int length = static_cast<int>(mTrailProgress);
  // Redraws only when the length has grown by a whole pixel, not on every partial update.
  if (length == mTrailDrawn || length <= 0)
    return;
  mTrailDrawn = length;
  const int tileWidth = mTrailTile ? mTrailTile->GetWidth() : 0;
  if (!mTrailImage || tileWidth <= 0)
    return;
  mTrailImage->ClearBits();
  Graphics g(mTrailImage);
  // Whole tiles are laid while their left edge is within the length: 12-pixel tiles and a length
  // of 30 give tiles at 0, 12 and 24.
  for (int x = 0; x < mTrailDrawn && x < mTrailImage->GetWidth(); x += tileWidth)
    g.DrawImage(mTrailTile, x, 0);
  Invalidate();
}

void MapMenu::Update() {
  Menu::Update();
  // mClosing keeps a menu left by the back button from still opening the puzzles; an inactive menu
  // waits until it is active again.
  if (mClosing || mInactive || !mFlying || !mAircraft || mAircraft->IsMoving())
    return;
  // Landed: the land's puzzles open behind the iris.
  mFlying = false;
  if (gGameApp) {
    auto* iris = new IrisTransition(new PuzzleSelectMenu(0, mCurrentCountry, -1));
    gGameApp->AddMenu(iris->mDialogId, iris);
  }
  Close();
}

void MapMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  if (mFlying && mTrailImage)
    g->DrawImageTransform(mTrailImage, mTrailTransform, 0, 0);
}

void MapMenu::ButtonPressed(int id) {
  Menu::ButtonPressed(id);
  for (int i = 0; i < static_cast<int>(mMarkers.size()); ++i)
    if (mMarkers[static_cast<size_t>(i)]->mId == id) {
      // Acts on the press, not the click; the index found is the set to fly to.
      FlyTo(i);
      return;
    }
}

void MapMenu::ButtonClicked(int id) {
  Menu::ButtonClicked(id);
  if (mBackButton && id == mBackButton->mId) {
    ShowMainMenu();
    Close();
  }
}

} // namespace Lumo
