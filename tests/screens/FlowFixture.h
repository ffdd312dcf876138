#pragma once
// The screens between puzzles on the fake host: scripts written by the test, lands of
// puzzles with groups, a player, fonts that remember what they drew, and helpers to
// click buttons and find the menus that are open.

#include <string>
#include <utility>
#include <vector>

#include "ScreensFixture.h"
#include "core/Common.h"
#include "game/content/AnimationStats.h"
#include "game/content/Constants.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/screens/Button.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"

namespace LumoTest {

// Remembers every text drawn with it and where.
class RecordingFont : public TaggedFont {
public:
  struct Text {
    std::u16string text;
    int x, y;
  };
  explicit RecordingFont(int tag) : TaggedFont(tag) {}
  void DrawString(Lumo::Graphics*, int x, int y, const std::u16string& text, const Lumo::Color&,
                  const Lumo::Rect&) override {
    texts->push_back({text, x, y});
  }
  Font* Duplicate() override { return new RecordingFont(*this); }
  std::vector<Text>* texts = nullptr;
};

using Command = std::vector<std::pair<std::u16string, std::u16string>>;

class FlowTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    mOldFonts = {Lumo::FONT_SMALL, Lumo::FONT_MEDIUM_DARK};
    for (RecordingFont* f : {&mSmall, &mDark, &mLarge, &mLight})
      f->texts = &mDrawn;
    Lumo::FONT_SMALL = &mSmall;
    Lumo::FONT_MEDIUM_DARK = &mDark;
    // Put back by the screens fixture.
    Lumo::FONT_LARGE = &mLarge;
    Lumo::FONT_MEDIUM_LIGHT = &mLight;
    AddImage(u"ButtonUp", 80, 30);
    Manager()->Resize(Lumo::Rect(0, 0, 800, 600), Lumo::Rect(0, 0, 800, 600));
  }
  void TearDown() override {
    mApp.reset();
    Lumo::FONT_SMALL = mOldFonts[0];
    Lumo::FONT_MEDIUM_DARK = mOldFonts[1];
    ScreensTest::TearDown();
  }

  static void AddScript(const std::u16string& name, const std::vector<Command>& commands) {
    Lumo::AnimationScript script;
    script.mName = name;
    for (const Command& c : commands) {
      Lumo::ScriptCommand command;
      for (const auto& [key, value] : c)
        command[key] = value;
      script.mCommands.push_back(command);
    }
    Lumo::AnimationTable[name] = script;
  }

  // A land of mode with these group sizes and one 5 x 5 puzzle per place in them.
  static void AddSet(int mode, const std::u16string& name, std::vector<int> groups, int x = 0,
                     int y = 0, int size = 5) {
    Lumo::SetInfo set;
    set.mName = name;
    set.mX = x;
    set.mY = y;
    set.mGroupSizes = groups;
    Lumo::SetTable[static_cast<size_t>(mode)].push_back(set);
    std::vector<Lumo::PuzzleInfo> puzzles;
    int count = 0;
    for (int g : groups)
      count += g;
    for (int i = 0; i < count; ++i) {
      Lumo::PuzzleInfo p;
      p.mName = name + u" " + Lumo::StringToWString(std::to_string(i));
      p.mTiles.assign(static_cast<size_t>(size), std::vector<int>(static_cast<size_t>(size), 1));
      p.mArt.assign(static_cast<size_t>(size), std::vector<int>(static_cast<size_t>(size), -1));
      puzzles.push_back(p);
    }
    Lumo::PuzzleTable[static_cast<size_t>(mode)].push_back(puzzles);
  }

  // A player made after the lands exist, so the progress has their shape.
  Lumo::ProfileState* CreatePlayer() {
    Lumo::ProfileManager::CreateProfile(u"Ann");
    return Lumo::ProfileManager::GetCurrentProfile();
  }

  template <typename T>
  T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }
  template <typename T>
  int CountOpen() {
    int n = 0;
    for (Lumo::Menu* m : mApp->mOpenMenus)
      n += dynamic_cast<T*>(m) ? 1 : 0;
    return n;
  }

  void Click(Lumo::ButtonWidget* b) {
    Lumo::Point p = b->GetAbsPos();
    Manager()->MouseMove(p.mX + 2, p.mY + 2);
    Manager()->MouseDown(p.mX + 2, p.mY + 2, 1);
    Manager()->MouseUp(p.mX + 2, p.mY + 2, 1);
  }

  // The texts drawn by a whole draw of the menu and its overlays.
  std::vector<RecordingFont::Text> DrawTexts(Lumo::Widget* menu) {
    mDrawn.clear();
    Lumo::MemoryImage image;
    image.Create(800, 600);
    Lumo::Graphics g(&image);
    menu->Draw(&g);
    menu->DrawOverlay(&g);
    return mDrawn;
  }
  static bool HasText(const std::vector<RecordingFont::Text>& texts, const std::u16string& text,
                      int* x = nullptr, int* y = nullptr) {
    for (const auto& t : texts)
      if (t.text == text) {
        if (x)
          *x = t.x;
        if (y)
          *y = t.y;
        return true;
      }
    return false;
  }

  std::vector<RecordingFont::Text> mDrawn;
  RecordingFont mSmall{10};
  RecordingFont mDark{11};
  RecordingFont mLarge{0};
  RecordingFont mLight{1};
  std::vector<Lumo::Font*> mOldFonts;
};

} // namespace LumoTest
