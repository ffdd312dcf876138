/*
 * Turns each element of the asset list into a loaded image, sound, loop or music track and enters
 * it by name in one of four tables. The constructor runs the parse. Ids that loaded successfully
 * are also kept in two private lists, and ReleaseAssets works from those lists, not from the
 * tables, when it unloads sounds and music.
 */
#include "game/content/Assets.h"

#include <algorithm>
#include <vector>

#include "core/Common.h"
#include "core/XMLParser.h"
#include "game/content/ContentServices.h"
#include "graphics/Image.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"

namespace Lumo {

std::map<std::u16string, Image*> ImageTable;
std::map<std::u16string, int> SoundTable;
std::map<std::u16string, int> SoundLoopTable;
std::map<std::u16string, int> MusicTable;

namespace {

// The ids this reader loaded. A lookup of a missing name enters id 0, which may be
// a sound of the resource manager: only these are released at the end.
std::vector<int> gLoadedSoundIds;
std::vector<int> gLoadedMusicIds;

int LoadSound(const std::string& file) {
  SoundManager* sounds = GetContentServices().GetSoundManager();
  if (!sounds)
    return -1;
  int id = sounds->GetFreeSoundId();
  if (id < 0 || !sounds->LoadSoundInto(id, file))
    return -1;
  // Recorded only after the load succeeded, so the release at the end never sees the -1 of a
  // failed one.
  gLoadedSoundIds.push_back(id);
  return id;
}

} // namespace

Assets::Assets(bool countOnly) : mCountOnly(countOnly) { ParseDataFile("assets.xml"); }

void Assets::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (tag == u"assets")
    return;
  const std::u16string name = Attr(element, u"name");
  // The name doubles as the file name: path "a/b" with name "c" loads "a/b/c".
  std::string file = WStringToString(Attr(element, u"path") + u"/" + name);
  // This test stands before the count, so such images are left out of the total as well as of the
  // progress steps.
  if (tag == u"image" && file.find("/dynamic/") != std::string::npos)
    return;
  if (mCountOnly) {
    ++mElementCount;
    return;
  }
  ContentServices& services = GetContentServices();
  if (tag == u"image") {
    Image* image = services.LoadImageFile(file, true);
    Image*& slot = ImageTable[name];
    delete slot; // a repeated name replaces the earlier image
    slot = image;
  } else if (tag == u"sound") {
    SoundTable[name] = LoadSound(file);
  } else if (tag == u"soundloop") {
    SoundLoopTable[name] = LoadSound(file);
  } else if (tag == u"music") {
    // The table's size serves as the next id: with three names entered, a new track gets 3. A new
    // name whose track fails is entered as -1 and still uses up its number.
    int id = static_cast<int>(MusicTable.size());
    MusicInterface* music = services.GetMusicInterface();
    bool loaded = music && music->LoadMusic(id, file + ".ogg");
    if (loaded)
      gLoadedMusicIds.push_back(id);
    MusicTable[name] = loaded ? id : -1;
  }
  services.AdvanceLoadingProgress();
}

void ReleaseAssets() {
  for (auto& entry : ImageTable)
    delete entry.second;
  ContentServices& services = GetContentServices();
  if (MusicInterface* music = services.GetMusicInterface())
    for (int id : gLoadedMusicIds)
      music->UnloadMusic(id);
  if (SoundManager* sounds = services.GetSoundManager())
    for (int id : gLoadedSoundIds)
      sounds->ReleaseSound(id);
  // Emptied along with the tables, so a second call finds nothing to release again.
  gLoadedMusicIds.clear();
  gLoadedSoundIds.clear();
  ImageTable.clear();
  SoundTable.clear();
  SoundLoopTable.clear();
  MusicTable.clear();
}

} // namespace Lumo
