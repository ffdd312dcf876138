/*
 * Update and MouseDown both end in Finish, which mFinished lets through once: the deletion is
 * deferred, so the object can still be called afterwards. The widget leaves the manager before
 * SplashDone brings on what follows.
 */
#include "game/screens/DistributorScreen.h"

#include "core/app/LumoAppBase.h"
#include "game/screens/GameApp.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {
constexpr int kShownUpdates = 400;
} // namespace

DistributorScreen::DistributorScreen(GameApp* app, const std::string& imageName) : mApp(app) {
  int width = gAppBase ? gAppBase->mWidth : 800;
  int height = gAppBase ? gAppBase->mHeight : 600;
  Resize(0, 0, width, height);
  if (gAppBase)
    mImage = gAppBase->LoadImageFile(imageName, true);
}

DistributorScreen::~DistributorScreen() {
  delete mImage;
  mImage = nullptr;
}

void DistributorScreen::Finish() {
  if (mFinished)
    return;
  mFinished = true;
  if (mWidgetManager)
    mWidgetManager->RemoveWidget(this);
  if (gAppBase)
    gAppBase->DeferWidgetDelete(this);
  if (mApp)
    mApp->SplashDone();
}

void DistributorScreen::Update() {
  Widget::Update();
  if (mFinished)
    return;
  // A missing picture is dealt with here and not in the constructor, where the widget is not yet
  // in a manager. The counter is compared before it grows, so the call that finds 400 is the
  // 401st.
  if (!mImage || mCounter++ >= kShownUpdates)
    Finish();
}

void DistributorScreen::Draw(Graphics* g) {
  if (mImage)
    g->DrawImage(mImage, 0, 0);
}

void DistributorScreen::MouseDown(int, int, int signedClickCount) {
  if (signedClickCount > 0)
    Finish();
}

} // namespace Lumo
