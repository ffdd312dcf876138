/*
 * Gives packed archive entries and ordinary disk files one stdio-like interface. AddPakFile loads
 * an archive whole into memory and indexes its table in mEntries by upper-case name; Open looks up
 * the normalised name there and otherwise falls back to disk. A PakFile therefore has either
 * mRecord or mStream set, and each stream operation branches on that. Archive bytes stay scrambled
 * in memory and are decoded as they are read. Searches list archive entries first and disk names
 * after them, and the free functions forward to the published reader.
 */
#include "core/PakInterface.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/PakFormat.h"

namespace Lumo {

// The state behind a search handle. While mDisk is invalid the search is still in the archive
// entries, and mLastKey is the place to resume; once mDisk is set, only the disk is read.
struct PakFindData {
  HANDLE mDisk = INVALID_HANDLE_VALUE;
  bool mHasLastKey = false;
  std::string mLastKey;
  std::string mPattern;
};

namespace {

using PakFormat::kScrambleKey;

// Holds the first reader constructed. It must be defined before the static instance further down,
// whose constructor writes to it.
std::atomic<PakInterface*> gPublished{nullptr};

// Copies n bytes out of the archive, unscrambling them a word at a time.
void CopyPlain(uint8_t* dst, const uint8_t* src, size_t n) {
  // The multiplication repeats the key in all eight bytes, giving 0xF7F7F7F7F7F7F7F7, so byte
  // order does not matter.
  constexpr uint64_t kKey8 = 0x0101010101010101ull * kScrambleKey;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    // memcpy, because an entry can start at any address and a direct 64-bit load could be
    // misaligned.
    std::memcpy(&w, src + i, 8);
    w ^= kKey8;
    std::memcpy(dst + i, &w, 8);
  }
  // The rest below one word: of 19 bytes, two words cover 16 and this loop the last 3.
  for (; i < n; ++i)
    dst[i] = src[i] ^ kScrambleKey;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Accepts exactly r, rb and rt in either case. Modes such as "r+" can write, so they do not count
// and go to disk.
bool IsReadMode(const char* mode) {
  if (!mode)
    return false;
  std::string m = StringToLower(mode);
  return m == "r" || m == "rb" || m == "rt";
}

FILETIME ToFileTime(uint64_t t) {
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

FILETIME ToFileTime(const struct timespec& ts) {
  // Seconds become 100 ns steps counted from 1601: one second after the start of 1970 gives
  // 10000000 + 116444736000000000 = 116444736010000000.
  uint64_t t = static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100 +
               PakFormat::kFileTimeUnixEpoch;
  return ToFileTime(t);
}

// fopen through the case-blind helper; a folder is not a file (as on Windows, where
// opening one fails).
FILE* OpenDiskFile(const char* name, const char* mode) {
  FILE* stream = OpenFileNoCase(name, mode);
  struct stat st;
  // fopen can open a folder for reading on Linux, so the opened stream itself is examined.
  if (stream && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

void CopyFileName(WIN32_FIND_DATAA* data, const std::string& name) {
  // Longer names are cut so that the terminator still fits in the array.
  size_t n = std::min(name.size(), static_cast<size_t>(LUMO_MAX_PATH - 1));
  std::memcpy(data->cFileName, name.data(), n);
  data->cFileName[n] = 0;
  data->cAlternateFileName[0] = 0;
}

// --- The disk side of a search: the names of one folder matching a wildcard. ---

bool WildcardMatchNoCase(const char* pat, const char* name) {
  // The last star seen and the place where its match began. On a mismatch the star takes in one
  // more character and matching restarts behind it. For "*.txt" and "a.b.txt" the first dot fails
  // at 'b', and the star grows until the second dot fits. Remembering one star is enough, as a
  // later star makes earlier ones irrelevant.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' ||
               (*pat && std::tolower(static_cast<unsigned char>(*pat)) ==
                            std::tolower(static_cast<unsigned char>(*name)))) {
      ++pat;
      ++name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  // Stars left at the end match nothing, so "abc*" accepts "abc".
  while (*pat == '*')
    ++pat;
  return *pat == 0;
}

// A snapshot of the matching names, taken when the search starts; attributes are read later, one
// name at a time.
struct DiskSearch {
  std::string mFolder;
  std::vector<std::string> mNames;
  size_t mNext = 0;
};

bool DiskSearchNext(DiskSearch* search, WIN32_FIND_DATAA* data) {
  while (search->mNext < search->mNames.size()) {
    const std::string& name = search->mNames[search->mNext++];
    struct stat st;
    // A name that has disappeared since the folder was listed is skipped. lstat describes a link
    // itself, so a link to a folder is not reported as a directory.
    if (lstat((search->mFolder + "/" + name).c_str(), &st) != 0)
      continue;
    *data = WIN32_FIND_DATAA{};
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // struct stat has no creation time here, so the modification time fills both fields.
    data->ftCreationTime = ToFileTime(st.st_mtim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    CopyFileName(data, name);
    return true;
  }
  return false;
}

// Splits the pattern at its last separator: "IMAGES\*.PNG" searches folder "IMAGES" for "*.PNG".
// Without a separator the current folder is searched, and a lone leading one means the root.
HANDLE DiskSearchFirst(const std::string& pattern, WIN32_FIND_DATAA* data) {
  std::string path = pattern;
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string filePattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // On Windows "*.*" also matches names without a dot, which the matcher above would refuse.
  if (filePattern == "*.*")
    filePattern = "*";
  auto* search = new DiskSearch;
  search->mFolder = ResolvePathNoCase(folder);
  // A folder that cannot be opened leaves the list empty, which ends below as an invalid handle.
  if (DIR* dir = opendir(search->mFolder.c_str())) {
    while (dirent* ent = readdir(dir))
      if (WildcardMatchNoCase(filePattern.c_str(), ent->d_name))
        search->mNames.emplace_back(ent->d_name);
    closedir(dir);
  }
  // readdir promises no order; sorting makes results repeatable.
  std::sort(search->mNames.begin(), search->mNames.end());
  // The first result is fetched at once, so a returned handle always comes with filled data.
  if (!DiskSearchNext(search, data)) {
    delete search;
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

void DiskSearchClose(HANDLE handle) {
  // A search that never reached the disk still holds the invalid value.
  if (handle != INVALID_HANDLE_VALUE)
    delete static_cast<DiskSearch*>(handle);
}

} // namespace

// Reads the table in two steps. Entry starts are first summed relative to the data area, whose
// position is known only after the end byte, and are then shifted by it. With one entry named by 5
// letters the table is 8 + 14 + 5 + 1 = 28 bytes, so its data starts at 28. Use out only when the
// result is true.
bool ParsePakTable(const uint8_t* view, size_t size, std::vector<PakTableEntry>& out) {
  out.clear();
  const uint64_t fileSize = size;
  auto byteAt = [&](uint64_t i) { return static_cast<uint8_t>(view[i] ^ kScrambleKey); };
  auto readLE = [&](uint64_t at, int bytes) {
    uint64_t v = 0;
    // Goes from the highest byte down, so the stored bytes 34 12 (hex) give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | byteAt(at + i);
    return v;
  };
  if (!view || fileSize < PakFormat::kHeaderSize)
    return false;
  if (readLE(0, 4) != PakFormat::kSignature || readLE(4, 4) != PakFormat::kVersion)
    return false;
  uint64_t p = PakFormat::kHeaderSize;
  uint64_t offset = 0;
  for (;;) {
    if (p >= fileSize)
      return false; // no end byte
    uint8_t flags = byteAt(p++);
    if (flags & PakFormat::kEndFlag)
      break;
    if (p >= fileSize)
      return false;
    uint64_t len = byteAt(p++);
    // 12 is the size (4) plus the file time (8) behind the name. p is at most fileSize here, so
    // the subtraction cannot wrap.
    if (fileSize - p < len + 12)
      return false;
    PakTableEntry e;
    e.mName.resize(len);
    for (uint64_t i = 0; i < len; ++i)
      e.mName[i] = static_cast<char>(byteAt(p + i));
    p += len;
    e.mSize = readLE(p, 4);
    e.mFileTime = readLE(p + 4, 8);
    p += 12;
    e.mStart = offset;
    offset += e.mSize;
    out.push_back(std::move(e));
  }
  // Every entry lies inside the file: the data area ends within it.
  if (offset > fileSize - p) {
    out.clear();
    return false;
  }
  for (PakTableEntry& e : out)
    e.mStart += p;
  return true;
}

// The process-wide reader, made during static initialisation and never destroyed.
static PakInterface* const gPakInterfaceInstance = new PakInterface();

// Acquire pairs with the release in the constructor's exchange. The result is null when no reader
// is published.
PakInterface* GetPakInterface() { return gPublished.load(std::memory_order_acquire); }

PakInterface::PakInterface() {
  PakInterface* none = nullptr;
  // Succeeds only while nothing is published, so a further reader works on its own without
  // replacing the first.
  gPublished.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface() {
  PakInterface* self = this;
  // Withdraws the pointer only if it is this reader; destroying another one leaves it in place.
  gPublished.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

namespace {

// The whole file at fd, read into private memory; false when it cannot be read
// whole (a file cut short while being read included).
bool ReadWholeFile(int fd, std::unique_ptr<uint8_t[]>& out, size_t& size) {
  struct stat st;
  // Only a regular, non-empty file has a size that can be relied on for the buffer.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return false;
  size = static_cast<size_t>(st.st_size);
  // With nothrow, a file too large for memory gives false instead of an exception.
  out.reset(new (std::nothrow) uint8_t[size]);
  if (!out)
    return false;
  size_t done = 0;
  while (done < size) {
    // read may deliver less than asked, so it repeats until size is reached. An interrupted call
    // is retried, and 0 means the file ended before the size fstat gave.
    ssize_t n = read(fd, out.get() + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

} // namespace

// Nothing is registered until the whole file has been read and its table accepted, so a failure
// leaves the reader unchanged.
bool PakInterface::AddPakFile(const std::string& name) {
  std::string path = ResolvePathNoCase(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  bool read = ReadWholeFile(fd, data, size);
  close(fd);
  std::vector<PakTableEntry> table;
  if (!read || !ParsePakTable(data.get(), size, table))
    return false;

  // Records keep the address of this element, so mCollections must not move its elements when it
  // grows.
  PakCollection& collection = mCollections.emplace_back();
  // Taken before the move, which empties data.
  collection.mView = data.get();
  collection.mData = std::move(data);
  collection.mSize = size;

  // The archive is also an entry under its own name, spanning the file from byte 0. Opening that
  // name reads the whole archive decoded, header and table included.
  PakRecord own;
  own.mCollection = &collection;
  own.mName = name;
  own.mStart = 0;
  own.mSize = static_cast<int64_t>(size);
  mEntries[StringToUpper(name)] = own;

  for (PakTableEntry& e : table) {
    PakRecord r;
    r.mCollection = &collection;
    r.mFileTime = ToFileTime(e.mFileTime);
    r.mStart = static_cast<int64_t>(e.mStart);
    r.mSize = static_cast<int64_t>(e.mSize);
    // The key must be made before the name is moved out on the next line.
    std::string key = StringToUpper(e.mName);
    r.mName = std::move(e.mName);
    // Assignment replaces an existing record, so for equal names the archive added last wins.
    mEntries[std::move(key)] = std::move(r);
  }
  return true;
}

// Brings a name into the form of the keys: upper case, single backslashes, parent steps resolved
// and the current folder removed. In folder /game, "/game/data//a.txt" becomes "DATA\A.TXT".
std::string NormalizePakPath(const std::string& name) {
  size_t from = 0;
  bool absolute = (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '/');
  if (absolute) {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) {
      std::string prefix = std::string(cwd);
      // The closing separator keeps /game from matching /gamedata.
      if (prefix.empty() || !IsSeparator(prefix.back()))
        prefix += '/';
      bool match = name.size() >= prefix.size();
      for (size_t i = 0; match && i < prefix.size(); ++i) {
        char a = name[i], b = prefix[i];
        // Either kind of separator matches the other; remaining characters are compared without
        // case.
        if (IsSeparator(a) && IsSeparator(b))
          continue;
        match = std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
      }
      // An absolute name outside the current folder is kept whole.
      if (match)
        from = prefix.size();
    }
  }

  std::string out;
  out.reserve(name.size() - from);
  for (size_t i = from; i < name.size();) {
    char c = name[i];
    if (IsSeparator(c)) {
      if (out.empty() || out.back() != '\\')
        out += '\\';
      ++i;
    } else if (c == '.' && i > from && IsSeparator(name[i - 1]) && i + 1 < name.size() && name[i + 1] == '.') {
      // A parent step: drop the separator just written and the component before it.
      if (!out.empty() && out.back() == '\\')
        out.pop_back();
      // For "a\b\..\c" the output "A\B\" loses its separator, then "B", leaving "A\". The
      // separators after the dots are skipped as well, so the result is "A\C".
      size_t cut = out.rfind('\\');
      out.resize(cut == std::string::npos ? 0 : cut + 1);
      i += 2;
      while (i < name.size() && IsSeparator(name[i]))
        ++i;
    } else {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ++i;
    }
  }
  return out;
}

PakFile* PakInterface::OpenWide(const char16_t*, const char16_t*) { return nullptr; }

// An archive entry hides a disk file of the same name, but only for the plain read modes. The disk
// gets the name as the caller wrote it, not the normalised form.
PakFile* PakInterface::Open(const char* name, const char* mode) {
  if (!name || !mode)
    return nullptr;
  if (IsReadMode(mode)) {
    auto it = mEntries.find(NormalizePakPath(name));
    if (it != mEntries.end()) {
      auto* file = new PakFile;
      // Points into mEntries, so the record must stay there as long as the file is open.
      file->mRecord = &it->second;
      return file;
    }
  }
  FILE* stream = OpenDiskFile(name, mode);
  if (!stream)
    return nullptr;
  auto* file = new PakFile;
  file->mStream = stream;
  return file;
}

// Expects a non-null file. The archive memory belongs to the collection, so for an entry just the
// PakFile is freed.
int PakInterface::Close(PakFile* file) {
  if (file->mStream)
    std::fclose(file->mStream);
  delete file;
  return 0;
}

// In an archive the position is clamped to 0..size and the result is 0. With size 100, -30 from
// SEEK_END gives 70, and 50 more from SEEK_CUR stops at 100. An unknown origin leaves the position
// where it is.
int PakInterface::Seek(PakFile* file, long offset, int origin) {
  if (!file->mRecord)
    return std::fseek(file->mStream, offset, origin);
  int64_t size = file->mRecord->mSize;
  int64_t pos = file->mPos;
  int64_t base = origin == SEEK_CUR ? file->mPos : origin == SEEK_END ? size : 0;
  if (origin == SEEK_SET || origin == SEEK_CUR || origin == SEEK_END) {
    // When the sum overflows, the position goes to whichever end the offset points at.
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &pos))
      pos = offset > 0 ? size : 0;
  }
  file->mPos = std::clamp<int64_t>(pos, 0, size);
  return 0;
}

long PakInterface::Tell(PakFile* file) {
  if (!file->mRecord)
    return std::ftell(file->mStream);
  return static_cast<long>(file->mPos);
}

int PakInterface::Read(void* buffer, int size, int count, PakFile* file) {
  if (size <= 0 || count <= 0)
    return 0;
  if (!file->mRecord)
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), file->mStream));
  const PakRecord* r = file->mRecord;
  // The product is formed in 64 bits, since size times count can exceed int.
  int64_t n = std::min<int64_t>(static_cast<int64_t>(size) * count, r->mSize - file->mPos);
  if (n <= 0)
    return 0;
  CopyPlain(static_cast<uint8_t*>(buffer), r->mCollection->mView + r->mStart + file->mPos, static_cast<size_t>(n));
  file->mPos += n;
  // Counts whole items like fread, although the position also passes a partial one: with size 4,
  // count 10 and 18 bytes left, 18 are copied and 4 is returned.
  return static_cast<int>(n / size);
}

// Drops carriage returns from archive entries, so CR LF arrives as a single newline. Read does not
// do this, and a disk stream returns whatever fgetc gives.
int PakInterface::GetChar(PakFile* file) {
  if (!file->mRecord)
    return std::fgetc(file->mStream);
  const PakRecord* r = file->mRecord;
  const uint8_t* base = r->mCollection->mView + r->mStart;
  while (file->mPos < r->mSize) {
    uint8_t b = base[file->mPos++] ^ kScrambleKey;
    if (b != '\r')
      return b;
  }
  return -1;
}

int PakInterface::UngetChar(int c, PakFile* file) {
  if (!file->mRecord)
    return std::ungetc(c, file->mStream);
  // Steps back one byte and does not store c, so the next read sees the archive's own byte. At
  // position 0 it stays there.
  file->mPos = std::max<int64_t>(file->mPos - 1, 0);
  return c;
}

char16_t* PakInterface::GetLineWide(char16_t* buffer, int, PakFile*) { return buffer; }

// Follows fgets: keeps the newline, stops after length - 1 characters and always terminates.
// Carriage returns are skipped without using up room, so "ab\r\ncd" gives "ab\n" and leaves the
// position at 4.
char* PakInterface::GetLine(char* buffer, int length, PakFile* file) {
  if (length < 1)
    return nullptr;
  if (!file->mRecord)
    return std::fgets(buffer, length, file->mStream);
  const PakRecord* r = file->mRecord;
  // Null at the end, not an empty string, is what lets a reading loop stop.
  if (file->mPos >= r->mSize)
    return nullptr;
  const uint8_t* base = r->mCollection->mView + r->mStart;
  int n = 0;
  while (n < length - 1 && file->mPos < r->mSize) {
    uint8_t b = base[file->mPos++] ^ kScrambleKey;
    if (b == '\r')
      continue;
    buffer[n++] = static_cast<char>(b);
    if (b == '\n')
      break;
  }
  buffer[n] = 0;
  return buffer;
}

int PakInterface::Eof(PakFile* file) {
  if (!file->mRecord)
    return std::feof(file->mStream);
  // True as soon as the position reaches the end, whereas feof waits for a read to fail.
  return file->mPos >= file->mRecord->mSize;
}

// Splits the pattern at its first star and compares the parts with the start and end of each key.
// The star may span separators, so "DATA\*.TXT" also finds entries in subfolders. A pattern
// without a star is left to the disk search.
bool PakInterface::FindInArchive(PakFindData* state, WIN32_FIND_DATAA* data) {
  size_t star = state->mPattern.find('*');
  if (star == std::string::npos)
    return false;
  std::string head = state->mPattern.substr(0, star);
  std::string tail = state->mPattern.substr(star + 1);
  // Resumes after the last reported key, not from a stored iterator, which relies on mEntries
  // being sorted.
  auto it = state->mHasLastKey ? mEntries.upper_bound(state->mLastKey) : mEntries.begin();
  for (; it != mEntries.end(); ++it) {
    const std::string& key = it->first;
    if (key.compare(0, head.size(), head) != 0 || key.size() < head.size())
      continue;
    bool tailMatch = tail.empty() || tail == ".*" ||
                     (key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0);
    if (!tailMatch)
      continue;
    const PakRecord& r = it->second;
    size_t tailLen = std::min(tail.size(), key.size());
    // Looks only at the end of the key covered by the tail; a separator there marks a folder.
    bool folder = key.find('\\', key.size() - tailLen) != std::string::npos;
    data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    data->ftCreationTime = r.mFileTime;
    data->ftLastAccessTime = r.mFileTime;
    data->ftLastWriteTime = r.mFileTime;
    data->nFileSizeLow = static_cast<DWORD>(r.mSize);
    // Reports the last component in its stored spelling, not the upper-case key.
    size_t slash = r.mName.rfind('\\');
    CopyFileName(data, slash == std::string::npos ? r.mName : r.mName.substr(slash + 1));
    state->mLastKey = key;
    state->mHasLastKey = true;
    return true;
  }
  return false;
}

HANDLE PakInterface::FindFirst(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data)
    return INVALID_HANDLE_VALUE;
  auto* state = new PakFindData;
  // The upper-case pattern also serves the disk search, because folder lookup and name matching
  // there ignore case.
  state->mPattern = NormalizePakPath(pattern);
  if (FindInArchive(state, data))
    return state;
  state->mDisk = DiskSearchFirst(state->mPattern, data);
  if (state->mDisk == INVALID_HANDLE_VALUE) {
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  return state;
}

// Goes through the archive entries and then starts the disk search, whose first result answers the
// same call. A name present in both places is reported twice.
bool PakInterface::FindNext(HANDLE handle, WIN32_FIND_DATAA* data) {
  if (!handle || handle == INVALID_HANDLE_VALUE || !data)
    return false;
  auto* state = static_cast<PakFindData*>(handle);
  if (state->mDisk != INVALID_HANDLE_VALUE)
    return DiskSearchNext(static_cast<DiskSearch*>(state->mDisk), data);
  if (FindInArchive(state, data))
    return true;
  state->mDisk = DiskSearchFirst(state->mPattern, data);
  return state->mDisk != INVALID_HANDLE_VALUE;
}

bool PakInterface::FindClose(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE)
    return true;
  auto* state = static_cast<PakFindData*>(handle);
  // The disk search is a separate object and must be released before the state that holds its
  // handle.
  DiskSearchClose(state->mDisk);
  delete state;
  return true;
}

// --- The free functions: the published reader, or the C library when none is. ---

PakFile* PakOpen(const char* name) {
  // A published reader takes over entirely; otherwise only disk files can be opened.
  if (PakInterface* pak = GetPakInterface())
    return pak->Open(name, "rb");
  FILE* stream = name ? OpenDiskFile(name, "rb") : nullptr;
  if (!stream)
    return nullptr;
  auto* file = new PakFile;
  file->mStream = stream;
  return file;
}

int PakClose(PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->Close(file);
  // This path needs mStream, so an archive file must be closed while a reader is published. Unlike
  // the reader's Close, it passes on the result of fclose.
  int result = std::fclose(file->mStream);
  delete file;
  return result;
}

int PakSeek(PakFile* file, long offset, int origin) {
  if (PakInterface* pak = GetPakInterface())
    return pak->Seek(file, offset, origin);
  return std::fseek(file->mStream, offset, origin);
}

long PakTell(PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->Tell(file);
  return std::ftell(file->mStream);
}

int PakRead(void* buffer, int size, int count, PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->Read(buffer, size, count, file);
  // Negative values would turn into huge sizes in the casts below.
  if (size <= 0 || count <= 0)
    return 0;
  return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), file->mStream));
}

int PakGetChar(PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->GetChar(file);
  return std::fgetc(file->mStream);
}

int PakUngetChar(int c, PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->UngetChar(c, file);
  return std::ungetc(c, file->mStream);
}

int PakEof(PakFile* file) {
  if (PakInterface* pak = GetPakInterface())
    return pak->Eof(file);
  return std::feof(file->mStream);
}

} // namespace Lumo
