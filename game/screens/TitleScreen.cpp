/*
 * Draws the title with its loading progress and runs the play button as a widget of its own, which
 * joins and leaves the manager together with the screen. ShowPlayButton replaces the bar by the
 * button. A click then opens the name menu if no profile is selected, or else calls Continue,
 * which acts once and hands the screen over for deferred deletion.
 */
#include "game/screens/TitleScreen.h"

#include "core/app/LumoAppBase.h"
#include "game/content/ProfileList.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// An image centred across the screen with its top at y.
void DrawCentered(Graphics* g, Image* image, int screenWidth, int y) {
  if (image)
    g->DrawImage(image, screenWidth / 2 - image->GetWidth() / 2, y);
}

// The loading fraction times the bar's width, cut to whole pixels: 0.5 of a 301 pixel bar gives
// 150.
int LoadingBarWidth() {
  if (!gAppBase || !IMAGE_LOADER_BAR_TOP)
    return 0;
  return static_cast<int>(gAppBase->GetLoadingProgress() * IMAGE_LOADER_BAR_TOP->GetWidth());
}

} // namespace

TitleScreen::TitleScreen(GameApp* app) : mApp(app) {
  int width = gAppBase ? gAppBase->mWidth : 800;
  int height = gAppBase ? gAppBase->mHeight : 600;
  Resize(0, 0, width, height);
}

TitleScreen::~TitleScreen() {
  // The manager holds a pointer to the button, so the button has to leave it before being deleted.
  if (mPlayButton && mPlayButton->mWidgetManager)
    mPlayButton->mWidgetManager->RemoveWidget(mPlayButton);
  delete mPlayButton;
  mPlayButton = nullptr;
}

void TitleScreen::AddedToManager(WidgetManager* manager) {
  Widget::AddedToManager(manager);
  // Built on the first add only; adding the screen again reuses the same button.
  if (!mPlayButton) {
    mPlayButton = new Button(this);
    mPlayButton->mButtonImage = IMAGE_PLAY_GAME_UP;
    mPlayButton->mOverImage = IMAGE_PLAY_GAME_OVER;
    mPlayButton->mDownImage = IMAGE_PLAY_GAME_DOWN;
    int w = IMAGE_PLAY_GAME_UP ? IMAGE_PLAY_GAME_UP->GetWidth() : 0;
    int h = IMAGE_PLAY_GAME_UP ? IMAGE_PLAY_GAME_UP->GetHeight() : 0;
    mPlayButton->Resize(mWidth / 2 - w / 2, 475, w, h);
    mPlayButton->mHandCursor = true;
  }
  // ShowPlayButton may have run before the button existed; the flag carries its effect to here.
  mPlayButton->SetVisible(mPlayButtonShown);
  if (manager)
    manager->AddWidget(mPlayButton);
}

void TitleScreen::RemovedFromManager(WidgetManager* manager) {
  if (mPlayButton && mPlayButton->mWidgetManager)
    mPlayButton->mWidgetManager->RemoveWidget(mPlayButton);
  Widget::RemovedFromManager(manager);
}

void TitleScreen::ShowPlayButton() {
  mPlayButtonShown = true;
  if (mPlayButton)
    mPlayButton->SetVisible(true);
  Invalidate();
}

void TitleScreen::Update() {
  Widget::Update();
  // The loading thread only counts its steps; the bar is redrawn from here.
  if (!mPlayButtonShown && LoadingBarWidth() != mDrawnLoadingWidth)
    Invalidate();
}

void TitleScreen::Draw(Graphics* g) {
  g->DrawImage(IMAGE_TITLE_BACKGROUND, 0, 0);
  DrawCentered(g, IMAGE_GAME_LOGO, mWidth, 130);
  if (mPlayButtonShown)
    return;
  DrawCentered(g, IMAGE_LOADER_BAR_BASE, mWidth, 505);
  // Update compares against this width, so a redraw is asked for only when the bar changes by a
  // whole pixel.
  mDrawnLoadingWidth = LoadingBarWidth();
  if (mDrawnLoadingWidth > 0 && IMAGE_LOADER_BAR_TOP)
    g->DrawImage(IMAGE_LOADER_BAR_TOP, mWidth / 2 - IMAGE_LOADER_BAR_TOP->GetWidth() / 2, 505,
                 Rect(0, 0, mDrawnLoadingWidth, IMAGE_LOADER_BAR_TOP->GetHeight()));
  DrawCentered(g, IMAGE_LOADING, mWidth, 450);
}

void TitleScreen::ButtonClicked(int id) {
  if (!mPlayButton || id != mPlayButton->mId || mContinued)
    return;
  if (gProfileList.mSelected < 0) {
    auto* menu = new EnterNameMenu(this);
    if (gGameApp)
      gGameApp->AddMenu(menu->mDialogId, menu);
    else
      delete menu;
    return;
  }
  Continue();
}

void TitleScreen::Continue() {
  if (mContinued)
    return;
  mContinued = true;
  if (mApp)
    mApp->StartBoard();
  if (mWidgetManager)
    mWidgetManager->RemoveWidget(this);
  // Continue can run inside the play button's own click, while this screen and its button are
  // still in use, so deletion has to wait.
  if (gAppBase)
    gAppBase->DeferWidgetDelete(this);
}

} // namespace Lumo
