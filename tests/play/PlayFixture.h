#pragma once
// The play screen's widgets on the game application of the fake host: scripts made
// from attribute lists, drawn images of one colour per cell, and a menu that records
// the buttons clicked on it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "graphics/MemoryImage.h"
#include "screens/ScreensFixture.h"

namespace LumoTest {

class ClickMenu : public Lumo::Menu {
public:
  void ButtonClicked(int id) override { clicked.push_back(id); }
  std::vector<int> clicked;
};

class PlayTest : public ScreensTest {
protected:
  using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;

  void TearDown() override {
    mCanvas.reset();
    // Every menu closed and deleted with its children, and theirs, before the
    // application goes.
    mApp->QueueAllMenusForClose();
    mApp->CloseQueuedMenus();
    for (int i = 0; i < 4; ++i)
      mApp->RunDeferredDeletes();
    ScreensTest::TearDown();
  }

  void AddScript(const std::u16string& name, const std::vector<Attributes>& commands) {
    Lumo::AnimationScript& script = Lumo::AnimationTable[name];
    script.mName = name;
    script.mCommands.clear();
    for (const auto& attributes : commands) {
      Lumo::ScriptCommand command;
      for (const auto& [k, v] : attributes)
        command[k] = v;
      script.mCommands.push_back(command);
    }
  }

  // A drawn image of columns x rows cells of cell pixels, cell i filled with colours[i]
  // (the last colour for the rest); entered in ImageTable, which owns it.
  Lumo::MemoryImage* AddCells(const std::u16string& name, int cellW, int cellH, int columns,
                              int rows, const std::vector<uint32_t>& colours) {
    auto* image = new Lumo::MemoryImage();
    image->Create(cellW * columns, cellH * rows);
    image->mNumCols = columns;
    image->mNumRows = rows;
    uint32_t* bits = image->GetBits();
    for (int y = 0; y < cellH * rows; ++y)
      for (int x = 0; x < cellW * columns; ++x) {
        size_t cell = size_t((y / cellH) * columns + x / cellW);
        bits[y * cellW * columns + x] = colours[std::min(cell, colours.size() - 1)];
      }
    image->BitsChanged();
    delete Lumo::ImageTable[name];
    Lumo::ImageTable[name] = image;
    return image;
  }

  // A screen-sized canvas to draw on, transparent black.
  Lumo::MemoryImage* Canvas(int w = 800, int h = 600) {
    mCanvas = std::make_unique<Lumo::MemoryImage>();
    mCanvas->Create(w, h);
    return mCanvas.get();
  }
  uint32_t Pixel(int x, int y) { return mCanvas->GetBits()[y * mCanvas->GetWidth() + x]; }
  // Equal within one step a channel: blending may round.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
      int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
      if (d < -1 || d > 1)
        return false;
    }
    return true;
  }

  std::unique_ptr<Lumo::MemoryImage> mCanvas;
};

} // namespace LumoTest
