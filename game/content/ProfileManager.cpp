/*
 * Loads the player slots into the global profile list, changes them and writes them back as UTF-16
 * XML. Construction parses the file tag by tag: OnStartTag fills the slots by position and
 * OnEndTag records that the root was closed, which together with the parser's error flag decides
 * whether the backup is read instead. The static methods then work directly on the global list, so
 * progress changed through GetCurrentProfile reaches the disk at the next SaveProfiles. The
 * folder, the damage flag and the save-failure flags are shared by the whole process, and the
 * damage flag must be set by the public constructor before the first save.
 */
#include "game/content/ProfileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/XMLParser.h"
#include "core/app/LumoAppBase.h"
#include "game/content/ContentServices.h"
#include "platform/win32/ShellFolders.h"

namespace Lumo {

namespace {

// Guards the folder text and its flag together; GetProfileFolder and SetProfileFolder both hold it
// for their whole run.
std::mutex gFolderMutex;
std::string gProfileFolder;
// Kept apart from the text because an empty folder is also a possible computed result.
bool gProfileFolderKnown = false;

// The file read at start could not be read to its end: it still holds whatever lay
// beyond the damage, so the first save keeps a copy of it.
bool gDamagedFileOnDisk = false;

// The last save failed; and whether the player was told since the last good one.
bool gLastSaveFailed = false;
bool gSaveFailureTold = false;

// The folder query's create flag.
constexpr int kFolderCreate = 0x8000;

// Goes through the name once, character by character, so the ampersand of an entity just added is
// not escaped again: R&D becomes R&amp;D. A bare quote would otherwise end the name attribute
// early.
void AppendEscapedName(std::u16string& text, const std::u16string& name) {
  for (char16_t c : name) {
    switch (c) {
    case u'&': text += u"&amp;"; break;
    case u'<': text += u"&lt;"; break;
    case u'>': text += u"&gt;"; break;
    case u'"': text += u"&quot;"; break;
    case u'\n': text += u"&cr;"; break;
    default: text += c; break;
    }
  }
}

// A single write may take fewer bytes than asked. With 100 bytes of which 60 are taken, the loop
// goes round again for the remaining 40. An empty buffer succeeds without a write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR)
      continue;
    // Zero counts as failure too, since retrying a write that makes no progress could loop for
    // ever.
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A rename is a change to the folder, so the folder needs its own flush for the new name to
// survive a power cut. A failure is ignored because the file has already been replaced by then.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string target = ResolveNewPathNoCase(path);
  const std::string temp = target + ".tmp";
  // The temporary file lies beside the target because rename cannot cross file systems. Truncation
  // discards a leftover from an interrupted save, and a symbolic link at that name makes the open
  // fail.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // The contents must reach the disk before the rename; otherwise a crash could leave the final
  // name on an incomplete file.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // The close stands first in the condition so that the descriptor is released even when writing
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (ok)
    ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int error = errno; // for the caller's message
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // The slash stays in the folder part: "a/b.xml" gives "a/". Without a slash the empty text makes
  // SyncFolder use the current folder.
  size_t slash = target.rfind('/');
  SyncFolder(slash == std::string::npos ? std::string() : target.substr(0, slash + 1));
  return true;
}

// Resets the global slots before parsing, so each reader starts from nothing, including the one
// that reads the backup. The parser's callbacks reach this class's overrides even though
// construction is still going on.
ProfileManager::ProfileManager(const std::string& path) {
  mShowErrors = false;
  gProfileList.mSelected = -1;
  gProfileList.mSlots.assign(ProfileList::NUM_SLOTS, Profile());
  ParseFile(path);
  // A file cut off between two elements reads without a fault; it lacks its end.
  mDamaged = HadError() || (FileExists(path) && !mSawEnd);
}

void ProfileManager::OnEndTag(XMLElement& element) {
  if (element.mValue == u"profiles")
    mSawEnd = true;
}

// The delegated constructor has already read the main file and set mDamaged; what follows deals
// only with a damaged one.
ProfileManager::ProfileManager() : ProfileManager(GetProfilesPath()) {
  gDamagedFileOnDisk = mDamaged;
  if (!gDamagedFileOnDisk)
    return;
  std::fprintf(stderr, "%s: %s\n", GetProfilesPath().c_str(),
               HadError() ? WStringToString(GetErrorText()).c_str() : "cut short");
  const std::string backup = GetProfilesPath() + ".bak";
  bool restored = false;
  if (FileExists(backup)) {
    // This second reader works on the same global list, so its construction wipes what the damaged
    // file had filled in.
    ProfileManager reader(backup);
    restored = !reader.mDamaged;
  }
  if (!restored) { // nothing of either file, rather than part of one
    gProfileList.mSelected = -1;
    gProfileList.mSlots.assign(ProfileList::NUM_SLOTS, Profile());
  }
  GetContentServices().ShowNotice(
      restored ? u"Your saved progress was damaged, so it has been restored from the last good copy."
               : u"Your saved progress was damaged and no good copy of it was found, so the game starts afresh.");
}

// The XML carries no indices, so position is everything: counters number the profiles, modes, sets
// and puzzles, and each level restarts the counter below it.
void ProfileManager::OnStartTag(XMLElement& element) {
  const std::u16string& tag = element.mValue;
  if (tag == u"profiles") {
    int selected = 0;
    StringToInt(element.mAttributes[u"selected"], selected);
    // Only a slot index or -1 can be selected.
    gProfileList.mSelected = selected >= -1 && selected < ProfileList::NUM_SLOTS ? selected : -1;
  } else if (tag == u"profile") {
    ++mProfileCounter;
    mInState = false;
    mCurrentProfile = nullptr;
    // A ninth profile leaves the pointer null, so its state is skipped, and with mInState false
    // everything inside it is skipped as well.
    if (mProfileCounter < ProfileList::NUM_SLOTS) {
      mCurrentProfile = &gProfileList.mSlots[static_cast<size_t>(mProfileCounter)];
      mCurrentProfile->mName = Attr(element, u"name");
    }
  } else if (tag == u"state") {
    if (!mCurrentProfile)
      return;
    ProfileState& state = mCurrentProfile->mState;
    state.mStarted = ParseInt(Attr(element, u"started")) != 0;
    state.mMadeMistake = ParseInt(Attr(element, u"made-mistake")) != 0;
    state.mSeenHint = ParseInt(Attr(element, u"seen-hint")) != 0;
    state.mDisableTips = ParseInt(Attr(element, u"disable-tips")) != 0;
    state.mToggleMode = ParseInt(Attr(element, u"toggle-mode")) != 0;
    state.mCurrentCountry = ParseInt(Attr(element, u"current-country"));
    state.mHours = ParseInt(Attr(element, u"hours"));
    state.mMinutes = ParseInt(Attr(element, u"minutes"));
    state.mCentiseconds = ParseInt(Attr(element, u"centiseconds"));
    // From here modes, sets and puzzles are accepted; the next profile tag closes this again until
    // its own state arrives.
    mInState = true;
    mModeCounter = -1;
    mSetCounter = -1;
  } else if (tag == u"mode") {
    if (!mInState)
      return;
    ++mModeCounter;
    mSetCounter = -1;
  } else if (tag == u"set") {
    // A third mode is still counted, which keeps its sets from being stored under the second one.
    if (!mInState || mModeCounter < 0 || mModeCounter >= 2)
      return;
    auto& sets = mCurrentProfile->mState.mModes[static_cast<size_t>(mModeCounter)];
    ++mSetCounter;
    // Grows the list but does not shrink it: sets that the file does not mention keep their fresh
    // values.
    if (sets.size() <= static_cast<size_t>(mSetCounter))
      sets.resize(static_cast<size_t>(mSetCounter) + 1);
    sets[static_cast<size_t>(mSetCounter)].mUnlock = ParseInt(Attr(element, u"unlock"));
    mPuzzleCounter = -1;
  } else if (tag == u"puzzle") {
    // A set counter of 0 or more means that the set branch has already grown this mode's list, so
    // the indexing below stays in range.
    if (!mInState || mModeCounter < 0 || mModeCounter >= 2 || mSetCounter < 0)
      return;
    auto& puzzles =
        mCurrentProfile->mState.mModes[static_cast<size_t>(mModeCounter)][static_cast<size_t>(mSetCounter)]
            .mPuzzles;
    ++mPuzzleCounter;
    if (puzzles.size() <= static_cast<size_t>(mPuzzleCounter))
      puzzles.resize(static_cast<size_t>(mPuzzleCounter) + 1);
    PuzzleProgress& progress = puzzles[static_cast<size_t>(mPuzzleCounter)];
    progress.mCompleted = ParseInt(Attr(element, u"completed")) != 0;
    progress.mBestTime = ParseInt(Attr(element, u"best-time"));
  }
}

// The pointer leads into the global slot itself, not a copy, and holds only while the slot list is
// not rebuilt.
ProfileState* ProfileManager::GetCurrentProfile() {
  int selected = gProfileList.mSelected;
  if (selected < 0 || selected >= static_cast<int>(gProfileList.mSlots.size()))
    return nullptr;
  return &gProfileList.mSlots[static_cast<size_t>(selected)].mState;
}

// Stores the index unchecked; GetCurrentProfile answers null for one outside the list.
void ProfileManager::SelectProfile(int index) { gProfileList.mSelected = index; }

void ProfileManager::RenameProfile(int index, const std::u16string& name) {
  // SetProfileName does not check its index, so the range is kept here.
  if (index >= 0 && index < ProfileList::NUM_SLOTS)
    gProfileList.SetProfileName(index, name);
}

void ProfileManager::CreateProfile(const std::u16string& name) {
  // Stays at the last slot unless the loop finds an empty name, the mark of a free slot.
  int slot = ProfileList::NUM_SLOTS - 1;
  for (int i = 0; i < ProfileList::NUM_SLOTS; ++i)
    if (gProfileList.mSlots[static_cast<size_t>(i)].mName.empty()) {
      slot = i;
      break;
    }
  gProfileList.SetProfileName(slot, name);
  SelectProfile(slot);
}

std::string ProfileManager::GetProfileFolder() {
  // Held while the folder is computed, so two threads cannot both do it. The mutex is not
  // recursive: nothing called below may come back to this method.
  std::lock_guard<std::mutex> lock(gFolderMutex);
  if (gProfileFolderKnown)
    return gProfileFolder;
  std::string folder = GetAppDataFolder();
  if (folder.empty()) {
    char path[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | kFolderCreate, nullptr, SHGFP_TYPE_CURRENT,
                         path) == S_OK) {
      std::string company = gAppBase ? gAppBase->mCompanyName : std::string("Vorlin");
      std::string product = gAppBase ? gAppBase->mProdName : std::string("Pellam Orinth");
      folder = RemoveTrailingSlash(path) + "/" + company;
      MakeDirectories(folder);
      folder += "/" + product;
      MakeDirectories(folder);
      folder += "/";
    }
  }
  // The folder is the player's own: its access is left as it is.
  gProfileFolder = folder;
  // Set even when no folder was found; the path is then plain "profiles.xml" in the working
  // directory.
  gProfileFolderKnown = true;
  return gProfileFolder;
}

void ProfileManager::SetProfileFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gProfileFolder = folder;
  // GetProfilesPath simply joins the texts, so "saves" must become "saves/" here.
  if (!gProfileFolder.empty() && gProfileFolder.back() != '/' && gProfileFolder.back() != '\\')
    gProfileFolder += '/';
  gProfileFolderKnown = !folder.empty();
}

std::string ProfileManager::GetProfilesPath() { return GetProfileFolder() + "profiles.xml"; }

std::u16string ProfileManager::BuildProfilesXml() {
  std::u16string text;
  size_t puzzles = 0;
  for (const Profile& p : gProfileList.mSlots)
    for (const auto& mode : p.mState.mModes)
      for (const auto& set : mode)
        puzzles += set.mPuzzles.size() + 1;
  // Only an estimate to spare reallocations; a longer text still fits by growing.
  text.reserve(1024 + puzzles * 48 + gProfileList.mSlots.size() * 256);
  text += u'\xFEFF';
  text += WStrFormat(u"<profiles selected=\"%d\">", gProfileList.mSelected);
  // Free slots are written too, because the reader places profiles by counting them.
  for (const Profile& p : gProfileList.mSlots) {
    text += u"<profile name=\"";
    AppendEscapedName(text, p.mName);
    text += u"\">";
    p.mState.AppendXml(text);
    text += u"</profile>";
  }
  text += u"</profiles>";
  return text;
}

bool ProfileManager::SaveProfiles() {
  const std::u16string text = BuildProfilesXml();
  std::string bytes;
  bytes.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Low byte first, whatever the machine's own order: the mark U+FEFF becomes FF FE, and "A"
    // becomes 41 00.
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  const std::string folder = GetProfileFolder();
  if (!folder.empty())
    MakeDirectories(folder); // it may have been removed while the game ran
  const std::string path = folder + "profiles.xml";
  // Must come before the main file is replaced, as the rename discards the old contents.
  if (gDamagedFileOnDisk) {
    std::vector<uint8_t> old;
    if (!ReadFileBytes(path, old) ||
        WriteFileAtomically(path + ".broken", std::string(old.begin(), old.end())))
      gDamagedFileOnDisk = false;
  }
  // The copy first, so that whenever the main file is replaced a good copy stands
  // beside it. The save stands or falls with the main file.
  WriteFileAtomically(path + ".bak", bytes);
  const bool saved = WriteFileAtomically(path, bytes);
  // Taken at once, before later calls can change errno; it has meaning only when the save failed.
  const int error = errno;
  gLastSaveFailed = !saved;
  if (saved) {
    // Allows the next failure to be told again. Of the saves bad, bad, good, bad, the first and
    // the last bring a notice.
    gSaveFailureTold = false;
  } else if (!gSaveFailureTold) {
    gSaveFailureTold = true;
    GetContentServices().ShowNotice(WStrFormat(u"Your progress could not be saved in the folder \"%hs\": %hs.",
                                               RemoveTrailingSlash(folder), std::string(std::strerror(error))));
  }
  return saved;
}

bool ProfileManager::LastSaveFailed() { return gLastSaveFailed; }

} // namespace Lumo
