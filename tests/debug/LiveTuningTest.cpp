/*
 * Checks that tuning values are reread from source text while the program runs. Most tests write
 * small sources to a temporary folder, register sites in a fresh table by key, path, line and
 * index, call Reload, then compare the records and the message boxes raised. Registration comes
 * before Reload, and the box hook is shared by the whole program.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/debug/DebugBox.h"
#include "core/debug/LiveTuning.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {
// Collects the boxes raised while it lives. The hook captures this, so the object must not be
// copied or moved, and it has to exist before the Reload it watches.
struct Boxes {
  std::vector<std::string> texts, captions;
  Boxes() {
    SetDebugBoxFunction([this](const std::string& text, const std::string& caption, unsigned) {
      texts.push_back(text);
      captions.push_back(caption);
      return 1;
    });
  }
  // Clears the hook instead of restoring an earlier one, so two of these must not overlap;
  // afterwards nothing writes into the destroyed vectors.
  ~Boxes() { SetDebugBoxFunction(nullptr); }
};

// Sites known by line; their keys are the addresses of this array's items.
int gKeys[16];
} // namespace

TEST(LiveTuningTest, MarkerTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* path;
    int line, index;
  } cases[] = {
      {"LUMOMODVAL/src/a.cpp12,3", true, "/src/a.cpp", 12, 3},
      {"LUMOMODVAL/src/v2/a12.cpp7,0", true, "/src/v2/a12.cpp", 7, 0},
      {"LUMOMODVAL12,3", false, "", 0, 0},
      {"LUMOMODVAL/a.cpp12", false, "", 0, 0},
      {"LUMOMODVAL/a.cpp,3", false, "", 0, 0},
      {"OTHER/a.cpp1,2", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    std::string path;
    int line = 0, index = 0;
    EXPECT_EQ(ModValTable::ParseMarker(c.text, path, line, index), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(path, c.path);
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST(LiveTuningTest, NothingMarkedWarnsWithNone) {
  Boxes boxes;
  ModValTable t;
  EXPECT_FALSE(t.Reload());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "WARNING: No file changes detected.  Files parsed: \r\n  none");
  EXPECT_EQ(boxes.captions[0], "MODVAL WARNING!");
}

TEST(LiveTuningTest, ArgumentsOfTheMacros) {
  LumoTest::TempDir dir;
  std::string path = dir.Write("tune.cpp",
                                "int a = M(-0x10);\r\n"
                                "M(5); // in the first column\n"
                                "double b = M1(1.5f);\n"
                                "const char* c = M(\"a\\tb\");\n"
                                "int d = xM(3) + M(7) + M2(8);\n"
                                "int e = M(kSpeed);\n"
                                "/* M(99) */ int f = M(3); // M(4)\n"
                                "const char* g = \"M(1)\"; int h = M(9);\n"
                                " M(11);\n"
                                "/* a comment\n"
                                "   M(12) over lines */ int i = M(-2);\n"
                                "const char* j = \"continued \\\n"
                                "M(13)\"; int k = M(6);\n")
                         .string();
  ModValTable t;
  t.mNamedConstants["kSpeed"] = 42;
  // Lines count from 1, indexes from 0 within a line. Entry i goes with gKeys[i] and rec(i), so an
  // entry added in the middle shifts the later checks.
  struct Site {
    int line, index;
  } sites[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {13, 0}};
  for (size_t i = 0; i < std::size(sites); ++i)
    t.Register(&gKeys[i], path, sites[i].line, sites[i].index);
  Boxes boxes;
  EXPECT_TRUE(t.Reload());
  // The message is evaluated only on failure, so texts[0] is not touched while the list is empty.
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  auto rec = [&](int i) { return t.Record(&gKeys[i]); };
  EXPECT_EQ(rec(0)->intValue, -16);
  EXPECT_FALSE(rec(1)->overridden); // M in the first column is no macro
  EXPECT_DOUBLE_EQ(rec(2)->realValue, 1.5);
  EXPECT_EQ(rec(3)->textValue, "a\tb");
  EXPECT_EQ(rec(4)->intValue, 7); // xM( is no macro: the line's first site takes M(7)
  EXPECT_EQ(rec(5)->intValue, 8);
  EXPECT_EQ(rec(6)->intValue, 42);
  EXPECT_EQ(rec(7)->intValue, 3);
  EXPECT_EQ(rec(8)->intValue, 9);
  EXPECT_FALSE(rec(9)->overridden); // M at the line's second position
  EXPECT_EQ(rec(10)->intValue, -2);
  EXPECT_EQ(rec(11)->intValue, 6);
  EXPECT_TRUE(rec(11)->overridden);
  // The second argument is the fallback: an overridden record replaces it, here 5 by -16, while
  // rec(1) lets it through.
  EXPECT_EQ(ModValPick(rec(0), 5), -16);
  EXPECT_EQ(std::string(ModValPick(rec(3), "x")), "a\tb");
  EXPECT_EQ(ModValPick(rec(1), 5), 5);
}

TEST(LiveTuningTest, ErrorsAreShownAndKeepEarlierValues) {
  LumoTest::TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::string text; // after "ERROR in <path> on line "
  } cases[] = {
      {"argument", "int a = M(1);\nint b = M(x y);\n", "2.  Parsing Error."},
      {"escape", "int a = M(1);\nconst char* b = M(\"a\\qb\");\n", "2.  Parsing Error."},
      {"quotes", "int a = M(1);\nconst char* s = \"open;\nint c = 2;\n", "2: Error parsing quotes"},
      {"block", "int a = M(1);\n/* never closed\n\n", "3: Error parsing block comment"},
      {"line", "int a = M(1);\n// goes on \\\n", "2: Error parsing line comment"},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write(std::string(c.name) + ".cpp", c.content).string();
    ModValTable t;
    t.Register(&gKeys[0], path, 1, 0);
    t.Register(&gKeys[1], path, 2, 0);
    Boxes boxes;
    EXPECT_FALSE(t.Reload()) << c.name;
    ASSERT_EQ(boxes.texts.size(), 1u) << c.name;
    EXPECT_EQ(boxes.texts[0], "ERROR in " + path + " on line " + c.text) << c.name;
    EXPECT_EQ(boxes.captions[0], "MODVAL ERROR") << c.name;
    EXPECT_EQ(t.Record(&gKeys[0])->intValue, 1) << c.name; // stored before the error
  }
  ModValTable t;
  std::string missing = (dir.Path() / "gone.cpp").string();
  t.Register(&gKeys[0], missing, 1, 0);
  Boxes boxes;
  EXPECT_FALSE(t.Reload());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "ERROR: Unable to open " + missing + " for reparsing.");
  EXPECT_EQ(boxes.captions[0], "MODVAL ERROR!");
}

TEST(LiveTuningTest, ChangesAreFoundByWriteTime) {
  LumoTest::TempDir dir;
  std::string path = dir.Write("t.cpp", "int a = M(1);\n").string();
  std::string other = dir.Write("u.cpp", "int b = M(2);\n").string();
  ModValTable t;
  t.Register(&gKeys[0], path, 1, 0);
  t.Register(&gKeys[1], other, 1, 0);
  // The file does not exist, so trying to read it would make the Reload below fail.
  t.AddSite(&gKeys[2], (dir.Path() / "never-run.cpp").string(), 1, 0); // not used: not read
  EXPECT_TRUE(t.Reload());
  Boxes boxes;
  EXPECT_FALSE(t.Reload());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "WARNING: No file changes detected.  Files parsed: \r\n  " + path + "\r\n  " + other);
  // Saved again without changes, with a newer time.
  timespec later[2] = {{0, UTIME_OMIT}, {t.mBaseline / 1000000000 + 10, 0}};
  // mBaseline is in nanoseconds. The division drops the fraction and the 10 seconds more than make
  // up for it: a baseline of 5.9 s gives 15 s. Setting the time avoids waiting for the clock.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_TRUE(t.Reload());
}

TEST(LiveTuningTest, MarkedSitesOfThisProgram) {
  // Lambdas let the same M site run before and after the reload; a second M(7) written out would
  // be another site.
  auto speed = [] { return M(7); };
  auto name = [] { return M("seven"); };
  EXPECT_EQ(speed(), 7);
  EXPECT_STREQ(name(), "seven");
  Boxes boxes;
  // This file is older than the program, so nothing counts as changed; its sites
  // were read again all the same.
  EXPECT_FALSE(ModValReload());
  ASSERT_EQ(boxes.texts.size(), 1u);
  // Looks for a part of the text only, since the box may list other files too.
  EXPECT_NE(boxes.texts[0].find(__FILE__), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(speed(), 7);
  EXPECT_STREQ(name(), "seven");
}
