#pragma once
// "profiles.xml": the eight player slots saved as one line of UTF-16 XML in the
// player's application-data folder, and the operations on the slots.
//
// The file is written whole to a temporary file, flushed and renamed over the old
// one, so a failed save leaves the previous file as it was. Every save also writes
// the same bytes to "profiles.xml.bak" first: when the main file is found damaged,
// the slots are read from that copy instead, never in part from the damaged file.
// Names are stored with "&", "<", ">", '"' and line feeds written as entities, and
// read back unchanged.

#include <string>

#include "game/content/Parser.h"
#include "game/content/ProfileList.h"

namespace Lumo {

class ProfileManager : public Parser {
public:
  // Eight free slots with fresh progress, nothing selected, then the file is read.
  // A damaged file leaves the slots as the backup has them, or fresh without a good
  // backup, and the player is told which.
  ProfileManager();

  void OnStartTag(XMLElement& element) override;
  // Notes the end of the root element: a file without it was cut short.
  void OnEndTag(XMLElement& element) override;

  // The selected slot's progress; null while none (or no valid slot) is selected.
  static ProfileState* GetCurrentProfile();
  static void SelectProfile(int index);
  // SetProfileName for 0 <= index < 8, else nothing.
  static void RenameProfile(int index, const std::u16string& name);
  // Into the first free slot, or slot 7 when all are taken; then selects it.
  static void CreateProfile(const std::u16string& name);

  // The folder of the profile file, ending in a separator; computed once.
  static std::string GetProfileFolder();
  static std::string GetProfilesPath();
  // Another folder for the rest of the run (tests and tools); "" computes it again.
  static void SetProfileFolder(const std::string& folder);

  // The whole file as text, starting with the byte-order mark.
  static std::u16string BuildProfilesXml();
  // Writes all eight slots. False when the file could not be written; the old file
  // is then untouched, and the first failure after a good save is told to the
  // player (the folder and the reason). When the file read at start was damaged, it
  // is first kept beside the new one as "profiles.xml.broken".
  static bool SaveProfiles();
  // Whether the last save failed (so nothing may claim the progress is saved).
  static bool LastSaveFailed();

  // Reader state while the file is read.
  int mProfileCounter = -1;
  Profile* mCurrentProfile = nullptr;
  bool mInState = false;
  int mModeCounter = -1;
  int mSetCounter = -1;
  int mPuzzleCounter = -1;

  // The file read could not be read to its end, or ended before its root did.
  bool mDamaged = false;

private:
  // Reads one file into fresh slots, quietly.
  explicit ProfileManager(const std::string& path);
  bool mSawEnd = false;
};

// Writes bytes to path (readable by its owner only) through a temporary file in the
// same folder that is flushed to disk and renamed over path. False (and path
// untouched) on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

} // namespace Lumo
