// contentgen: builds the game's data folder from the sources in content/.
//
//   contentgen <content folder> <data folder> <font folder> <vorbis encoder> [<sheet folder>]
//
// Writes the resource manifest and the seven data files into properties/, and the
// pictures, image fonts, sounds and music they name. The puzzles are checked while
// they are read: a puzzle whose clues do not lead to exactly its own picture stops
// the build. With a sheet folder, a contact sheet of every set's finished pictures
// goes there too. Exit status 0 on success, 1 on any error.

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tools/contentgen/Art.h"
#include "tools/contentgen/Audio.h"
#include "tools/contentgen/Icons.h"
#include "tools/contentgen/ContactSheets.h"
#include "tools/contentgen/Lands.h"
#include "tools/contentgen/Music.h"
#include "tools/contentgen/Puzzles.h"
#include "tools/contentgen/TextRender.h"

namespace {

using namespace ContentGen;

struct SoundEntry {
  std::string group; // manifest group; empty for the game's table
  std::string id;    // manifest id (without prefix) or table name
  std::string folder, file, kind;
  // Only AssetsXml reads this, so it has no effect on a row that has a manifest group.
  bool loop;
  // Only Manifest reads this. It is copied out as text, so it has to be written just as the
  // manifest should show it.
  std::string volume; // manifest base volume, empty for full
};

SoundEntry Effect(const char* group, const char* id, const char* folder, const char* file, const char* kind,
                  bool loop = false, const char* volume = "") {
  return {group, id, folder, file, kind, loop, volume};
}

// Effects: the start-up groups' sounds first, then the game's own.
const std::vector<SoundEntry> kSounds = {
    Effect("Init", "BUTTON", "sounds/ui", "button", "click"),
    Effect("Init", "HIGHLIGHT", "sounds/ui", "highlight", "tick", false, "0.7"),
    Effect("TitleScreen", "LOGO_WHOOSH", "sounds/logo", "whoosh", "whoosh"),
    Effect("TitleScreen", "LOGO_BOUNCE", "sounds/logo", "bounce", "bounce"),
    Effect("TitleScreen", "LOGO_LAND", "sounds/logo", "land", "land"),
    Effect("", "BeatPuzzle", "sounds/game", "BeatPuzzle", "fanfare"),
    Effect("", "RevealPuzzle", "sounds/game", "RevealPuzzle", "chime"),
    Effect("", "beep", "sounds/game", "beep", "beep"),
    Effect("", "Highlight", "sounds/game", "Highlight", "tick"),
    Effect("", "airplane", "sounds/game", "airplane", "engine"),
    Effect("", "RevealTile", "sounds/game", "RevealTile", "pop"),
    Effect("", "DigHole", "sounds/game", "DigHole", "dig"),
    Effect("", "Mistake", "sounds/game", "Mistake", "buzz"),
    Effect("", "Explosion", "sounds/game", "Explosion", "explosion"),
    Effect("", "HintCoin", "sounds/game", "HintCoin", "sparkle"),
    Effect("", "SandPour", "sounds/game", "SandPour", "sand"),
    Effect("", "Bounce", "sounds/game", "Bounce", "bounce"),
    Effect("", "Whoosh", "sounds/game", "Whoosh", "whoosh"),
    Effect("", "fuse", "sounds/game", "fuse", "fuse", true),
};

// Makes each prefix of the path in turn: for "a/b/c" it makes "a", "a/b" and "a/b/c". Starting at
// 1 keeps the slash of an absolute path from giving an empty name. An empty path makes nothing and
// counts as success.
bool MakeDirs(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos)
    if (pos == path.size() || path[pos] == '/') {
      const std::string part = path.substr(0, pos);
      // mkdir also fails when the folder is already there, so stat has the last word: an existing
      // directory is fine, while a plain file of that name is an error. This lets callers ask for
      // the same folder again and again.
      if (::mkdir(part.c_str(), 0755) != 0) {
        struct stat st{};
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
          return false;
      }
    }
  return true;
}

// Reads in binary, so line ends come through unchanged. When the file cannot be opened, text keeps
// its old value; an empty file gives an empty text and true.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose flushes what is still buffered, so a full disk may only show here. It stands first in
  // the condition so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

// Returns the exit status, so main can report and leave in one statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "contentgen: %s\n", what.c_str());
  return 1;
}

// The manifest: per group its images, then its sounds, then its fonts.
std::string Manifest(const std::vector<ImageEntry>& images, const std::vector<std::string>& fonts) {
  std::string out = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
  // A group is written even when nothing belongs to it. An image whose group is neither empty nor
  // in this list would appear in neither resources.xml nor assets.xml.
  for (const char* group : {"Init", "TitleScreen", "Game", "PellamOrinth"}) {
    out += std::string("  <Resources id=\"") + group + "\">\n";
    std::string folder;
    for (const ImageEntry& image : images) {
      if (image.group != group)
        continue;
      // SetDefaults holds for the lines after it, so a new one is needed only where the folder
      // changes. Images of one folder that stand together share one; if folders alternate, it is
      // repeated and the result still holds.
      if (image.folder != folder) {
        folder = image.folder;
        out += "    <SetDefaults path=\"" + folder + "\" idprefix=\"IMAGE_\" />\n";
      }
      out += "    <Image id=\"" + image.id + "\" path=\"" + image.file + "\"";
      if (image.cols > 1)
        out += " cols=\"" + std::to_string(image.cols) + "\"";
      if (image.rows > 1)
        out += " rows=\"" + std::to_string(image.rows) + "\"";
      out += " />\n";
    }
    // Forgets the images' last folder, so that the first sound writes its own SetDefaults. Without
    // it, a sound in that same folder would keep the IMAGE_ prefix.
    folder.clear();
    for (const SoundEntry& sound : kSounds) {
      if (sound.group != group)
        continue;
      if (sound.folder != folder) {
        folder = sound.folder;
        out += "    <SetDefaults path=\"" + folder + "\" idprefix=\"SOUND_\" />\n";
      }
      out += "    <Sound id=\"" + sound.id + "\" path=\"" + sound.file + "\"";
      if (!sound.volume.empty())
        out += " volume=\"" + sound.volume + "\"";
      out += " />\n";
    }
    // group is a plain char pointer; the std::string makes this compare the text and not the
    // addresses.
    if (std::string(group) == "Game") {
      out += "    <SetDefaults path=\"fonts\" idprefix=\"FONT_\" />\n";
      for (const std::string& font : fonts)
        out += "    <Font id=\"" + font + "\" path=\"" + font + ".txt\" />\n";
    }
    out += "  </Resources>\n";
  }
  return out + "</ResourceManifest>\n";
}

// Takes just the entries without a group, the ones Manifest leaves out. The path here is the
// folder alone, so the name has to match the file: in kSounds each row without a group has the
// same id and file.
std::string AssetsXml(const std::vector<ImageEntry>& images) {
  std::string out = "<?xml version=\"1.0\"?>\n<assets>\n";
  for (const ImageEntry& image : images)
    if (image.group.empty())
      out += "  <image name=\"" + image.id + "\" path=\"" + image.folder + "\" />\n";
  for (const SoundEntry& sound : kSounds)
    if (sound.group.empty())
      out += std::string("  <") + (sound.loop ? "soundloop" : "sound") + " name=\"" + sound.id + "\" path=\"" +
             sound.folder + "\" />\n";
  for (const std::string& music : MusicTrackNames())
    out += "  <music name=\"" + music + "\" path=\"music\" />\n";
  return out + "</assets>\n";
}

} // namespace

// The build runs from checks to outputs: puzzles, places and music names are checked before
// anything is drawn, and the property files come last because two of them list the images and
// fonts gathered on the way.
int main(int argc, char** argv) {
  // "--icons DIR": only the program's icons, for the desktop.
  if (argc == 3 && std::string(argv[1]) == "--icons") {
    std::string error;
    // error stays empty when the folder cannot be made, as DrawIcons is then not called; the next
    // line uses that to choose its message.
    if (!MakeDirs(argv[2]) || !DrawIcons(argv[2], error))
      return Fail(error.empty() ? std::string("cannot make ") + argv[2] : error);
    return 0;
  }
  // "--check FILE...": only read and check the given puzzle sources, and say so.
  if (argc >= 2 && std::string(argv[1]) == "--check") {
    PuzzleBook book;
    std::vector<std::string> errors;
    const std::vector<std::string> files(argv + 2, argv + argc);
    bool ok = ReadPuzzleBook(files, book, errors, false);
    // The call stands before "&& ok" so that it runs even when reading failed, and one check
    // reports the errors of both steps.
    ok = CheckNamesAndDifficulty(book, errors) && ok;
    for (const std::string& e : errors)
      std::fprintf(stderr, "contentgen: %s\n", e.c_str());
    size_t puzzles = 0;
    for (const auto& mode : book.modes)
      for (const SetSource& set : mode) {
        std::printf("set %s: %zu puzzles\n", set.name.c_str(), set.puzzles.size());
        puzzles += set.puzzles.size();
        // Each puzzle's measured difficulty, to order a set by and label it with.
        size_t at = 0, group = 0, inGroup = 0;
        for (const PuzzleSource& p : set.puzzles) {
          const PuzzleMeasure m = MeasurePuzzle(p);
          // Letters start again at A after 26 puzzles, and an unsettled share of 0.375 prints as
          // 38%. The "written" note appears only when the measured label differs from the
          // source's; its temporary string lives until printf returns.
          std::printf("  %c %-18s %2zux%-2zu group %zu  passes %2d  unsettled %3d%%  score %5.1f  label %d%s\n",
                      char('A' + at % 26), p.name.c_str(), p.rows.size(), p.rows.size(), group + 1, m.passes,
                      int(std::lround(m.unsettled * 100)), m.score, m.label,
                      m.label == p.difficulty ? "" : (" (written " + std::to_string(p.difficulty) + ")").c_str());
          ++at;
          // groups holds the size of each group. With sizes 3 and 2, the third puzzle brings
          // inGroup to 3, so the fourth prints as group 2. Once the sizes run out, counting stops
          // and the remaining puzzles share the next number; a set without groups prints group 1
          // throughout.
          if (group < set.groups.size() && ++inGroup >= size_t(set.groups[group])) {
            ++group;
            inGroup = 0;
          }
        }
      }
    std::printf("%zu puzzles, %s\n", puzzles, ok ? "all pass" : "some fail");
    return ok ? 0 : 1;
  }
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "Usage: contentgen <content folder> <data folder> <font folder> <vorbis encoder> "
                         "[<sheet folder>]\n"
                         "       contentgen --check <puzzle source>...\n"
                         "       contentgen --icons <folder>\n");
    return 1;
  }
  const std::string content = argv[1], data = argv[2], fontDir = argv[3], encoder = argv[4];
  for (const char* sub : {"properties", "fonts", "music", "images"})
    if (!MakeDirs(data + "/" + sub))
      return Fail("cannot make " + data + "/" + sub);

  // Puzzles first: they are what most often needs fixing.
  PuzzleBook book;
  std::vector<std::string> errors;
  std::vector<std::string> sources;
  // With an error code, a folder that cannot be opened leaves the list empty instead of throwing.
  std::error_code walkError;
  for (const auto& entry : std::filesystem::directory_iterator(content + "/puzzles", walkError))
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      sources.push_back(entry.path().string());
  // A directory is walked in no fixed order; sorting makes the reading order the same on every
  // machine.
  std::sort(sources.begin(), sources.end());
  if (!ReadPuzzleBook(sources, book, errors)) {
    for (const std::string& e : errors)
      std::fprintf(stderr, "contentgen: %s\n", e.c_str());
    return 1;
  }

  // The places are checked only once names and difficulty pass, so fixing the first errors may
  // bring up new ones.
  if (!CheckNamesAndDifficulty(book, errors) || !CheckLandPlaces(book, errors)) {
    for (const std::string& e : errors)
      std::fprintf(stderr, "contentgen: %s\n", e.c_str());
    return 1;
  }

  // A set's music must be one the generator makes, or the set plays the first one.
  for (const auto& mode : book.modes)
    for (const SetSource& set : mode)
      for (const std::string& name : set.music) {
        bool known = false;
        for (const std::string& music : MusicTrackNames())
          known = known || music == name;
        if (!known)
          return Fail("set " + set.name + " names the music " + name + ", which is not made here");
      }

  const ArtFonts fonts{fontDir + "/DejaVuSans.ttf", fontDir + "/DejaVuSans-Bold.ttf"};
  // DrawAllImages fills this list, and AssetsXml and Manifest read it at the end, so drawing has
  // to come before the data files.
  std::vector<ImageEntry> images;
  std::string error;
  if (!DrawAllImages(data, fonts, images, error))
    return Fail(error);
  if (argc == 6 && (!MakeDirs(argv[5]) || !WriteContactSheets(book, argv[5], fonts, error)))
    return Fail(error.empty() ? std::string("cannot make ") + argv[5] : error);

  // The six fonts of the game; the lit ones share one sheet.
  auto font = [](const char* name, const std::string& ttf, int size, int outline, double edgeR, double edgeG,
                 double edgeB, int offset = 0, const char* sheet = "") {
    ImageFontStyle style;
    style.name = name;
    style.ttf = ttf;
    style.pixelSize = size;
    style.outline = outline;
    style.edge[0] = edgeR;
    style.edge[1] = edgeG;
    style.edge[2] = edgeB;
    style.offsetX = style.offsetY = offset;
    style.sheet = sheet;
    return style;
  };
  // The two variants on the MEDIUM_LIGHT sheet keep its face, size and outline width: OVER changes
  // only the edge colour, DOWN only the offset, by 1 in both x and y.
  const std::vector<ImageFontStyle> styles = {
      font("SMALL", fonts.regular, 14, 0, 0, 0, 0),
      font("MEDIUM_LIGHT", fonts.bold, 18, 2, 0.25, 0.15, 0.06),
      font("MEDIUM_LIGHT_OVER", fonts.bold, 18, 2, 0.6, 0.32, 0.04, 0, "MEDIUM_LIGHT"),
      font("MEDIUM_LIGHT_DOWN", fonts.bold, 18, 2, 0.25, 0.15, 0.06, 1, "MEDIUM_LIGHT"),
      font("MEDIUM_DARK", fonts.bold, 18, 0, 0, 0, 0),
      font("LARGE", fonts.bold, 28, 2, 0.25, 0.15, 0.06)};
  std::vector<std::string> fontIds;
  for (const ImageFontStyle& style : styles) {
    if (!WriteImageFont(style, data + "/fonts", error))
      return Fail(error);
    fontIds.push_back(style.name);
  }

  for (const SoundEntry& sound : kSounds) {
    Sound s = MakeEffect(sound.kind);
    // An empty sample list is the sign of a kind that MakeEffect does not know, so a misspelt kind
    // in kSounds stops the build here.
    if (s.samples.empty())
      return Fail("no effect called " + sound.kind);
    if (!MakeDirs(data + "/" + sound.folder) || !WriteWav(data + "/" + sound.folder + "/" + sound.file + ".wav", s))
      return Fail("cannot write the sound " + sound.file);
  }
  std::vector<std::pair<std::string, std::string>> encodes;
  // The tracks are composed side by side, each on a thread of its own.
  const std::vector<std::string>& tracks = MusicTrackNames();
  // One char for each track, not vector<bool>, which packs several flags into one byte: threads
  // setting neighbouring flags would then race.
  std::vector<char> written(tracks.size(), 0);
  {
    std::vector<std::thread> composers;
    // i is captured by value because the loop moves on while the thread runs. The rest is captured
    // by reference and outlives the threads, which are joined below. MakeTrack and WriteWav run at
    // the same time on several threads, so they must not change shared state.
    for (size_t i = 0; i < tracks.size(); ++i)
      composers.emplace_back([&, i] {
        // A thread cannot return from main, so it only notes its result; the flags are read after
        // the joins.
        written[i] = WriteWav(data + "/music/" + tracks[i] + ".wav", MakeTrack(tracks[i]));
      });
    for (std::thread& t : composers)
      t.join();
  }
  for (size_t i = 0; i < tracks.size(); ++i) {
    const std::string base = data + "/music/" + tracks[i];
    if (!written[i])
      return Fail("cannot write the music " + tracks[i]);
    encodes.emplace_back(base + ".wav", base + ".ogg");
  }
  // The result is kept rather than tested at once, so that the WAV files, needed only as the
  // encoder's input, are removed whether or not encoding worked.
  const bool encoded = EncodeOggVorbis(encoder, encodes);
  for (const auto& files : encodes)
    std::remove(files.first.c_str());
  if (!encoded)
    return Fail("cannot encode the music with " + encoder);

  // The data files: some written from the sources as they are, the rest made here.
  const std::string props = data + "/properties/";
  for (const char* name : {"constants.xml", "game.xml"}) {
    std::string text;
    if (!ReadText(content + "/" + name, text))
      return Fail("cannot read " + content + "/" + name);
    if (!WriteText(props + name, text))
      return Fail(std::string("cannot write ") + props + name);
  }
  std::string animations;
  if (!ReadText(content + "/animations.xml", animations))
    return Fail("cannot read " + content + "/animations.xml");
  // Searches from the end, so an earlier mention of the tag, say in a comment, is not taken for
  // the closing one.
  const size_t last = animations.rfind("</animations>");
  if (last == std::string::npos)
    return Fail(content + "/animations.xml does not end with </animations>");
  // Inserting at the tag's position puts the sets' scripts after the hand-written ones and still
  // inside the root element.
  animations.insert(last, "  <!-- each set's own scripts, from content/puzzles -->\n" + SetScriptsXml(book) +
                                 SetBackdropScriptsXml(book));
  if (!WriteText(props + "animations.xml", animations))
    return Fail("cannot write " + props + "animations.xml");
  std::string localization;
  if (!ReadText(content + "/localization.xml", localization))
    return Fail("cannot read " + content + "/localization.xml");
  const size_t end = localization.rfind("</localization>");
  if (end == std::string::npos)
    return Fail(content + "/localization.xml does not end with </localization>");
  localization.insert(end, "  <!-- the puzzles' journal lines, from content/puzzles -->\n" + PuzzleNamesXml(book));
  // The writes run in this order and stop at the first failure, so the files after it keep their
  // former contents.
  if (!WriteText(props + "localization.xml", localization) ||
      !WriteText(props + "puzzles.xml", PuzzlesXml(book)) || !WriteText(props + "sets.xml", SetsXml(book)) ||
      !WriteText(props + "assets.xml", AssetsXml(images)) ||
      !WriteText(props + "resources.xml", Manifest(images, fontIds)))
    return Fail("cannot write the data files in " + props);
  return 0;
}
