/*
 * Exercises saving and loading of the player profiles: the exact bytes of the file, round trips,
 * failed saves, damaged files and the choice of slots. The profiles live in the global
 * gProfileList; constructing a ProfileManager reads profiles.xml into it, and the static methods
 * then change, select and save its slots. Fresh progress takes its shape from the puzzle table, so
 * the fixture fills that table before a test makes a manager. A test of reading first resets
 * gProfileList and then constructs another manager, so that what it finds must have come from
 * disk.
 */
#include <fstream>
#include <iterator>

#include "game/ContentFixture.h"
#include "core/FileSystem.h"

namespace LumoTest {
namespace {

using namespace Lumo;

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty string,
// just as an empty file does.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first: 0xFEFF becomes FF FE and u'p' becomes 'p' followed by a zero byte.
std::string ToUtf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The element is left open, because the modes follow inside it. The order of the attributes
// matters, since the tests compare text and not parsed values.
const std::u16string kFreshState =
    u"<state started=\"0\" current-country=\"0\" made-mistake=\"0\" seen-hint=\"0\" disable-tips=\"0\" "
    u"toggle-mode=\"0\" hours=\"0\" minutes=\"0\" centiseconds=\"0\">";

class ProfileManagerTest : public ContentTest {
protected:
  // The number of sets and puzzles in a free slot follows the puzzle table, so the table has to
  // stand before the first manager is made.
  void SetUp() override {
    ContentTest::SetUp();
    ProfileManager::SetProfileFolder(mDir.Path().string());
    // Mode 0: two sets of 5 and 10 puzzles; mode 1: one set of 3.
    PuzzleTable[0] = {std::vector<PuzzleInfo>(5), std::vector<PuzzleInfo>(10)};
    PuzzleTable[1] = {std::vector<PuzzleInfo>(3)};
  }
  // An empty folder name goes back to the default folder, so that the next test does not point
  // into this test's directory.
  void TearDown() override {
    ProfileManager::SetProfileFolder("");
    ContentTest::TearDown();
  }
  std::filesystem::path ProfilesFile() const { return mDir.Path() / "profiles.xml"; }
};

// A count of zero or less gives an empty string.
std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

TEST_F(ProfileManagerTest, FreshFileLayoutIsExact) {
  ProfileManager manager; // no file yet: eight free slots
  EXPECT_FALSE(manager.HadError());
  EXPECT_EQ(gProfileList.mSelected, -1);
  EXPECT_EQ(ProfileManager::GetCurrentProfile(), nullptr);
  const std::u16string puzzle = u"<puzzle completed=\"0\" best-time=\"0\"/>";
  // The first set of the first mode is open from the start (unlock 1); the other two sets begin at
  // 0.
  const std::u16string slot = u"<profile name=\"\">" + kFreshState + u"<mode><set unlock=\"1\">" +
                              Repeat(puzzle, 5) + u"</set><set unlock=\"0\">" + Repeat(puzzle, 10) +
                              u"</set></mode><mode><set unlock=\"0\">" + Repeat(puzzle, 3) +
                              u"</set></mode></state></profile>";
  // The '<' is no hex digit and ends the escape, so the text starts with one byte order mark.
  const std::u16string expected = u"\xFEFF<profiles selected=\"-1\">" + Repeat(slot, 8) + u"</profiles>";
  EXPECT_EQ(ProfileManager::BuildProfilesXml(), expected);

  ASSERT_TRUE(ProfileManager::SaveProfiles());
  std::string bytes = ReadBytes(ProfilesFile());
  EXPECT_EQ(bytes, ToUtf16Bytes(expected));
  // The length is passed because the literal holds zero bytes: without it the string would end
  // after "\xFF\xFE<".
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE<\0p\0", 6));
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  // The save goes through a temporary file, which must be gone once the save succeeds.
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "profiles.xml.tmp"));
}

TEST_F(ProfileManagerTest, RoundTripKeepsNamesAndEveryProgressField) {
  // Names that strain the escaping: markup characters, a slash right before the closing quote,
  // text that already looks like an entity, an empty name, outer and double blanks, letters beyond
  // ASCII and a line break.
  const std::u16string names[] = {u"A&B <x> \"q\" 'a'", u"abc/", u"/", u"&amp;&lt;;", u"",
                                  u" two  blanks ", u"\u00DCber \u0416\u4E2D", u"line\nbreak"};
  ProfileManager manager;
  // The names go in before the progress: a slot that gets another name starts afresh, so renaming
  // later would wipe the fields set below.
  for (int i = 0; i < 8; ++i)
    ProfileManager::RenameProfile(i, names[i]);
  ProfileState& s = gProfileList.mSlots[1].mState;
  s.mStarted = s.mMadeMistake = s.mSeenHint = s.mDisableTips = s.mToggleMode = true;
  s.mCurrentCountry = 4;
  s.mHours = 12;
  s.mMinutes = 34;
  s.mCentiseconds = 5678;
  s.mModes[0][1].mUnlock = 2;
  // Index 9 is the last puzzle of the ten in this set.
  s.mModes[0][1].mPuzzles[9] = {true, 95};
  s.mModes[1][0].mPuzzles[0] = {true, 1234567};
  // A fresh slot has 1 here, so this proves that a written 0 is read and not replaced by the
  // default.
  s.mModes[0][0].mUnlock = 0;
  gProfileList.mSlots[6].mState.mModes[1][0].mUnlock = 3;
  ProfileManager::SelectProfile(1);
  const std::u16string before = ProfileManager::BuildProfilesXml();
  ASSERT_TRUE(ProfileManager::SaveProfiles());

  // Empties the slots in memory, so that the values checked below can come from nowhere but the
  // file.
  gProfileList = ProfileList();
  ProfileManager reread;
  EXPECT_FALSE(reread.HadError()) << WStringToString(reread.GetErrorText());
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(gProfileList.mSlots[static_cast<size_t>(i)].mName, names[i]) << i;
  EXPECT_EQ(gProfileList.mSelected, 1);
  ProfileState* current = ProfileManager::GetCurrentProfile();
  // The current profile is a pointer into the slot list and not a copy: changes made through it
  // are what the next save writes.
  ASSERT_EQ(current, &gProfileList.mSlots[1].mState);
  EXPECT_TRUE(current->mToggleMode && current->mDisableTips && current->mSeenHint);
  EXPECT_EQ(current->mCentiseconds, 5678);
  EXPECT_EQ(current->mModes[0][0].mUnlock, 0);
  EXPECT_EQ(current->mModes[0][1].mPuzzles[9].mBestTime, 95);
  EXPECT_EQ(current->mModes[1][0].mPuzzles[0].mBestTime, 1234567);
  // Comparing the whole text also covers the fields that were not checked one by one, such as the
  // unlock value of slot 6.
  EXPECT_EQ(ProfileManager::BuildProfilesXml(), before);
}

TEST_F(ProfileManagerTest, FailedSaveLeavesTheOldFileIntact) {
  ProfileManager manager;
  ProfileManager::CreateProfile(u"Ann");
  ASSERT_TRUE(ProfileManager::SaveProfiles());
  const std::string good = ReadBytes(ProfilesFile());

  // The temporary file cannot be made: the save fails and nothing on disk changes.
  std::filesystem::create_directory(mDir.Path() / "profiles.xml.tmp");
  // The new name stays in memory although the save fails; the later save, once the way is free,
  // writes it.
  ProfileManager::RenameProfile(0, u"Bob");
  EXPECT_FALSE(ProfileManager::SaveProfiles());
  EXPECT_EQ(ReadBytes(ProfilesFile()), good);

  std::filesystem::remove(mDir.Path() / "profiles.xml.tmp");
  EXPECT_TRUE(ProfileManager::SaveProfiles());
  // The players' file is the player's own: nobody else reads or writes it.
  namespace fs = std::filesystem;
  // The owner's bits are left out of the mask, so the check says nothing about what the owner may
  // do.
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(ProfilesFile()).permissions() & others, fs::perms::none);
  gProfileList = ProfileList();
  ProfileManager reread;
  EXPECT_EQ(gProfileList.mSlots[0].mName, u"Bob");

  // A folder that went away is made again.
  ProfileManager::SetProfileFolder((mDir.Path() / "gone" / "again").string());
  // Two levels of the path are missing, so making just the last folder would not be enough.
  EXPECT_TRUE(ProfileManager::SaveProfiles());
  EXPECT_TRUE(std::filesystem::exists(mDir.Path() / "gone" / "again" / "profiles.xml"));
}

// Eight players, the first with two puzzles solved, saved twice.
std::u16string SaveEightPlayers() {
  // The manager reads whatever file is there before the slots are renamed. The text returned is
  // what the second save wrote.
  ProfileManager manager;
  for (int i = 0; i < 8; ++i)
    ProfileManager::RenameProfile(i, u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  ProfileManager::SelectProfile(0);
  gProfileList.mSlots[0].mState.mModes[0][0].mPuzzles[2] = {true, 7};
  // EXPECT and not ASSERT: an ASSERT leaves by a plain return, which does not compile in a
  // function with a result.
  EXPECT_TRUE(ProfileManager::SaveProfiles());
  gProfileList.mSlots[0].mState.mModes[0][1].mPuzzles[4] = {true, 12};
  EXPECT_TRUE(ProfileManager::SaveProfiles());
  return ProfileManager::BuildProfilesXml();
}

// A damaged file is never read in part: the slots come whole from the copy the
// last save left beside it, the player is told so in plain words, and the damaged
// file stays on disk until the next save keeps it aside.
TEST_F(ProfileManagerTest, ADamagedFileIsReadFromTheLastGoodCopy) {
  const std::u16string saved = SaveEightPlayers();
  // The copy equals the newest file and not the one before it, so it holds the second solved
  // puzzle too and a restore loses nothing.
  EXPECT_EQ(ReadBytes(mDir.Path() / "profiles.xml.bak"), ReadBytes(ProfilesFile()));
  // 500 bytes are 250 two-byte characters, byte order mark included. The cut falls inside the
  // second puzzle element of the first player.
  const std::string damaged = ReadBytes(ProfilesFile()).substr(0, 500);
  mDir.Write("profiles.xml", damaged);

  gProfileList = ProfileList();
  ProfileManager reread;
  EXPECT_TRUE(reread.mDamaged);
  EXPECT_TRUE(mServices.errors.empty()) << "no parser text for the player";
  EXPECT_EQ(mServices.notices,
            std::vector<std::u16string>{
                u"Your saved progress was damaged, so it has been restored from the last good copy."});
  EXPECT_EQ(ProfileManager::BuildProfilesXml(), saved);
  EXPECT_EQ(ReadBytes(ProfilesFile()), damaged) << "reading never writes";

  // The first save after the damage sets the bad file aside as profiles.xml.broken and writes the
  // restored slots as the new file.
  ASSERT_TRUE(ProfileManager::SaveProfiles());
  EXPECT_EQ(ReadBytes(mDir.Path() / "profiles.xml.broken"), damaged);
  EXPECT_EQ(ReadBytes(ProfilesFile()), ToUtf16Bytes(saved));
}

// Cut inside an element, between two, or to nothing: each is damage.
TEST_F(ProfileManagerTest, ADamagedFileWithoutAGoodCopyStartsAfresh) {
  const std::string whole = ToUtf16Bytes(SaveEightPlayers());
  // A byte offset, for the search runs on the encoded text. Cutting here keeps three whole players
  // and no half element; what shows the damage is that the outer element is not closed.
  const size_t afterTag = whole.find(ToUtf16Bytes(u"<profile name=\"P3\""));
  struct Case {
    const char* name;
    std::string main;
    // The second flag counts just when the first is set.
    bool backup, backupDamaged;
  } cases[] = {{"no copy", whole.substr(0, 500), false, false},
               {"the copy damaged too", whole.substr(0, 500), true, true},
               {"cut between two elements", whole.substr(0, afterTag), false, false},
               {"empty", "", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveEightPlayers();
    mDir.Write("profiles.xml", c.main);
    // The saves above left a good copy, which would rescue the slots; it has to go before the case
    // puts its own in place, or none.
    std::filesystem::remove(mDir.Path() / "profiles.xml.bak");
    if (c.backup)
      mDir.Write("profiles.xml.bak", c.backupDamaged ? whole.substr(0, 900) : whole);
    // Makes sure this case meets an empty file and not a missing one, which is an ordinary first
    // start.
    if (c.main.empty()) {
      ASSERT_EQ(std::filesystem::file_size(ProfilesFile()), 0u);
    }
    gProfileList = ProfileList();
    // From the second round on, the manager inside SaveEightPlayers meets the damaged file of the
    // round before and gives a notice of its own. It is dropped, so that the list holds what this
    // reader says.
    mServices.notices.clear();
    ProfileManager reread;
    EXPECT_TRUE(mServices.errors.empty());
    EXPECT_EQ(mServices.notices, std::vector<std::u16string>{u"Your saved progress was damaged and no good copy of "
                                                             u"it was found, so the game starts afresh."});
    EXPECT_EQ(gProfileList.mSelected, -1);
    for (const Profile& p : gProfileList.mSlots)
      EXPECT_EQ(p.mName, u"");
    // In the cut between two elements the first player is still complete in the file, with this
    // puzzle solved. The check would fail if the readable part were kept.
    EXPECT_FALSE(gProfileList.mSlots[0].mState.mModes[0][0].mPuzzles[2].mCompleted);
  }
}

// A save that cannot write tells the player once, with the folder and the reason;
// after a good save a new failure is told again.
TEST_F(ProfileManagerTest, AFailedSaveIsToldOnceWithTheFolderAndTheReason) {
  ProfileManager manager;
  ProfileManager::CreateProfile(u"Ann");
  // A directory under the temporary file's name stops the save from opening that file.
  std::filesystem::create_directory(mDir.Path() / "profiles.xml.tmp");
  EXPECT_FALSE(ProfileManager::SaveProfiles());
  EXPECT_FALSE(ProfileManager::SaveProfiles());
  EXPECT_TRUE(ProfileManager::LastSaveFailed());
  // The folder is named without its trailing slash, and the reason is the system's own text for
  // opening a directory as a file.
  const std::u16string told = u"Your progress could not be saved in the folder \"" +
                              StringToWString(RemoveTrailingSlash(mDir.Path().string())) + u"\": Is a directory.";
  EXPECT_EQ(mServices.notices, std::vector<std::u16string>{told});
  std::filesystem::remove(mDir.Path() / "profiles.xml.tmp");
  // A good save also arms the notice again, so the next failure adds a second one.
  EXPECT_TRUE(ProfileManager::SaveProfiles());
  EXPECT_FALSE(ProfileManager::LastSaveFailed());
  std::filesystem::create_directory(mDir.Path() / "profiles.xml.tmp");
  EXPECT_FALSE(ProfileManager::SaveProfiles());
  EXPECT_EQ(mServices.notices.size(), 2u);
  EXPECT_TRUE(mServices.errors.empty());
  std::filesystem::remove(mDir.Path() / "profiles.xml.tmp");
  EXPECT_TRUE(ProfileManager::SaveProfiles());
}

TEST_F(ProfileManagerTest, ReaderKeepsExtraDataAndIgnoresWhatHasNoPlace) {
  // Holds a mode outside a profile, a puzzle outside a state, hours that are no number, six
  // puzzles in a set of five, an empty second mode and a third mode where the game has two.
  const std::u16string text =
      u"\xFEFF<profiles selected=\"3\">"
      u"<mode><set unlock=\"9\"/></mode>"
      u"<profile name=\"A\"><puzzle completed=\"1\"/>"
      u"<state started=\"1\" hours=\"x\"><mode><set unlock=\"4\">"
      u"<puzzle completed=\"1\" best-time=\"5\"/><puzzle/><puzzle/><puzzle/><puzzle/>"
      u"<puzzle completed=\"1\" best-time=\"66\"/></set></mode>"
      u"<mode></mode><mode><set unlock=\"8\"/></mode></state></profile>"
      u"</profiles>";
  mDir.Write("profiles.xml", ToUtf16Bytes(text));
  ProfileManager manager;
  EXPECT_FALSE(manager.HadError()) << WStringToString(manager.GetErrorText());
  const ProfileState& a = gProfileList.mSlots[0].mState;
  EXPECT_TRUE(a.mStarted);
  EXPECT_EQ(a.mHours, 0);
  EXPECT_EQ(a.mModes[0][0].mUnlock, 4);
  ASSERT_EQ(a.mModes[0][0].mPuzzles.size(), 6u); // one more than the game has
  EXPECT_EQ(a.mModes[0][0].mPuzzles[5].mBestTime, 66);
  EXPECT_EQ(a.mModes[0][1].mPuzzles.size(), 10u); // missing from the file: fresh
  EXPECT_EQ(a.mModes[1][0].mUnlock, 0);           // the third mode had no place
  // Slot 3 is free: selected all the same, with fresh progress.
  EXPECT_EQ(ProfileManager::GetCurrentProfile(), &gProfileList.mSlots[3].mState);
  EXPECT_EQ(gProfileList.mSlots[3].mState.mModes[0][0].mUnlock, 1);
  // The surplus sixth puzzle is not just kept in memory: it is written out again as the last of
  // its set.
  EXPECT_NE(ProfileManager::BuildProfilesXml().find(u"<puzzle completed=\"1\" best-time=\"66\"/></set>"),
            std::u16string::npos);

  struct Case {
    const char16_t* selected;
    // Slots run from 0 to 7, and a number outside them selects nobody. Text without a number reads
    // as 0 and so selects the first slot.
    int expected;
  } cases[] = {{u"7", 7}, {u"8", -1}, {u"-1", -1}, {u"-2", -1}, {u"99999", -1}, {u"", 0}, {u"x", 0}};
  for (const Case& c : cases) {
    std::u16string file = u"\xFEFF<profiles selected=\"" + std::u16string(c.selected) + u"\"></profiles>";
    mDir.Write("profiles.xml", ToUtf16Bytes(file));
    ProfileManager m;
    EXPECT_EQ(gProfileList.mSelected, c.expected) << WStringToString(c.selected);
  }

  // More than eight profiles: the extra ones are dropped.
  std::u16string nine = u"\xFEFF<profiles selected=\"0\">";
  // The ninth profile is N8; slot 7 must still hold N7 afterwards, so the extra one does not
  // overwrite the last slot.
  for (int i = 0; i < 9; ++i)
    nine += u"<profile name=\"N" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"\"/>";
  mDir.Write("profiles.xml", ToUtf16Bytes(nine + u"</profiles>"));
  ProfileManager m;
  EXPECT_EQ(gProfileList.mSlots[7].mName, u"N7");
  EXPECT_EQ(gProfileList.mSlots.size(), 8u);
}

TEST_F(ProfileManagerTest, CreateRenameAndSelect) {
  ProfileManager manager;
  // Slots 0 and 2 stay free. A new player takes the first slot with an empty name, so Ann gets 0
  // and Bea gets 2.
  for (int i = 0; i < 8; ++i)
    if (i != 0 && i != 2)
      ProfileManager::RenameProfile(i, u"X");
  ProfileManager::CreateProfile(u"Ann");
  EXPECT_EQ(gProfileList.mSelected, 0);
  EXPECT_EQ(gProfileList.mSlots[0].mName, u"Ann");
  ProfileManager::CreateProfile(u"Bea");
  EXPECT_EQ(gProfileList.mSelected, 2);

  // Renaming to the same name keeps the progress; another name starts afresh.
  ProfileManager::GetCurrentProfile()->mHours = 3;
  ProfileManager::RenameProfile(2, u"Bea");
  EXPECT_EQ(gProfileList.mSlots[2].mState.mHours, 3);
  ProfileManager::RenameProfile(2, u"Cat");
  EXPECT_EQ(gProfileList.mSlots[2].mState.mHours, 0);
  EXPECT_EQ(gProfileList.mSlots[2].mState.mModes[0][0].mUnlock, 1);

  // All eight taken: the ninth player takes slot 7 afresh.
  gProfileList.mSlots[7].mState.mHours = 9;
  ProfileManager::CreateProfile(u"Dan");
  EXPECT_EQ(gProfileList.mSelected, 7);
  EXPECT_EQ(gProfileList.mSlots[7].mName, u"Dan");
  EXPECT_EQ(gProfileList.mSlots[7].mState.mHours, 0);

  // Indexes just past either end are ignored; no slot is touched.
  ProfileManager::RenameProfile(8, u"None");
  ProfileManager::RenameProfile(-1, u"None");
  ProfileManager::RenameProfile(0, u""); // frees the slot
  EXPECT_EQ(gProfileList.mSlots[0].mName, u"");
  // A selection outside the slots leaves no current profile, and callers get a null pointer.
  ProfileManager::SelectProfile(8);
  EXPECT_EQ(ProfileManager::GetCurrentProfile(), nullptr);
  ProfileManager::SelectProfile(-1);
  EXPECT_EQ(ProfileManager::GetCurrentProfile(), nullptr);
}

TEST(ProfileFolder, IsTheApplicationDataFolderOfThePlayer) {
  // Without a folder set, the path is worked out from the environment, which the test run points
  // below TestRoot().
  ProfileManager::SetProfileFolder("");
  std::string folder = ProfileManager::GetProfileFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_NE(folder.find("Vorlin/Pellam Orinth/"), std::string::npos) << folder;
  // Searching backwards from position 0 can match just there, so this asks whether the folder
  // starts with the test root.
  EXPECT_EQ(folder.rfind(TestRoot().string(), 0), 0u) << folder;
  EXPECT_EQ(ProfileManager::GetProfilesPath(), folder + "profiles.xml");
}

} // namespace
} // namespace LumoTest
