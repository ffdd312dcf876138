#pragma once
// A full-screen splash picture read by its bare name ("splash", "splash2"), shown for
// 401 updates or until a left or middle click. A missing picture skips the screen.

#include <string>

#include "widgets/Widget.h"

namespace Lumo {

class GameApp;
class Graphics;
class Image;

class DistributorScreen : public Widget {
public:
  DistributorScreen(GameApp* app, const std::string& imageName);
  ~DistributorScreen() override;

  void Update() override;
  void Draw(Graphics* g) override;
  void MouseDown(int x, int y, int signedClickCount) override;

  // Leaves the widget manager, goes to deferred deletion, then the application shows
  // what comes next.
  void Finish();

  int mCounter = 0; // updates shown
  Image* mImage = nullptr; // owned; null when the file is missing
  GameApp* mApp = nullptr;
  bool mFinished = false;
};

} // namespace Lumo
