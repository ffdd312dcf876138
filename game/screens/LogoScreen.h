#pragma once
// The company logo that opens the game: five letters fall into place one after the
// other, a ball flies in, bounces on two letters that tilt under it, and lands with a
// trail drawn behind it. A left or middle click, or the 501st update, ends it.

#include <vector>

#include "widgets/Widget.h"

namespace Lumo {

class GameApp;
class Graphics;
class Image;

// A small sprite of the logo animation.
class Component {
public:
  Component(Image* image, double x, double y);
  virtual ~Component() = default;
  virtual void Draw(Graphics* g);
  virtual void Tick() {}
  virtual int GetWidth();
  virtual int GetHeight();
  virtual Image* GetImage() { return mImage; }

  int mX = 0;
  int mY = 0;
  double mFX = 0;
  double mFY = 0;
  Image* mImage = nullptr; // not owned
};

class LogoBall;

// One falling letter. It drops, springs about its resting line and comes to rest; a
// ball landing on it tilts it and it carries the ball while it settles again.
class LogoLetter : public Component {
public:
  LogoLetter(Image* image, double x, double y);
  void Draw(Graphics* g) override;

  void Start();
  void Move(float fraction);
  void Tilt(Image* image, int dx, int dy, double vy, LogoBall* ball);

  double mVY = 0;
  double mTargetY = 0;
  double mSpring = 0;
  bool mDropping = false;
  bool mSettled = false;        // only in the partial update in which it came to rest
  LogoBall* mBall = nullptr;    // carried, not owned
  double mBallOffset = 0;
};

// The ball: three cells side by side (the ball, then two squash frames). It lands on
// three lines, squashes each time, and stops for good on the third.
class LogoBall : public Component {
public:
  LogoBall();
  void Draw(Graphics* g) override;
  void Tick() override;
  // The width of one cell: the ball itself.
  int GetWidth() override;

  void Move(float fraction);
  bool IsSquashing() const { return mSquashTimer >= 0; }

  double mVX = 4.41;
  double mVY = -9.6;
  int mLandings = 0;
  int mSquashTimer = -1;
  int mSquashFrameLength = 0;
};

class LogoScreen : public Widget {
public:
  explicit LogoScreen(GameApp* app);
  ~LogoScreen() override;

  void Update() override;
  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;
  void MouseDown(int x, int y, int signedClickCount) override;

  // Ends the screen: the application goes on to the next one, and this one leaves
  // the widget manager and is deleted after the update pass.
  void Finish();

  std::vector<LogoLetter*> mLetters; // owned
  LogoBall* mBall = nullptr;          // owned
  int mCounter = 0; // updates shown
  GameApp* mApp = nullptr;
  bool mFinished = false;
  int mTiltedLandings = 0; // landings whose letter has tilted
};

} // namespace Lumo
