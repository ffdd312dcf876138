/*
 * Checks Win32 base calls of the platform layer: loading libraries and looking up functions in
 * them, the folder path call fetched from shell32.dll, text conversion between ANSI and UTF-16,
 * and named mutexes. The library and folder tests steer their outcome through registered
 * functions, missing switches and host settings, while the mutex test runs without the fixture.
 * Error codes are read right after the call they belong to, since a later call may replace them.
 */
#include <gtest/gtest.h>

#include "PlatformFixture.h"
#include "platform/win32/ShellFolders.h"

namespace {

int Seven() { return 7; }

class WinBaseTest : public PlatformFixture {};

TEST_F(WinBaseTest, LibrariesResolveFromTheTableWithTheirTestSwitches) {
  Lumo::RegisterLibraryFunction("fmod.dll", "FSOUND_Init", &Seven);
  HMODULE m = LoadLibraryA(".\\FMOD.DLL");
  ASSERT_NE(m, nullptr) << "a leading folder and the letter case do not matter";
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "FSOUND_Init"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 7);
  EXPECT_EQ(GetProcAddress(m, "FSOUND_Close"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // The library stays loaded here: the switch takes effect on a handle obtained before it was set.
  Lumo::SetLibraryFunctionMissing("fmod.dll", "FSOUND_Init");
  EXPECT_EQ(GetProcAddress(m, "FSOUND_Init"), nullptr);
  FreeLibrary(m);
  Lumo::SetLibraryMissing("fmod.dll");
  EXPECT_EQ(LoadLibraryA("fmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  host->SetLibraryMissing("DDRAW.DLL");
  EXPECT_EQ(LoadLibraryA("ddraw.dll"), nullptr) << "the host can lack a library too";
  EXPECT_NE(LoadLibraryA("dsound.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("nothing.dll"), nullptr);
}

TEST_F(WinBaseTest, CommonApplicationDataIsThePerUserDataFolder) {
  HMODULE shell = LoadLibraryA("shell32.dll");
  ASSERT_NE(shell, nullptr);
  auto get = reinterpret_cast<SHGetFolderPathAFunc>(GetProcAddress(shell, "SHGetFolderPathA"));
  ASSERT_NE(get, nullptr);
  char path[MAX_PATH];
  ASSERT_EQ(get(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), std::string(std::getenv("XDG_DATA_HOME")));
  host->settings["LUMO_COMMON_APPDATA"] = "/tmp/elsewhere";
  ASSERT_EQ(get(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_STREQ(path, "/tmp/elsewhere");
  FreeLibrary(shell);
}

TEST_F(WinBaseTest, AnsiCodePageIsLatin1BothWays) {
  char16_t w[8];
  // A length of -1 makes the count include the terminator: 'a', 0xE9 and the zero give 3.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a\xE9", -1, w, 8), 3);
  EXPECT_EQ(w[1], 0xE9);
  // U+20AC has no Latin-1 byte, so it becomes '?' and sets the used flag; with the terminator the
  // count is again 3.
  const char16_t src[] = {u'a', 0x20AC, 0};
  char n[8];
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, src, -1, n, 8, nullptr, &used), 3);
  EXPECT_STREQ(n, "a?");
  EXPECT_TRUE(used);
}

} // namespace

TEST(WinMutexTest, ANameHeldElsewhereExistsAlreadyUntilItsHolderCloses) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Pellam OrinthMutex");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, TRUE, u"Pellam OrinthMutex");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutexW(nullptr, TRUE, u"OtherMutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names are independent";
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(CloseHandle(first));
  // Both earlier handles to this name are closed by now, while OtherMutex is still open and must
  // not matter.
  HANDLE third = CreateMutexW(nullptr, TRUE, u"Pellam OrinthMutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "free again once its holder closed it";
  EXPECT_TRUE(CloseHandle(third));
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_FALSE(CloseHandle(nullptr));
}
