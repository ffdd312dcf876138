/*
 * Plays a logo animation as a chain of small state machines. Update counts whole updates and ticks
 * the ball's squash, while UpdateF moves the letters and the ball by fractions of an update. A
 * letter that settles starts the next one, the first to settle also creates the ball, and a
 * landing ball tilts a letter, which then carries it. Positions are kept as doubles and truncated
 * into mX and mY. A click and the last update both end in Finish.
 */
#include "game/screens/LogoScreen.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

constexpr int kLastUpdate = 501;
// The lines the ball lands on, one per landing (top of the ball).
constexpr double kLandingLines[3] = {199.0, 198.0, 304.0};
// Updates per squash cell for each landing; a squash shows three cells, so 6 lasts 18 updates.
constexpr int kSquashFrameLengths[3] = {6, 7, 5};
// The trail runs along y 227 from x 171, turning down at x 579 (image x 408).
constexpr int kTrailLeft = 171;
constexpr int kTrailTop = 227;
constexpr int kTrailCorner = 579;
// The corner on screen less the left edge: 579 - 171 = 408.
constexpr int kTrailCornerInImage = 408;

void PlaySound(int id) {
  if (gAppBase)
    gAppBase->PlaySoundById(id);
}

int Trunc(double v) { return static_cast<int>(v); }

} // namespace

Component::Component(Image* image, double x, double y)
    : mX(Trunc(x)), mY(Trunc(y)), mFX(x), mFY(y), mImage(image) {}

void Component::Draw(Graphics* g) { g->DrawImage(mImage, mX, mY); }

int Component::GetWidth() { return mImage ? mImage->GetWidth() : 0; }

int Component::GetHeight() { return mImage ? mImage->GetHeight() : 0; }

LogoLetter::LogoLetter(Image* image, double x, double y) : Component(image, x, y) {}

void LogoLetter::Draw(Graphics* g) {
  g->DrawImageF(mImage, static_cast<float>(mFX), static_cast<float>(mFY));
}

// A nonzero mVY is what sets a letter moving; those not yet started stay at y -250 because Move
// returns at once.
void LogoLetter::Start() {
  mDropping = true;
  mTargetY = 300.0;
  mVY = 12.0;
  mSpring = 0.4;
  PlaySound(SOUND_LOGO_WHOOSH);
}

// Falls until it passes mTargetY, is pulled back by the spring, and snaps to the line when it
// rises above it. In full updates a fresh letter falls from -250 to 308 in 40 steps, sinks to
// about 325, and is set to 300 on the way up.
void LogoLetter::Move(float fraction) {
  mSettled = false;
  if (mVY == 0)
    return;
  double f = fraction;
  mFY += mVY * f;
  if (mDropping) {
    if (mFY >= mTargetY)
      mDropping = false;
    else
      mVY += 0.1 * f;
  }
  if (!mDropping) {
    if (mFY < mTargetY) {
      mFY = mTargetY;
      mVY = 0;
      // A letter carrying the ball doesn't report settling, or UpdateF would start the next letter
      // a second time.
      mSettled = mBall == nullptr;
    } else {
      mVY += f * mSpring * (mTargetY - mFY);
    }
  }
  mY = Trunc(mFY);
  if (mBall) {
    mBall->mFY = mFY + mBallOffset;
    mBall->mY = Trunc(mBall->mFY);
  }
}

void LogoLetter::Tilt(Image* image, int dx, int dy, double vy, LogoBall* ball) {
  mImage = image;
  mX += dx;
  mFX += dx;
  mTargetY += dy;
  mDropping = true;
  mBall = ball;
  mVY = vy;
  mSpring = 0.04;
  // Keeps the ball's distance from the letter: a ball at 199.5 on a letter at 300 gives -100.5,
  // which Move adds back on each step.
  mBallOffset = ball ? ball->mFY - mFY : 0;
}

LogoBall::LogoBall() : Component(IMAGE_LOGO_BALL, -340.0, 650.0) {}

int LogoBall::GetWidth() { return mImage ? mImage->GetCellWidth() : 0; }

void LogoBall::Draw(Graphics* g) {
  if (!mImage)
    return;
  int cell = 0;
  // With a frame length of 6, timer values 0-5 show cell 1, 6-11 cell 2 and 12-17 cell 1 again.
  if (IsSquashing() && mSquashFrameLength > 0)
    cell = (mSquashTimer / mSquashFrameLength) % 2 + 1;
  g->DrawImageF(mImage, static_cast<float>(mFX), static_cast<float>(mFY),
                mImage->GetCellRect(cell));
}

void LogoBall::Move(float fraction) {
  if (mVX == 0)
    return;
  double f = fraction;
  // The ball slides on at half speed while squashed; its height is then left to the letter that
  // carries it.
  mFX += (IsSquashing() ? mVX / 2 : mVX) * f;
  mX = Trunc(mFX);
  if (IsSquashing())
    return;
  mFY += mVY * f;
  mVY += 0.1 * f;
  // The ball starts at y 650, already below the first line, so only a falling ball (mVY above 0)
  // may land.
  if (mLandings < 3 && mVY > 0 && mFY >= kLandingLines[mLandings]) {
    mSquashTimer = 0;
    mSquashFrameLength = kSquashFrameLengths[mLandings];
    if (mLandings == 2) {
      mFY = kLandingLines[2];
      mVY = 0;
      // A zero mVX marks the ball as stopped for good: Move ignores it from now on and Draw adds
      // the trademark.
      mVX = 0;
      PlaySound(SOUND_LOGO_LAND);
    } else {
      PlaySound(SOUND_LOGO_BOUNCE);
    }
    ++mLandings;
  }
  mY = Trunc(mFY);
}

void LogoBall::Tick() {
  if (!IsSquashing())
    return;
  if (++mSquashTimer < 3 * mSquashFrameLength)
    return;
  // The squash is over; the first two landings launch the ball again, from the height the letter
  // has carried it to. After the third no new speed is given.
  mSquashTimer = -1;
  mFY = mY;
  if (mLandings == 1) {
    mVX = 2.76;
    mVY = -2.8;
  } else if (mLandings == 2) {
    mVX = 1.98;
    mVY = -3.4;
  }
}

LogoScreen::LogoScreen(GameApp* app) : mApp(app) {
  int width = gAppBase ? gAppBase->mWidth : 800;
  int height = gAppBase ? gAppBase->mHeight : 600;
  Resize(0, 0, width, height);
  if (IMAGE_LOGO_BALL) {
    // The ball's image must be split into three columns before GetCellWidth or GetCellRect is used
    // on it.
    IMAGE_LOGO_BALL->mNumCols = 3;
    IMAGE_LOGO_BALL->mNumRows = 1;
  }
  struct Letter {
    int x;
    Image* image;
  } letters[] = {{130, IMAGE_LOGO_V},
                 {218, IMAGE_LOGO_O},
                 {302, IMAGE_LOGO_R},
                 {393, IMAGE_LOGO_L},
                 {484, IMAGE_LOGO_I}};
  for (const Letter& l : letters)
    mLetters.push_back(new LogoLetter(l.image, l.x, -250.0));
  mLetters.front()->Start();
}

LogoScreen::~LogoScreen() {
  for (LogoLetter* letter : mLetters)
    delete letter;
  mLetters.clear();
  delete mBall;
  mBall = nullptr;
}

void LogoScreen::Finish() {
  if (mFinished)
    return;
  // Set first, so a later click or update can't end the screen twice.
  mFinished = true;
  if (mApp)
    mApp->LogoScreenDone();
  if (mWidgetManager)
    mWidgetManager->RemoveWidget(this);
  if (gAppBase)
    gAppBase->DeferWidgetDelete(this);
}

void LogoScreen::Update() {
  Widget::Update();
  if (mFinished)
    return;
  if (mBall)
    mBall->Tick();
  if (++mCounter == kLastUpdate)
    Finish();
}

void LogoScreen::UpdateF(float fraction) {
  if (mFinished)
    return;
  for (size_t i = 0; i < mLetters.size(); ++i) {
    LogoLetter* letter = mLetters[i];
    letter->Move(fraction);
    if (!letter->mSettled)
      continue;
    if (i + 1 < mLetters.size())
      mLetters[i + 1]->Start();
    if (i == 0 && !mBall)
      mBall = new LogoBall();
  }
  if (mBall) {
    mBall->Move(fraction);
    // A landing tilts its letter once, however many partial updates share the update
    // in which the ball landed.
    if (mBall->mSquashTimer == 0 && mBall->mLandings > mTiltedLandings) {
      mTiltedLandings = mBall->mLandings;
      if (mBall->mLandings == 1)
        mLetters[1]->Tilt(IMAGE_LOGO_O_TILT, -4, 5, mBall->mVY, mBall);
      else if (mBall->mLandings == 2)
        mLetters[3]->Tilt(IMAGE_LOGO_L_TILT, -6, 17, mBall->mVY, mBall);
    }
  }
  Invalidate();
}

void LogoScreen::Draw(Graphics* g) {
  g->SetColor(Color::White);
  g->FillRect(0, 0, mWidth, mHeight);
  if (IMAGE_LOGO_CREATED_BY)
    g->DrawImage(IMAGE_LOGO_CREATED_BY, (mWidth - IMAGE_LOGO_CREATED_BY->GetWidth()) / 2, 170);
  // Drawn last to first, so an earlier letter lies over a later one.
  for (auto it = mLetters.rbegin(); it != mLetters.rend(); ++it)
    (*it)->Draw(g);
  if (!mBall)
    return;
  // The trail is revealed up to the ball's centre: at x 371 it is 200 wide. Past the corner the
  // horizontal part stays at 408, and the part below it grows with the ball's height.
  int c = mBall->mX + mBall->GetWidth() / 2;
  Image* trail = IMAGE_LOGO_TRAIL;
  if (c > kTrailLeft && trail) {
    if (c > kTrailCorner) {
      int height = std::min(mBall->mY + mBall->GetHeight() / 2 - kTrailTop, trail->GetHeight());
      int width = trail->GetWidth() - kTrailCornerInImage;
      if (height > 0 && width > 0)
        g->DrawImage(trail, kTrailCorner, kTrailTop, Rect(kTrailCornerInImage, 0, width, height));
      if (mBall->mVX == 0 && IMAGE_LOGO_TRADEMARK)
        g->DrawImage(IMAGE_LOGO_TRADEMARK, mBall->mX + mBall->GetWidth() - 15,
                     mBall->mY + mBall->GetHeight() - IMAGE_LOGO_TRADEMARK->GetHeight() - 5);
      c = kTrailCorner;
    }
    int width = std::min(c - kTrailLeft, trail->GetWidth());
    if (width > 0)
      g->DrawImage(trail, kTrailLeft, kTrailTop, Rect(0, 0, width, trail->GetHeight()));
  }
  mBall->Draw(g);
}

void LogoScreen::MouseDown(int, int, int signedClickCount) {
  if (signedClickCount > 0)
    Finish();
}

} // namespace Lumo
