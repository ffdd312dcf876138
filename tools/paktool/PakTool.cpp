// paktool: builds, lists and extracts the program's data archive ("main.pak").

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Common.h"
#include "core/PakFormat.h"
#include "core/PakInterface.h"

namespace {

namespace PF = Lumo::PakFormat;

// Packs a folder tree into one scrambled archive and lists or unpacks such archives. Packing walks
// the tree into a list of files, sorts it, writes a table of names, sizes and times, then appends
// the file contents in the same order. Listing and extracting share OpenArchive, which maps the
// archive and parses its table. Extraction checks all names before it creates anything. Failures
// travel up as an error text or an exit status, and main returns that status to the shell.
const char kUsage[] =
    "Usage:\n"
    "  paktool pack <folder> <archive> [options]\n"
    "      Writes every regular file below <folder> into <archive>. Entry names are\n"
    "      the paths relative to <folder> with \"\\\" between components, case kept;\n"
    "      they must be printable ASCII, at most 255 bytes, with no \".\" or \"..\"\n"
    "      components. Entries are written sorted by their upper-cased name. Links\n"
    "      are not followed; the archive itself is never packed.\n"
    "      --exclude <pattern>  leave out files whose relative path (with \"/\")\n"
    "                           matches the pattern (\"*\" and \"?\", any case);\n"
    "                           may be given more than once\n"
    "      --time <seconds>     store this Unix time for every entry instead of\n"
    "                           the files' own (SOURCE_DATE_EPOCH does the same)\n"
    "      --allow-dup          accept names that differ only in case (only the\n"
    "                           last of them can be read back); refused otherwise\n"
    "  paktool list <archive>\n"
    "      Prints size, time (UTC) and name of every entry, in table order.\n"
    "  paktool extract <archive> <folder>\n"
    "      Writes every entry below <folder> (created when missing). An archive\n"
    "      holding an absolute name or a \"..\" component is refused and nothing\n"
    "      is written; links already in <folder> are never followed.\n"
    "  paktool --help\n"
    "Exit status: 0 on success, 1 on any error, 2 on a usage error.\n";

// With a complaint the text goes to stderr and the status is 2; with null it is requested help, so
// it goes to stdout with status 0.
int Usage(const char* complaint) {
  if (complaint)
    std::fprintf(stderr, "paktool: %s\n%s", complaint, kUsage);
  else
    std::fputs(kUsage, stdout);
  return complaint ? 2 : 0;
}

// Returns the exit status 1 so that callers can report and leave in one statement.
int Error(const std::string& text) {
  std::fprintf(stderr, "paktool: %s\n", text.c_str());
  return 1;
}

// Greedy match that remembers only the latest star. On a mismatch it goes back there and lets the
// star take one more character. With "*.txt" and "a.b.txt" the first "." matches, "t" fails
// against "b", and the search resumes until the second "." fits. A star also matches "/", so
// "*.bak" reaches into subfolders.
bool WildcardMatchNoCase(const char* pat, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || (*pat && std::tolower(static_cast<unsigned char>(*pat)) ==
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
  // Stars left over may match nothing, so "abc*" accepts "abc".
  while (*pat == '*')
    ++pat;
  return *pat == 0;
}

// --- pack ---------------------------------------------------------------------------

struct SourceFile {
  std::string mPath;     // on disk
  std::string mName;     // stored name, "\" separators
  std::string mKey;      // upper-cased name
  // Size seen by Walk. It goes into the table, and CopyScrambled holds the file to it.
  uint64_t mSize = 0;
  // In units of 100 ns, offset by PF::kFileTimeUnixEpoch.
  uint64_t mFileTime = 0;
};

// Why a relative path cannot be stored, or "" when it can.
std::string CheckName(const std::string& relative) {
  if (relative.empty())
    return "empty name";
  if (relative.size() > PF::kMaxNameLength)
    return "name longer than 255 bytes";
  size_t start = 0;
  // The bound includes size() so that a trailing "/" is seen as an empty component: for "a/" the
  // second round starts at 2 and is refused.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos)
      end = relative.size();
    std::string component = relative.substr(start, end - start);
    if (component.empty() || component == "." || component.compare(0, 2, "..") == 0)
      return "a \".\" or \"..\" component";
    start = end + 1;
  }
  for (unsigned char c : relative)
    if (c < 0x20 || c >= 0x7F || c == '\\')
      return "a byte that is not printable ASCII (or a backslash)";
  return "";
}

// Depth-first and recursive; relative is empty at the root and uses "/" below it. Files are
// appended to out, so folders without packed files leave no trace in the archive. The first
// unreadable or unstorable file ends the whole walk with error set.
bool Walk(const std::string& root, const std::string& relative, const struct stat& skip,
          const std::vector<std::string>& excludes, uint64_t fixedTime, bool haveFixedTime,
          std::vector<SourceFile>& out, std::string& error) {
  std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    error = "cannot read folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* ent = readdir(dir)) {
    if (std::strcmp(ent->d_name, ".") != 0 && std::strcmp(ent->d_name, "..") != 0)
      names.emplace_back(ent->d_name);
  }
  // All names are collected first, so no folder handle stays open during the recursion.
  closedir(dir);
  // readdir gives no fixed order. Sorting makes the walk repeatable, which also decides the order
  // of names that differ only in case.
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string path = root + "/" + rel;
    struct stat st;
    // lstat describes a link itself instead of its target, which the link test below depends on.
    if (lstat(path.c_str(), &st) != 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode))
      continue;
    // Tested before the folder check, so a pattern matching a folder drops everything below it. It
    // also comes before CheckName, so a file whose name cannot be stored can be excluded.
    if (std::any_of(excludes.begin(), excludes.end(),
                    [&](const std::string& p) { return WildcardMatchNoCase(p.c_str(), rel.c_str()); }))
      continue;
    if (S_ISDIR(st.st_mode)) {
      if (!Walk(root, rel, skip, excludes, fixedTime, haveFixedTime, out, error))
        return false;
      continue;
    }
    if (!S_ISREG(st.st_mode))
      continue;
    if (st.st_dev == skip.st_dev && st.st_ino == skip.st_ino)
      continue; // the archive being written
    // A main.pak at the top of the folder, in any case, is left out even when the archive being
    // written has another name.
    if (relative.empty() && Lumo::StringToUpper(name) == "MAIN.PAK")
      continue;
    std::string why = CheckName(rel);
    if (!why.empty()) {
      error = "cannot store \"" + rel + "\": " + why;
      return false;
    }
    // The table holds sizes in four bytes, so 0xFFFFFFFF is the largest that fits.
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
      error = "cannot store \"" + rel + "\": larger than 4 GiB";
      return false;
    }
    SourceFile f;
    f.mPath = path;
    f.mName = rel;
    std::replace(f.mName.begin(), f.mName.end(), '/', '\\');
    f.mKey = Lumo::StringToUpper(f.mName);
    // Sorting and the duplicate check work on mKey, so it must equal the form that
    // NormalizePakPath gives for the stored name.
    if (Lumo::NormalizePakPath(f.mName) != f.mKey) {
      error = "cannot store \"" + rel + "\": the reader would not find it under this name";
      return false;
    }
    f.mSize = static_cast<uint64_t>(st.st_size);
    // Seconds become 10000000 ticks each, and nanoseconds are cut to whole ticks: 250 ns gives 2.
    if (haveFixedTime)
      f.mFileTime = fixedTime;
    else
      f.mFileTime = static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                    static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100 + PF::kFileTimeUnixEpoch;
    out.push_back(std::move(f));
  }
  return true;
}

// Accepts whole seconds from 0 to 900000000000. The upper limit gives 9e18 ticks, about half the
// range of uint64_t, which leaves room for the epoch offset. fileTime is left alone on failure.
bool ParseSeconds(const char* text, uint64_t& fileTime) {
  char* end = nullptr;
  // strtoll does not clear errno, so an older error would look like an overflow.
  errno = 0;
  long long seconds = std::strtoll(text, &end, 10);
  // end == text catches input without digits, and *end catches trailing text such as "12x".
  if (errno != 0 || end == text || *end != 0 || seconds < 0 || seconds > 900000000000ll)
    return false;
  fileTime = static_cast<uint64_t>(seconds) * 10000000ull + PF::kFileTimeUnixEpoch;
  return true;
}

// write may take only part of the data, so it repeats until all is out. On failure errno is left
// for the caller's message.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies one source file into the archive, scrambled; false when it cannot be read
// or no longer has the size recorded in the table.
bool CopyScrambled(int out, const SourceFile& f, std::string& error) {
  // O_NOFOLLOW keeps the rule about links even if the file was replaced by one after the walk.
  int in = open(f.mPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    error = "cannot read " + f.mPath + ": " + std::strerror(errno);
    return false;
  }
  std::string buffer(1 << 16, '\0');
  uint64_t total = 0;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error = "cannot read " + f.mPath + ": " + std::strerror(errno);
      close(in);
      return false;
    }
    if (n == 0)
      break;
    total += static_cast<uint64_t>(n);
    // A file that has grown is caught before the extra bytes are written; the comparison after the
    // loop then reports it.
    if (total > f.mSize)
      break;
    // Each byte is changed independently of its position, so the size of the chunks read has no
    // effect on the result.
    for (ssize_t i = 0; i < n; ++i)
      buffer[i] = static_cast<char>(static_cast<uint8_t>(buffer[i]) ^ PF::kScrambleKey);
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      error = std::string("cannot write the archive: ") + std::strerror(errno);
      close(in);
      return false;
    }
  }
  close(in);
  if (total != f.mSize) {
    error = f.mPath + " changed while it was packed";
    return false;
  }
  return true;
}

int Pack(int argc, char** argv) {
  std::vector<std::string> positional;
  std::vector<std::string> excludes;
  bool allowDup = false;
  bool haveFixedTime = false;
  uint64_t fixedTime = 0;
  // Read before the options, so a later --time overrides it. An empty variable counts as unset,
  // while a malformed one stops the run.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    if (!ParseSeconds(epoch, fixedTime))
      return Error("SOURCE_DATE_EPOCH is not a number of seconds");
    haveFixedTime = true;
  }
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--allow-dup") {
      allowDup = true;
    } else if (arg == "--exclude" || arg == "--time") {
      if (i + 1 >= argc)
        return Usage((arg + " needs a value").c_str());
      const char* v = argv[++i];
      if (arg == "--exclude") {
        excludes.emplace_back(v);
      } else {
        if (!ParseSeconds(v, fixedTime))
          return Usage("--time needs a number of seconds");
        haveFixedTime = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2)
    return Usage("pack needs a folder and an archive name");
  std::string root = positional[0];
  // "data//" becomes "data", while "/" alone is kept.
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  const std::string& archive = positional[1];

  struct stat skip {};
  // stat follows links, so the device and inode are those of the real archive file. When there is
  // none yet, the zeros stand for no file to skip.
  if (stat(archive.c_str(), &skip) != 0) {
    skip.st_dev = 0;
    skip.st_ino = 0;
  }
  std::vector<SourceFile> files;
  std::string error;
  if (!Walk(root, "", skip, excludes, fixedTime, haveFixedTime, files, error))
    return Error(error);

  // Stability matters: names with equal keys keep the order of the walk, so "A.txt" comes before
  // "a.txt" and the second is the one that can be read back.
  std::stable_sort(files.begin(), files.end(),
                   [](const SourceFile& a, const SourceFile& b) { return a.mKey < b.mKey; });
  // Equal keys are neighbours after the sort, so comparing each entry with the one before it finds
  // every clash.
  for (size_t i = 1; i < files.size(); ++i) {
    if (files[i].mKey != files[i - 1].mKey)
      continue;
    std::string text = "\"" + files[i - 1].mName + "\" and \"" + files[i].mName +
                       "\" differ only in case; only the second can be read back";
    if (!allowDup)
      return Error(text + " (use --allow-dup to pack them anyway)");
    std::fprintf(stderr, "paktool: warning: %s\n", text.c_str());
  }

  // Only name and time are filled in. The contents are streamed later by CopyScrambled instead of
  // being held in memory.
  std::vector<PF::SourceEntry> entries;
  entries.reserve(files.size());
  for (const SourceFile& f : files) {
    PF::SourceEntry e;
    e.mName = f.mName;
    e.mFileTime = f.mFileTime;
    entries.push_back(e);
  }
  std::string table = PF::BuildPlainTable(entries);
  // BuildPlainTable takes sizes from the data views; patch in the real sizes.
  {
    // Steps through the records in the order of files, which must match entries. Two bytes precede
    // each name, and the size follows it with the low byte first. With a 5-byte name the size sits
    // at offset 7 of the record, and the next record starts at offset 19. A size of 0x1234 is
    // stored as 34 12 00 00.
    size_t p = PF::kHeaderSize;
    for (const SourceFile& f : files) {
      p += 2 + f.mName.size();
      for (int b = 0; b < 4; ++b)
        table[p + b] = static_cast<char>((f.mSize >> (8 * b)) & 0xFF);
      p += 12;
    }
  }
  // Must come after the patching, which writes plain bytes.
  PF::Scramble(table);

  // Written beside the target and renamed over it, so a failed run leaves any
  // earlier archive as it was.
  std::string temp = archive + ".tmp";
  // A leftover temporary file is truncated and reused, but a link under that name makes the open
  // fail.
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0)
    return Error("cannot create " + temp + ": " + std::strerror(errno));
  bool ok = WriteAll(out, table.data(), table.size());
  if (!ok)
    error = std::string("cannot write the archive: ") + std::strerror(errno);
  // Contents follow the table in table order, and the first failure stops the copying.
  for (size_t i = 0; ok && i < files.size(); ++i)
    ok = CopyScrambled(out, files[i], error);
  // Forces the data to disk before the rename, so that a crash cannot leave the final name on an
  // incomplete file.
  if (ok && fsync(out) != 0) {
    ok = false;
    error = std::string("cannot write the archive: ") + std::strerror(errno);
  }
  // The file is closed in either case, but an earlier error keeps its own message.
  if (close(out) != 0 && ok) {
    ok = false;
    error = std::string("cannot write the archive: ") + std::strerror(errno);
  }
  if (ok && rename(temp.c_str(), archive.c_str()) != 0) {
    ok = false;
    error = "cannot replace " + archive + ": " + std::strerror(errno);
  }
  if (!ok) {
    unlink(temp.c_str());
    return Error(error);
  }
  return 0;
}

// --- list and extract -------------------------------------------------------------

struct MappedArchive {
  // Null until the mapping succeeds, which is how the destructor knows whether there is anything
  // to unmap. Pass this struct by reference: a copy would unmap the same memory again.
  const uint8_t* mBytes = nullptr;
  size_t mSize = 0;
  std::vector<Lumo::PakTableEntry> mEntries;

  ~MappedArchive() {
    if (mBytes)
      munmap(const_cast<uint8_t*>(mBytes), mSize);
  }
};

bool OpenArchive(const std::string& name, MappedArchive& archive, std::string& error) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // An empty file is refused here because mmap cannot map zero bytes.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    error = name + " is not an archive";
    return false;
  }
  void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (view == MAP_FAILED) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  // Stored before parsing, so the destructor releases the view even when the table is rejected.
  archive.mBytes = static_cast<const uint8_t*>(view);
  archive.mSize = static_cast<size_t>(st.st_size);
  if (!Lumo::ParsePakTable(archive.mBytes, archive.mSize, archive.mEntries)) {
    error = name + " is damaged or not an archive";
    return false;
  }
  return true;
}

// The values are unsigned, so times before 1970 are subtracted the other way round and negated.
// Both branches round toward the epoch: 15000000 ticks after it give 1, and as many before it give
// -1.
int64_t UnixSeconds(uint64_t fileTime) {
  return fileTime >= PF::kFileTimeUnixEpoch ? static_cast<int64_t>((fileTime - PF::kFileTimeUnixEpoch) / 10000000ull)
                                            : -static_cast<int64_t>((PF::kFileTimeUnixEpoch - fileTime) / 10000000ull);
}

int List(int argc, char** argv) {
  if (argc != 1)
    return Usage("list needs one archive name");
  MappedArchive archive;
  std::string error;
  if (!OpenArchive(argv[0], archive, error))
    return Error(error);
  for (const Lumo::PakTableEntry& e : archive.mEntries) {
    time_t t = static_cast<time_t>(UnixSeconds(e.mFileTime));
    struct tm tm {};
    // The dash remains when gmtime_r cannot represent the time.
    char when[32] = "-";
    if (gmtime_r(&t, &tm))
      std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &tm);
    std::string name;
    // Control characters are shown as "?" so that a name cannot break the one-line layout. Bytes
    // from 0x80 up are printed as they are.
    for (unsigned char c : e.mName)
      name += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    std::printf("%10llu  %s  %s\n", static_cast<unsigned long long>(e.mSize), when, name.c_str());
  }
  return 0;
}

// The components of a stored name, or why it cannot be written below a folder.
std::string SplitSafeName(const std::string& name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty())
    return "an empty name";
  // The colon test catches drive names such as "C:".
  if (name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
    return "an absolute name";
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    // A separator is imagined after the last character, so the final component is closed by the
    // same code as the others.
    char c = i < name.size() ? name[i] : '\\';
    // The system calls take C strings, so a zero byte would cut the name short after it was
    // checked.
    if (c == '\0')
      return "a name holding a zero byte";
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (part == "..")
      return "a \"..\" component";
    // Empty and "." components are dropped: "a\.\b" gives "a" and "b".
    if (!part.empty() && part != ".")
      parts.push_back(part);
    part.clear();
  }
  if (parts.empty())
    return "a name with no file in it";
  return "";
}

int Extract(int argc, char** argv) {
  if (argc != 2)
    return Usage("extract needs an archive name and a folder");
  MappedArchive archive;
  std::string error;
  if (!OpenArchive(argv[0], archive, error))
    return Error(error);

  // paths[i] belongs to entry i. All of them are filled before the target folder is touched, so a
  // single refused name stops the run with nothing written.
  std::vector<std::vector<std::string>> paths(archive.mEntries.size());
  for (size_t i = 0; i < archive.mEntries.size(); ++i) {
    std::string why = SplitSafeName(archive.mEntries[i].mName, paths[i]);
    if (!why.empty())
      return Error("refusing to extract: entry " + std::to_string(i) + " has " + why);
  }

  std::string target = argv[1];
  // The result is not looked at here; if the folder is missing, the open below fails and reports
  // it.
  Lumo::MakeDirectories(target);
  int root = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0)
    return Error("cannot open folder " + target + ": " + std::strerror(errno));

  int status = 0;
  std::string buffer;
  for (size_t i = 0; i < archive.mEntries.size() && status == 0; ++i) {
    const Lumo::PakTableEntry& e = archive.mEntries[i];
    const std::vector<std::string>& parts = paths[i];
    // Walk down one folder at a time without following links.
    int dir = dup(root);
    // The last part is the file name, so for "a\b\c.txt" only "a" and "b" are entered. Each step
    // closes the handle it leaves, which is why the walk starts from a duplicate of root.
    for (size_t k = 0; k + 1 < parts.size() && dir >= 0; ++k) {
      // Fails harmlessly when the folder exists; openat decides whether the walk can go on.
      mkdirat(dir, parts[k].c_str(), 0755);
      int next = openat(dir, parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(dir);
      dir = next;
    }
    if (dir < 0) {
      status = Error("cannot create the folders of " + e.mName + ": " + std::strerror(errno));
      break;
    }
    // An existing file is overwritten, so of two entries with the same path the later one remains.
    int out = openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    close(dir);
    if (out < 0) {
      status = Error("cannot create " + e.mName + ": " + std::strerror(errno));
      break;
    }
    // The mapping is read-only, so the data is unscrambled in a copy. The buffer is reused between
    // entries.
    buffer.assign(reinterpret_cast<const char*>(archive.mBytes + e.mStart), static_cast<size_t>(e.mSize));
    PF::Scramble(buffer);
    if (!WriteAll(out, buffer.data(), buffer.size()))
      status = Error("cannot write " + e.mName + ": " + std::strerror(errno));
    // Set after the contents, because writing would change the modification time again. The ticks
    // beyond whole seconds become nanoseconds, so 5 ticks give 500. A failure to set the time does
    // not fail the extraction.
    struct timespec times[2];
    int64_t secs = UnixSeconds(e.mFileTime);
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secs);
    uint64_t rest = e.mFileTime >= PF::kFileTimeUnixEpoch ? (e.mFileTime - PF::kFileTimeUnixEpoch) % 10000000ull : 0;
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(rest * 100);
    futimens(out, times);
    // close can report a delayed write error. It counts only if the entry had no error yet, and
    // any error ends the loop with the files extracted so far left in place.
    if (close(out) != 0 && status == 0)
      status = Error("cannot write " + e.mName + ": " + std::strerror(errno));
  }
  close(root);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  // The commands receive argc and argv shifted by two, so their own arguments start at index 0.
  if (argc < 2)
    return Usage("no command given");
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help")
    return Usage(nullptr);
  if (command == "pack")
    return Pack(argc - 2, argv + 2);
  if (command == "list")
    return List(argc - 2, argv + 2);
  if (command == "extract")
    return Extract(argc - 2, argv + 2);
  return Usage(("unknown command " + command).c_str());
}
