/*
 * Exercises the registry calls on top of a store that the host loads and saves as one block of
 * bytes. Most tests use the fixture's host, which counts stores and can be told to fail; the last
 * one installs a host that goes to the real file. Reloading between a write and a read makes the
 * value come back from its serialized form instead of from memory. The parser is also fed
 * truncated and altered bytes directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "PlatformFixture.h"
#include "support/TestSupport.h"

namespace {

class WinRegTest : public PlatformFixture {
protected:
  // Creates the key under HKEY_CURRENT_USER and returns its open handle, which the caller must
  // close. A failure is recorded with EXPECT, so the test goes on and the handle may still be
  // null.
  HKEY Create(const char* path) {
    HKEY k = nullptr;
    char cls[] = "Key";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    return k;
  }
};

TEST_F(WinRegTest, ValuesKeepTypeAndExactBytesUnderCaseBlindNames) {
  HKEY k = Create("SOFTWARE\\Vorlin\\Pellam Orinth\\Test3D");
  // The zero at the end of the GUID and the zeros inside the DWORD would be lost if the store
  // treated values as C strings.
  const BYTE guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  const BYTE dword[4] = {0x55, 0, 0, 0x80};
  ASSERT_EQ(RegSetValueExA(k, "DisplayGUID", 0, REG_BINARY, guid, 16), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Version", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
  // The length 4 leaves out the terminator of "slow", which the string checks further down depend
  // on.
  ASSERT_EQ(RegSetValueExA(k, "Warning", 0, REG_SZ, reinterpret_cast<const BYTE*>("slow"), 4), ERROR_SUCCESS);
  RegCloseKey(k);

  // reopened through another spelling, after the store was read back from its bytes
  Lumo::RegistryReload();
  // The path differs from the created one in letter case and mixes both slashes, yet must find the
  // same key.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software/VORLIN/pellam orinth\\test3d", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type = 0, size = 16;
  BYTE buf[16];
  ASSERT_EQ(RegQueryValueExA(k, "displayguid", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::memcmp(buf, guid, 16), 0);
  // The size is both input and output, so it is set to the buffer's capacity again before each
  // read.
  size = 4;
  ASSERT_EQ(RegQueryValueExA(k, "VERSION", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(std::memcmp(buf, dword, 4), 0);

  // too small a buffer: the size needed, nothing read
  char text[8];
  std::memset(text, 'x', sizeof text);
  // Two bytes cannot hold the four of "slow": the call must report 4 and leave the 'x' filling
  // untouched.
  size = 2;
  EXPECT_EQ(RegQueryValueExA(k, "Warning", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(text[0], 'x');
  // a string stored without terminator gets one in the caller's buffer when it fits
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(k, "Warning", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(text, "slow");

  EXPECT_EQ(RegDeleteValueA(k, "WARNING"), ERROR_SUCCESS);
  // With the value gone, even a query without a data buffer reports that it is not found.
  EXPECT_EQ(RegQueryValueExA(k, "Warning", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Nobody", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinRegTest, EveryChangeReachesTheStoreAndAFailedStoreIsReported) {
  HKEY k = Create("SOFTWARE\\A");
  // Creating the key may already have stored something, so the count is taken here and only the
  // increase is checked.
  int before = host->registryStores;
  const BYTE one[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExA(k, "V", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  EXPECT_EQ(host->registryStores, before + 1);
  host->failRegistryStore = true;
  // The same value is written again, and the failing host must still surface as an error to the
  // caller.
  EXPECT_EQ(RegSetValueExA(k, "V", 0, REG_DWORD, one, 4), ERROR_WRITE_FAULT);
  RegCloseKey(k);
}

TEST_F(WinRegTest, DamagedStoreKeepsWhatItCouldReadAndNeverCrashes) {
  HKEY k = Create("SOFTWARE\\A");
  const BYTE v[4] = {7, 0, 0, 0};
  RegSetValueExA(k, "First", 0, REG_DWORD, v, 4);
  RegCloseKey(k);
  std::string good = Lumo::RegistrySerialize();
  // every cut of the file, and a size field that claims far too much
  for (size_t n = 0; n < good.size(); ++n)
    Lumo::RegistryParse(good.substr(0, n));
  std::string huge = good;
  // The offsets fit a four-byte size followed by the 4 data bytes of the last value. Setting its
  // first and last byte makes the size huge in either byte order, far beyond what is left to read.
  huge[huge.size() - 8] = '\xFF';
  huge[huge.size() - 5] = '\x7F';
  EXPECT_FALSE(Lumo::RegistryParse(huge));
  EXPECT_FALSE(Lumo::RegistryParse("not a registry"));
  // The intact bytes must still parse after all the failed attempts, so a failure may leave
  // nothing behind that blocks the next parse.
  EXPECT_TRUE(Lumo::RegistryParse(good));
}

TEST(RegistryFileStore, WritesThroughATemporaryFileAndReadsBack) {
  // The default store of every host: the file under $XDG_CONFIG_HOME.
  struct DiskHost : Lumo::FakeHost {
    // Calling the base class by name bypasses the versions in FakeHost, so the bytes really go to
    // disk and come from there.
    bool LoadRegistry(std::string& b) override { return Lumo::Host::LoadRegistry(b); }
    bool StoreRegistry(const std::string& b) override { return Lumo::Host::StoreRegistry(b); }
  };
  // The earlier host is kept and put back at the end, because the host is shared by all tests in
  // the process.
  auto previous = Lumo::SetHost(std::make_unique<DiskHost>());
  Lumo::RegistryReload();
  // Removes what an earlier run may have left, so the file read below was written by this test.
  std::remove(Lumo::RegistryFilePath().c_str());
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlin\\Pellam Orinth", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const BYTE v[4] = {85, 0, 0, 0};
  ASSERT_EQ(RegSetValueExA(k, "MusicVolume", 0, REG_DWORD, v, 4), ERROR_SUCCESS);
  RegCloseKey(k);
  std::ifstream f(Lumo::RegistryFilePath(), std::ios::binary);
  ASSERT_TRUE(f.good());
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.compare(0, 8, "LUMOREG1"), 0);
  // Drops the state in memory, so the 85 checked below has to come from the file.
  Lumo::RegistryReload();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlin\\Pellam Orinth", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type, size = 4;
  BYTE out[4] = {};
  EXPECT_EQ(RegQueryValueExA(k, "MusicVolume", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(out[0], 85);
  RegCloseKey(k);
  Lumo::RegistryReload();
  Lumo::SetHost(std::move(previous));
}

} // namespace
