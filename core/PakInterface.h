#pragma once
// The archive file layer: "main.pak" read into memory, its entries read like
// read-only files, and every other name (or any mode but a plain read) passed on to
// the file on disk. Every reader of program data goes through the Pak* functions.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

#ifndef LUMO_WIN32_FIND_DATAA_DEFINED
#define LUMO_WIN32_FIND_DATAA_DEFINED
constexpr DWORD LUMO_MAX_PATH = 260;
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[LUMO_MAX_PATH];
  CHAR cAlternateFileName[14];
};
#endif
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#endif

namespace Lumo {

// A private copy of the whole archive, taken when it is added: an update that
// rewrites or truncates the file later changes nothing the reader sees.
struct PakCollection {
  std::unique_ptr<uint8_t[]> mData;
  const uint8_t* mView = nullptr; // mData
  size_t mSize = 0;
};

struct PakRecord {
  PakCollection* mCollection = nullptr;
  std::string mName; // as stored, case kept
  FILETIME mFileTime{0, 0};
  int64_t mStart = 0; // offset of the first byte in the archive file
  int64_t mSize = 0;
};

// An open file: an archive entry (record set) or a file on disk (stream set).
struct PakFile {
  PakRecord* mRecord = nullptr;
  int64_t mPos = 0;
  FILE* mStream = nullptr;
};

struct PakFindData;

class PakInterfaceBase {
public:
  virtual ~PakInterfaceBase() = default;
  virtual PakFile* OpenWide(const char16_t* name, const char16_t* mode) = 0;
  virtual PakFile* Open(const char* name, const char* mode) = 0;
  virtual int Close(PakFile* file) = 0;
  virtual int Seek(PakFile* file, long offset, int origin) = 0;
  virtual long Tell(PakFile* file) = 0;
  virtual int Read(void* buffer, int size, int count, PakFile* file) = 0;
  virtual int GetChar(PakFile* file) = 0;
  virtual int UngetChar(int c, PakFile* file) = 0;
  virtual char16_t* GetLineWide(char16_t* buffer, int length, PakFile* file) = 0;
  virtual char* GetLine(char* buffer, int length, PakFile* file) = 0;
  virtual int Eof(PakFile* file) = 0;
  virtual HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* data) = 0;
  virtual bool FindNext(HANDLE handle, WIN32_FIND_DATAA* data) = 0;
  virtual bool FindClose(HANDLE handle) = 0;
};

class PakInterface : public PakInterfaceBase {
public:
  // The first reader built in the process publishes itself (GetPakInterface).
  PakInterface();
  // The process-wide reader is never destroyed; others (tests) free their copies here.
  ~PakInterface() override;
  PakInterface(const PakInterface&) = delete;
  PakInterface& operator=(const PakInterface&) = delete;

  // Reads the archive and adds its entries (a later entry of a name wins). A
  // missing or damaged archive is refused whole: false, and nothing is added.
  bool AddPakFile(const std::string& name);

  PakFile* OpenWide(const char16_t* name, const char16_t* mode) override;
  // Modes "r", "rb" and "rt" (any case) look in the archive first.
  PakFile* Open(const char* name, const char* mode) override;
  int Close(PakFile* file) override;
  int Seek(PakFile* file, long offset, int origin) override;
  long Tell(PakFile* file) override;
  int Read(void* buffer, int size, int count, PakFile* file) override;
  // On an archive entry carriage returns are skipped.
  int GetChar(PakFile* file) override;
  int UngetChar(int c, PakFile* file) override;
  char16_t* GetLineWide(char16_t* buffer, int length, PakFile* file) override;
  char* GetLine(char* buffer, int length, PakFile* file) override;
  int Eof(PakFile* file) override;
  HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* data) override;
  bool FindNext(HANDLE handle, WIN32_FIND_DATAA* data) override;
  bool FindClose(HANDLE handle) override;

  // Number of archive entries known (the archives' own records included).
  size_t GetEntryCount() const { return mEntries.size(); }

private:
  bool FindInArchive(PakFindData* state, WIN32_FIND_DATAA* data);

  std::list<PakCollection> mCollections;
  std::map<std::string, PakRecord> mEntries;
};

// One entry of an archive's table.
struct PakTableEntry {
  std::string mName;
  uint64_t mFileTime = 0;
  uint64_t mStart = 0; // offset of its data in the archive file
  uint64_t mSize = 0;
};

// Reads the table of a stored (scrambled) archive. False, and out empty, when the
// header is wrong, the table is cut short or any entry reaches past the end.
bool ParsePakTable(const uint8_t* bytes, size_t size, std::vector<PakTableEntry>& out);

// The lookup key of a name: separators become "\", runs of them collapse, ".."
// after a separator steps back one component, everything is upper-cased, and a
// leading working-directory prefix of an absolute name is dropped.
std::string NormalizePakPath(const std::string& name);

// The process's published reader, null while none is published.
PakInterface* GetPakInterface();

PakFile* PakOpen(const char* name);
int PakClose(PakFile* file);
int PakSeek(PakFile* file, long offset, int origin);
long PakTell(PakFile* file);
int PakRead(void* buffer, int size, int count, PakFile* file);
int PakGetChar(PakFile* file);
int PakUngetChar(int c, PakFile* file);
int PakEof(PakFile* file);

} // namespace Lumo
