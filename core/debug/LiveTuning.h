#pragma once
// Live tuning of marked values: a literal written as M(value), or M1(value) to
// M9(value), can be changed in its source file while the program runs and pulled in
// with ModValReload (Alt+R), without rebuilding. Each marked site leaves a marker
// text "LUMOMODVAL" + source path + line + "," + index in a section of the program's
// image; the reload finds the sites' files, reads them again, finds the macros by
// line, parses their arguments and stores the values in the sites' records.
//
// A text site hands out a pointer into its record, valid until the next reload.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Lumo {

struct ModValMarker {
  const char* text;
};

struct ModValRecord {
  bool overridden = false;
  int intValue = 0;
  double realValue = 0;
  std::string textValue;
};

// Run by a marked site the first time it executes: marks its file used and makes its
// record. Returns the record (null for a text that is no marker).
ModValRecord* ModValRegisterSite(const ModValMarker* marker);
// The Alt+R action: true when a marked source file changed since the last reload.
bool ModValReload();
// Fills the marked-file table from the markers in the program's image.
void ModValScanImage();

template <typename T>
T ModValPick(const ModValRecord* r, T value) {
  if (!r || !r->overridden)
    return value;
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
    return r->textValue.c_str();
  else if constexpr (std::is_same_v<T, bool>)
    return r->intValue != 0;
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(r->intValue);
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(r->realValue);
  else
    return value;
}

// The marked-file table and the reload, apart from the process's own markers (tests
// make their own).
class ModValTable {
public:
  // "LUMOMODVAL" + path + line + "," + index; false when the text is not one.
  static bool ParseMarker(const char* text, std::string& path, int& line, int& index);

  // A site known from the image (not run yet).
  void AddSite(const void* key, const std::string& path, int line, int index);
  // A site that runs: its file is marked used and its record made.
  ModValRecord* Register(const void* key, const std::string& path, int line, int index);
  ModValRecord* Record(const void* key);

  // The reload; shows its errors and its warning in boxes.
  bool Reload();
  // The newest last-write time seen (nanoseconds since 1970); 0 at start.
  int64_t mBaseline = 0;
  bool mScanned = false;
  std::map<std::string, int> mNamedConstants;

private:
  struct Site {
    int line;
    int index;
    const void* key;
  };
  struct File {
    bool used = false;
    std::vector<Site> sites; // by line, then index
  };
  bool ReloadFile(const std::string& path, File& file);
  bool ParseArgument(const std::string& text, ModValRecord& out) const;

  std::map<std::string, File> mFiles;
  std::map<const void*, std::unique_ptr<ModValRecord>> mRecords;
  friend bool ModValReload();
};

// Last-write time of a file in nanoseconds since 1970; 0 when it is missing.
int64_t ModValFileTime(const std::string& path);

} // namespace Lumo

#define LUMO_MODVAL_STR_(x) #x
#define LUMO_MODVAL_STR(x) LUMO_MODVAL_STR_(x)
#define LUMO_MODVAL_AT(value, index)                                                              \
  ([](auto lumoValue) {                                                                           \
    [[gnu::section("lumo_modval"), gnu::used]] static const ::Lumo::ModValMarker lumoMarker{      \
        "LUMOMODVAL" __FILE__ LUMO_MODVAL_STR(__LINE__) "," LUMO_MODVAL_STR(index)};              \
    static ::Lumo::ModValRecord* const lumoRecord = ::Lumo::ModValRegisterSite(&lumoMarker);      \
    return ::Lumo::ModValPick(lumoRecord, lumoValue);                                             \
  }(value))

#define M(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M1(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M2(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M3(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M4(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M5(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M6(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M7(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M8(v) LUMO_MODVAL_AT(v, __COUNTER__)
#define M9(v) LUMO_MODVAL_AT(v, __COUNTER__)
