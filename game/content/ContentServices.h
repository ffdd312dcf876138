#pragma once
// What the game's data readers need of the rest of the program: image, sound and
// music loading, the loading bar, and a place to report a damaged data file. The
// readers reach these only through the services set here, so tests can record the
// calls and the loading thread never touches a window.

#include <string>
#include <vector>

namespace Lumo {

class Image;
class MusicInterface;
class SoundManager;

class ContentServices {
public:
  virtual ~ContentServices() = default;
  // A new image the caller owns, or null when the file cannot be read.
  virtual Image* LoadImageFile(const std::string& path, bool commit) = 0;
  // Null when there is no sound manager (or music interface): nothing loads.
  virtual SoundManager* GetSoundManager() = 0;
  virtual MusicInterface* GetMusicInterface() = 0;
  // One step of the loading bar.
  virtual void AdvanceLoadingProgress() = 0;
  // A data file could not be read to its end; text says why and where.
  virtual void ShowDataError(const std::u16string& text) = 0;
  // Something the player should know that is no error of the data (the saved
  // progress was restored, or could not be saved). Nothing by default.
  virtual void ShowNotice(const std::u16string& /*text*/) {}
};

// The services of the application object (gAppBase). Errors reported off the main
// thread are written to stderr and kept until the main thread shows them with
// ShowQueuedDataErrors, so no message box is opened from the loading thread.
class AppContentServices : public ContentServices {
public:
  Image* LoadImageFile(const std::string& path, bool commit) override;
  SoundManager* GetSoundManager() override;
  MusicInterface* GetMusicInterface() override;
  void AdvanceLoadingProgress() override;
  void ShowDataError(const std::u16string& text) override;
  void ShowNotice(const std::u16string& text) override;
};

// The services in use: the ones set last, else an AppContentServices.
ContentServices& GetContentServices();
// Not owned; null goes back to the application's services.
void SetContentServices(ContentServices* services);

// On the main thread: shows, in order, the errors the loading thread reported, then
// its notices.
void ShowQueuedDataErrors();
// The errors waiting for the main thread, taken out of the queue (tests).
std::vector<std::u16string> TakeQueuedDataErrors();

} // namespace Lumo
