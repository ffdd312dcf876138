/*
 * Lets content tests run the real readers against files in a temporary folder while recording
 * fakes stand in for images, sounds, music and messages. A test writes its data with WriteData,
 * constructs a reader, then inspects the global tables and the logs in mServices. Because those
 * tables and the services pointer are shared by the whole process, ContentTest clears them both
 * before and after each test. A path containing "bad" makes any of the three loaders fail.
 */
#pragma once
// A working folder for the data readers, empty game tables and recording services
// for each test.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Common.h"
#include "support/TestSupport.h"
#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/ContentServices.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "graphics/Image.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"

namespace LumoTest {

// Loads every sound whose name has no "bad" in it.
class RecordingSoundManager : public Lumo::NullSoundManager {
public:
  bool LoadSoundInto(int id, const std::string& file) override {
    // A refused file never reaches the base class, so no name is stored for its id.
    if (file.find("bad") != std::string::npos)
      return false;
    return NullSoundManager::LoadSoundInto(id, file);
  }
  void ReleaseSound(int id) override {
    released.push_back(id);
    NullSoundManager::ReleaseSound(id);
  }
  // There is no range check: the id must be a valid index into mNames, and a negative one such as
  // -1 would turn into a huge index.
  const std::string& NameOf(int id) const { return mNames[static_cast<size_t>(id)]; }
  std::vector<int> released;
};

class RecordingMusic : public Lumo::MusicInterface {
public:
  bool LoadMusic(int id, const std::string& file) override {
    // Logged before the outcome is known, so failed requests are in the list too and an index into
    // it is the order of the request.
    loaded.emplace_back(id, file);
    return file.find("bad") == std::string::npos;
  }
  void UnloadMusic(int id) override { unloaded.push_back(id); }
  std::vector<std::pair<int, std::string>> loaded;
  std::vector<int> unloaded;
};

class RecordingServices : public Lumo::ContentServices {
public:
  Lumo::Image* LoadImageFile(const std::string& path, bool) override {
    images.push_back(path);
    if (path.find("bad") != std::string::npos)
      return nullptr;
    // Handed over as a raw pointer: once stored in ImageTable, the image belongs to that table and
    // ReleaseAssets frees it.
    auto* image = new Lumo::Image();
    image->mFilePath = path;
    return image;
  }
  Lumo::SoundManager* GetSoundManager() override { return &sounds; }
  Lumo::MusicInterface* GetMusicInterface() override { return &music; }
  void AdvanceLoadingProgress() override { ++progress; }
  void ShowDataError(const std::u16string& text) override { errors.push_back(text); }
  void ShowNotice(const std::u16string& text) override { notices.push_back(text); }

  std::vector<std::string> images;
  RecordingSoundManager sounds;
  RecordingMusic music;
  int progress = 0;
  std::vector<std::u16string> errors;
  std::vector<std::u16string> notices;
};

inline void ResetGameTables() {
  // This goes first and is more than a clear: it frees the images and returns loaded sound and
  // music ids through the current services.
  Lumo::ReleaseAssets();
  Lumo::IntConstants.clear();
  Lumo::DoubleConstants.clear();
  Lumo::ColorConstants.clear();
  Lumo::AnimationTable.clear();
  Lumo::GameMusic = Lumo::GameMusicIds();
  Lumo::GridRulesTable.clear();
  Lumo::LocalizedText.clear();
  Lumo::Credits.clear();
  Lumo::PuzzleNames.clear();
  for (auto& mode : Lumo::PuzzleTable)
    mode.clear();
  for (auto& mode : Lumo::SetTable)
    mode.clear();
  // Assigning a fresh object drops any profiles an earlier test left behind.
  Lumo::gProfileList = Lumo::ProfileList();
}

// Runs the test in a fresh folder with empty tables and the recording services.
class ContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the switch below, since the readers open "properties/..." relative to the
    // working folder and TearDown has to find the way back.
    mOldDir = std::filesystem::current_path();
    std::filesystem::current_path(mDir.Path());
    Lumo::SetContentServices(&mServices);
    ResetGameTables();
  }
  void TearDown() override {
    // The tables are emptied while mServices is still installed, so releases reach the managers
    // that did the loading. Only then is the pointer cleared, as mServices dies with the test
    // object.
    ResetGameTables();
    Lumo::SetContentServices(nullptr);
    // Leaves the temporary folder before mDir is destroyed; Windows does not delete a folder that
    // is some process's current one.
    std::filesystem::current_path(mOldDir);
  }
  // Writes "properties/<name>".
  void WriteData(const std::string& name, const std::string& text) {
    mDir.Write("properties/" + name, text);
  }

  TempDir mDir;
  std::filesystem::path mOldDir;
  RecordingServices mServices;
};

} // namespace LumoTest
