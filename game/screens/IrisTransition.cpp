/*
 * Covers a screen change with two pictures taken in the constructor, and widens a hole in the old
 * one until the new one shows. The next menu is added first, so that it is part of the second
 * picture. Update paints the iris into the old picture, and Draw lays that picture over what
 * Menu::Draw paints.
 */
#include "game/screens/IrisTransition.h"

#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/screens/GameApp.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

IrisTransition::IrisTransition(Menu* next) : Menu(nullptr, false, false) {
  mIrisImage = ImageTable[u"iris"];
  if (next && gGameApp)
    gGameApp->AddMenu(next->mDialogId, next);

  // The old screen: the last frame drawn, with opaque magenta as its transparent key.
  CaptureSnapshot(false);
  mOldPicture = mSnapshot;
  mSnapshot = nullptr;
  if (uint32_t* bits = mOldPicture->GetBits();
      bits && mOldPicture->GetWidth() > 0 && mOldPicture->GetHeight() > 0) {
    // The first pixel sets the transparent colour, so wherever the iris image paints this magenta,
    // the old picture becomes a hole.
    bits[0] = 0xFFFF00FF;
    mOldPicture->BitsChanged();
  }
  mOldPicture->mFirstPixelTrans = true;
  mOldPicture->SetImageMode(true, false);
  mOldPicture->GenerateSurfaceFirstPixelKey();

  // The new screen: every top-level widget drawn now, the next menu included.
  WidgetManager* manager = gAppBase ? gAppBase->mWidgetManager : nullptr;
  auto* blank = new Widget();
  blank->Resize(0, 0, mWidth, mHeight);
  if (manager)
    manager->AddWidget(blank);
  CaptureSnapshot(true);
  mComponentImage = mSnapshot;
  mSnapshot = nullptr;
  if (manager)
    manager->RemoveWidget(blank);
  delete blank;
}

IrisTransition::~IrisTransition() {
  delete mOldPicture;
  mOldPicture = nullptr;
  delete mComponentImage;
  mComponentImage = nullptr;
}

void IrisTransition::Update() {
  Menu::Update();
  if (mInactive)
    return;
  // Only every fourth update grows the iris, starting with the first.
  if (mUpdateCount++ % 4 != 0)
    return;
  Graphics g(mOldPicture);
  g.SetFastStretch(true);
  // From 8 the size grows by a fifth per step, reaching about 85.6 after 13 steps, then by 30. At
  // a width of 800 it passes the limit of 960 after 30 more steps.
  mIrisSize = mIrisSize < 80 ? mIrisSize * 1.2 : mIrisSize + 30;
  if (mIrisImage)
    g.DrawImageStretched(mIrisImage, static_cast<int>((mWidth - mIrisSize) * 0.5),
                         static_cast<int>((mHeight - mIrisSize) * 0.5),
                         static_cast<int>(mIrisSize), static_cast<int>(mIrisSize));
  Invalidate();
  if (mWidth * 1.2 < mIrisSize)
    Close();
}

void IrisTransition::Draw(Graphics* g) {
  Menu::Draw(g);
  if (mOldPicture)
    g->DrawImage(mOldPicture, 0, 0);
}

} // namespace Lumo
