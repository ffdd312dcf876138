/*
 * Checks that settings survive a save and a reload through the registry, and that the typed
 * registry calls respect types and buffer sizes. Loading marks a run as in progress, and an app
 * that still has its registry flag set saves again when destroyed, so the tests clear that flag
 * once they are done. The last test calls the copy of recorded values directly, without an app.
 */
#include <cstring>

#include "AppFixture.h"

namespace {

class SettingsTest : public AppFixture {};

TEST_F(SettingsTest, DefaultsWhenAbsentAndEveryValueSurvivesASaveAndReload) {
  {
    TestApp& a = Make();
    a.LoadSettings();
    EXPECT_EQ(a.mMusicVolume, 0.85);
    EXPECT_EQ(a.mSfxVolume, 0.85);
    EXPECT_EQ(a.mMuteCount, 0);
    EXPECT_TRUE(a.mIsWindowed);
    EXPECT_EQ(a.mPreferredX, -1);
    EXPECT_FALSE(a.mCustomCursorsEnabled);
    EXPECT_FALSE(a.mWaitForVSync);
    int inProgress = 0;
    EXPECT_TRUE(a.ReadRegistryInt("InProgress", &inProgress));
    EXPECT_EQ(inProgress, 1);

    a.mMusicVolume = 0.29; // truncated it would come back as 0.28
    // Volumes are stored as whole percents: 0.29 * 100 comes out just below 29 and has to be
    // rounded, and 0.855 comes back as 0.85.
    a.mSfxVolume = 0.855;
    // One of the three mutes is automatic. The two left are stored as a plain yes, so the reload
    // counts 1.
    a.mMuteCount = 3;
    a.mAutoMuteCount = 1;
    a.mIsWindowed = false;
    a.mPreferredX = -20;
    a.mPreferredY = 300;
    a.mCustomCursorsEnabled = true;
    a.mWaitForVSync = true;
    a.SaveSettings();
    a.mReadFromRegistry = false; // nothing more at destruction
  }
  app.reset();
  // Without this the second app could be served from memory, and the stored form would go
  // untested.
  Lumo::RegistryReload(); // read back from the stored bytes
  TestApp& b = Make();
  b.LoadSettings();
  EXPECT_EQ(b.mMusicVolume, 0.29);
  EXPECT_EQ(b.mSfxVolume, 0.85);
  EXPECT_EQ(b.mMuteCount, 1);
  EXPECT_FALSE(b.mIsWindowed);
  EXPECT_EQ(b.mPreferredX, -20);
  EXPECT_EQ(b.mPreferredY, 300);
  EXPECT_TRUE(b.mCustomCursorsEnabled);
  EXPECT_TRUE(b.mWaitForVSync);
  EXPECT_EQ(b.mInProgressValue, 0u);
  b.mReadFromRegistry = false;
}

TEST_F(SettingsTest, AutomaticMutesAreNotSavedAndAStoredMuteNeedsAsManyUnmutes) {
  TestApp& a = Make();
  a.mMuteCount = 1;
  a.mAutoMuteCount = 1;
  a.SaveSettings();
  int v = -1;
  ASSERT_TRUE(a.ReadRegistryInt("Muted", &v));
  // The single mute is automatic, so 1 - 1 leaves nothing to store.
  EXPECT_EQ(v, 0);
  a.WriteRegistryInt("Muted", 3);
  a.mMuteCount = 0;
  a.LoadSettings();
  EXPECT_EQ(a.mMuteCount, 3);
  a.mReadFromRegistry = false;
}

TEST_F(SettingsTest, TypedReadsFailOnOtherTypesAndLeaveTheTarget) {
  TestApp& a = Make();
  ASSERT_TRUE(a.WriteRegistryString("Test3D\\FailureReason", "no card"));
  int v = 42;
  EXPECT_FALSE(a.ReadRegistryInt("Test3D\\FailureReason", &v));
  EXPECT_EQ(v, 42);
  std::string s;
  // Names are matched without regard to case.
  EXPECT_TRUE(a.ReadRegistryString("test3d\\failurereason", &s));
  EXPECT_EQ(s, "no card");
  uint32_t type = 0, size = 64;
  char raw[64];
  // The size goes in as the room in the buffer, 64, and comes out as the length of the value.
  ASSERT_TRUE(a.ReadRegistryValue("Test3D\\FailureReason", &type, raw, &size));
  EXPECT_EQ(size, 7u) << "stored without a terminator";
  a.EraseRegistryValue("Test3D\\FailureReason");
  EXPECT_FALSE(a.ReadRegistryString("Test3D\\FailureReason", &s));
}

TEST_F(SettingsTest, WithoutARegistryKeyNothingIsReadOrWritten) {
  TestApp& a = Make();
  a.mRegKey.clear();
  a.LoadSettings();
  a.SaveSettings();
  EXPECT_EQ(host->registryStores, 0);
  EXPECT_FALSE(a.WriteRegistryInt("X", 1));
  // Loading takes the key from the string table, after which reads and writes work again.
  a.StoreString("RegistryKey", u"Other\\Key");
  a.LoadSettings();
  EXPECT_EQ(a.mRegKey, "Other\\Key") << "the string table can name the key";
  a.mReadFromRegistry = false;
}

TEST(RecordedRegistryRead, NeverWritesPastTheCallersBuffer) {
  struct Case {
    std::string recorded;
    uint32_t bufferSize;
    bool ok;
    uint32_t sizeAfter;
  } cases[] = {{"abcd", 4, true, 4}, {"abcd", 8, true, 4}, {"abcdefgh", 4, false, 8}, {"", 4, true, 0}};
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    uint32_t type = 0, size = c.bufferSize;
    EXPECT_EQ(Lumo::LumoAppBase::CopyRecordedRegistryValue(REG_BINARY, c.recorded, &type, buf, &size), c.ok);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_EQ(type, REG_BINARY);
    // A failed copy must leave all 16 bytes alone, so the check starts at 0. After a good one it
    // starts past the value: "abcd" into 8 bytes leaves bytes 4 to 15 as they were.
    for (uint32_t i = c.ok ? static_cast<uint32_t>(c.recorded.size()) : 0; i < sizeof buf; ++i)
      EXPECT_EQ(buf[i], '#') << "byte " << i << " of " << c.recorded;
  }
}

} // namespace
