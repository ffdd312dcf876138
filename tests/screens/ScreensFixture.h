#pragma once
// The game application on the fake host with a profile folder of its own, fonts that
// say which one is in use, images of given sizes, and a driver of whole updates.

#include <memory>
#include <string>
#include <vector>

#include "game/GameAppFixture.h"
#include "game/content/Assets.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "game/screens/Menu.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace LumoTest {

// Every character is ten pixels wide unless the whole text's width is set.
class TaggedFont : public Lumo::Font {
public:
  explicit TaggedFont(int tag, int width = -1) : mTag(tag), mWidthOfAll(width) {
    mHeight = 20;
    mAscent = 16;
  }
  int StringWidth(const std::u16string& text) override {
    return mWidthOfAll >= 0 ? mWidthOfAll : 10 * static_cast<int>(text.size());
  }
  int CharWidth(char16_t) override { return 10; }
  int CharWidthKerned(char16_t, char16_t) override { return 10; }
  Font* Duplicate() override { return new TaggedFont(*this); }
  int mTag;
  int mWidthOfAll;
};

inline int FontTag(Lumo::Font* font) {
  auto* tagged = dynamic_cast<TaggedFont*>(font);
  return tagged ? tagged->mTag : -1;
}

class ScreensTest : public GameAppTest {
protected:
  void SetUp() override {
    GameAppTest::SetUp();
    Lumo::ProfileManager::SetProfileFolder(mDir.Path().string() + "/");
    mOld = {Lumo::FONT_LARGE, Lumo::FONT_MEDIUM_LIGHT, Lumo::FONT_MEDIUM_LIGHT_OVER,
            Lumo::FONT_MEDIUM_LIGHT_DOWN};
    Lumo::FONT_LARGE = &mFonts[0];
    Lumo::FONT_MEDIUM_LIGHT = &mFonts[1];
    Lumo::FONT_MEDIUM_LIGHT_OVER = &mFonts[2];
    Lumo::FONT_MEDIUM_LIGHT_DOWN = &mFonts[3];
    mSounds->LoadSoundInto(5, "highlight");
    mSounds->LoadSoundInto(6, "button");
    Lumo::SOUND_HIGHLIGHT = 5;
    Lumo::SOUND_BUTTON = 6;
  }
  void TearDown() override {
    // The menus go before the tables their destructors may read.
    mApp.reset();
    Lumo::FONT_LARGE = mOld[0];
    Lumo::FONT_MEDIUM_LIGHT = mOld[1];
    Lumo::FONT_MEDIUM_LIGHT_OVER = mOld[2];
    Lumo::FONT_MEDIUM_LIGHT_DOWN = mOld[3];
    Lumo::SOUND_HIGHLIGHT = 0;
    Lumo::SOUND_BUTTON = 0;
    Lumo::ProfileManager::SetProfileFolder("");
    GameAppTest::TearDown();
  }

  // An image of that size entered in ImageTable (the table owns it).
  Lumo::Image* AddImage(const std::u16string& name, int width, int height) {
    auto* image = new Lumo::Image();
    image->mWidth = width;
    image->mHeight = height;
    delete Lumo::ImageTable[name];
    Lumo::ImageTable[name] = image;
    return image;
  }

  // One whole update: the update pass, the fractional pass, the deferred deletes.
  void Step(int count = 1, float fraction = 1.0f) {
    for (int i = 0; i < count; ++i) {
      mApp->RunOneUpdate();
      mApp->mWidgetManager->UpdateFrameF(fraction);
      mApp->RunDeferredDeletes();
    }
  }

  Lumo::WidgetManager* Manager() { return mApp->mWidgetManager; }
  bool IsOpen(Lumo::Menu* menu) const {
    for (Lumo::Menu* m : mApp->mOpenMenus)
      if (m == menu)
        return true;
    return false;
  }

  TaggedFont mFonts[4] = {TaggedFont(0), TaggedFont(1), TaggedFont(2), TaggedFont(3)};
  std::vector<Lumo::Font*> mOld;
};

} // namespace LumoTest
