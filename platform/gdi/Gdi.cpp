/*
 * Draws GDI-style text and filled rectangles into plain pixel memory, with fontconfig choosing the
 * font file and FreeType rendering the glyphs. A LOGFONTA is resolved to a FaceInstance, which
 * fonts of the same file, size and style share and which caches its glyphs. A device context joins
 * a font, colours and a clip with a Target, the pixels of a DIB section or of a caller's surface,
 * and Painter blends into that. Handles are raw pointers checked against sets of live objects
 * before use. Shared state is guarded by one recursive lock, since public calls such as
 * DrawTextExW call others while holding it.
 */
#include "platform/gdi/Gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LUMO_GDI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This test stands in an #if of its own because a preprocessor without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define LUMO_GDI_ASAN 1
#endif
#endif
#ifdef LUMO_GDI_ASAN
// fontconfig loses a few bytes while it reads a <cachedir> element of the
// configuration; that is its own and happens once per process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

// Every GDI object is one of these; handles are pointers to them.
struct HGDIOBJ__ {
  // Tells which derived type a handle is, so it must be checked before a handle is cast down.
  enum class Kind { Font, Bitmap, Brush };
  explicit HGDIOBJ__(Kind k) : kind(k) {}
  // Virtual because DeleteObject deletes fonts, bitmaps and brushes through this base.
  virtual ~HGDIOBJ__() = default;
  Kind kind;
  // Stock objects are shared for the life of the process; DeleteObject reports success on them and
  // leaves them alone.
  bool stock = false;
  int selected = 0; // how many device contexts hold it
};

namespace {

// FreeType and fontconfig are not thread-safe; the loading thread creates fonts while
// the main thread draws, so all of the stand-in runs under one lock.
std::recursive_mutex& GdiLock() {
  static std::recursive_mutex m;
  return m;
}

// ---------------------------------------------------------------- configuration

bool Readable(const std::string& p) { return !p.empty() && access(p.c_str(), R_OK) == 0; }

// readlink does not terminate its result, hence the byte kept free and the zero written after it.
// Returns an empty string on failure.
std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return {};
  buf[n] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

// Tries the environment variable, then the executable's folder, then the folder of this source
// file as it was at build time. A candidate that cannot be read is passed over, and an empty
// result means that none was found.
std::string FindConfigFile() {
  if (const char* env = std::getenv("LUMO_FONTCONFIG_FILE"); env && Readable(env))
    return env;
  std::string beside = ExecutableFolder() + "/fonts.conf";
  if (Readable(beside))
    return beside;
  std::string source = (std::filesystem::path(__FILE__).parent_path() / "fonts.conf").string();
  if (Readable(source))
    return source;
  return {};
}

struct FontConfigState {
  FcConfig* config = nullptr; // null: fontconfig's default configuration
  std::string path;
};

// Loads the configuration once, so later changes of the environment have no effect. If the file
// fails to parse or its fonts cannot be built, the path is cleared too, so that GdiFontConfigPath
// names a file only when it is in use.
FontConfigState& Config() {
  static FontConfigState state = [] {
    FontConfigState s;
    s.path = FindConfigFile();
    if (!s.path.empty()) {
      FcConfig* cfg = FcConfigCreate();
      if (cfg && FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(s.path.c_str()), FcTrue) &&
          FcConfigBuildFonts(cfg)) {
        s.config = cfg;
      } else {
        if (cfg)
          FcConfigDestroy(cfg);
        s.path.clear();
      }
    }
    if (!s.config)
      FcInit();
    return s;
  }();
  return state;
}

// A failed start is remembered as null and not tried again; OpenFace then fails for every font.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0)
      l = nullptr;
    return l;
  }();
  return lib;
}

struct FaceChoice {
  std::string file;
  int index = 0;
  bool embolden = false;
  bool shear = false;
};

// Asks fontconfig for the nearest scalable font. An unknown family therefore still yields some
// installed font, and failure means that there was no match at all or no file name in it.
bool MatchFace(const char* face, int weight, bool italic, FaceChoice& out) {
  FontConfigState& cfg = Config();
  FcPattern* pat = FcPatternCreate();
  if (!pat)
    return false;
  const char* family = (face && *face) ? face : "sans-serif";
  if (weight <= 0)
    weight = FW_NORMAL;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // GDI weights follow the OpenType scale of 1 to 1000, while fontconfig has a scale of its own,
  // so the value is capped and converted.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::min(weight, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch: the first applies the configuration's
  // rules, the second fills in what the pattern leaves open.
  FcConfigSubstitute(cfg.config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(cfg.config, pat, &result);
  FcPatternDestroy(pat);
  if (!match)
    return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    // Copied, because the string belongs to the match and goes away with it below.
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
      out.index = index;
    // The starting values treat a font that reports no weight or slant as regular and upright. A
    // request for weight 700 answered by a regular face thus turns emboldening on.
    int gotWeight = FC_WEIGHT_REGULAR, gotSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &gotWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &gotSlant);
    // The face lacks the style asked for: synthesise it as GDI does.
    out.embolden = weight >= 600 && gotWeight < FC_WEIGHT_DEMIBOLD;
    out.shear = italic && gotSlant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

// ---------------------------------------------------------------- faces

struct Glyph {
  int advance = 0;
  // left runs from the pen to the bitmap's first column, and top from the baseline up to its first
  // row, so a larger top lies higher on the screen.
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage; // width x height grey levels
};

// Turns font units into whole pixels: 1500 units at 20 pixels per em and 2048 units per em are
// 14.65, rounded to 15.
LONG Scale(long units, int ppem, int upem) {
  if (upem <= 0)
    return 0;
  return static_cast<LONG>(std::lround(static_cast<double>(units) * ppem / upem));
}

// One opened face at one pixel size, shared by every font that asks for the same.
struct FaceInstance {
  FT_Face face = nullptr;
  int ppem = 0;
  bool embolden = false, shear = false;
  LONG ascent = 0, descent = 0, externalLeading = 0, aveWidth = 0, maxWidth = 0;
  LONG underlinePos = 0, underlineThick = 1, strikePos = 0, strikeThick = 1;
  // Filled as characters are first used. Adding to a std::map does not move its other entries, so
  // references handed out by Get stay valid.
  std::map<char16_t, Glyph> glyphs;

  ~FaceInstance() {
    if (face)
      FT_Done_Face(face);
  }

  const Glyph& Get(char16_t ch) {
    auto it = glyphs.find(ch);
    if (it != glyphs.end())
      return it->second;
    // The entry exists before loading starts, so a glyph that fails is kept as it stands, blank
    // and possibly without an advance, and is not tried again.
    Glyph& g = glyphs[ch];
    // A character the face lacks gives index 0, which is the font's own missing-glyph shape, so it
    // still draws and has a width.
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
      return g;
    FT_GlyphSlot slot = face->glyph;
    // Has to come before the advance is read, because emboldening widens it as well.
    if (embolden)
      FT_GlyphSlot_Embolden(slot);
    // FreeType advances are in 1/64 pixel; adding 32 rounds to nearest, so 672, which is 10.5
    // pixels, becomes 11.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
      return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    // The highest grey value of the bitmap. The usual 256 greys give 255 and are copied as they
    // are; fewer are stretched to 0..255.
    int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int row = 0; row < g.height; ++row) {
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      for (int col = 0; col < g.width; ++col)
        g.coverage[static_cast<size_t>(row) * g.width + col] =
            static_cast<uint8_t>(levels == 255 ? src[col] : src[col] * 255 / levels);
    }
    return g;
  }
};

using FaceKey = std::tuple<std::string, int, int, bool, bool>;

// The weak pointers let a face close when the last font using it is deleted. An expired entry
// stays in the map until OpenFace replaces it.
std::map<FaceKey, std::weak_ptr<FaceInstance>>& FaceCache() {
  static std::map<FaceKey, std::weak_ptr<FaceInstance>> cache;
  return cache;
}

// Resolves the font request to a file and a pixel size, then shares an open instance or builds a
// new one with its metrics. Returns null if FreeType, the match or the file fails.
std::shared_ptr<FaceInstance> OpenFace(const LOGFONTA& lf) {
  FT_Library lib = Library();
  if (!lib)
    return nullptr;
  // One byte longer than the name field, so that a name filling the whole field still ends in a
  // zero.
  char face[LF_FACESIZE + 1];
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  face[LF_FACESIZE] = 0;
  FaceChoice choice;
  if (!MatchFace(face, lf.lfWeight, lf.lfItalic != 0, choice))
    return nullptr;

  // The em size: a negative height is the character height, a positive one the cell
  // height, 0 the default.
  FT_Face probe = nullptr;
  if (FT_New_Face(lib, choice.file.c_str(), choice.index, &probe) != 0)
    return nullptr;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(probe, FT_SFNT_OS2));
  int upem = probe->units_per_EM > 0 ? probe->units_per_EM : 2048;
  // Without a usable OS/2 table the face's own ascender and descender serve. FreeType counts the
  // descender negative below the baseline, hence the sign change.
  long winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : probe->ascender;
  long winDescent = os2 && os2->usWinAscent ? os2->usWinDescent : -probe->descender;
  long height = lf.lfHeight;
  // Height -20 gives 20 pixels per em directly. Height +20 must hold ascent and descent together:
  // with 2048 units per em and 1854 + 434 units of cell, 20 * 2048 / 2288 rounds to 18. Both are
  // capped at 4096.
  int ppem;
  if (height < 0)
    ppem = static_cast<int>(std::min<long>(-height, 4096));
  else if (height > 0)
    ppem = static_cast<int>(std::lround(static_cast<double>(std::min<long>(height, 4096)) * upem /
                                        std::max<long>(1, winAscent + winDescent)));
  else
    ppem = 12;
  ppem = std::max(ppem, 1);

  // The style flags belong to the key, since the same file at the same size gives different glyphs
  // when emboldened or sheared.
  FaceKey key{choice.file, choice.index, ppem, choice.embolden, choice.shear};
  auto& cache = FaceCache();
  if (auto it = cache.find(key); it != cache.end()) {
    if (auto shared = it->second.lock()) {
      // The shared instance has an open face of its own, so the one opened for measuring is closed
      // here.
      FT_Done_Face(probe);
      return shared;
    }
  }

  auto inst = std::make_shared<FaceInstance>();
  // From here on the instance owns the face and its destructor closes it.
  inst->face = probe;
  inst->ppem = ppem;
  inst->embolden = choice.embolden;
  inst->shear = choice.shear;
  FT_Set_Pixel_Sizes(probe, 0, static_cast<FT_UInt>(ppem));
  if (choice.shear) {
    // A 16.16 fixed-point matrix: 0x366A is about 0.21, so a point 100 units above the baseline
    // moves 21 to the right. FreeType applies it whenever a glyph is loaded.
    FT_Matrix m{0x10000, 0x0366A, 0, 0x10000};
    FT_Set_Transform(probe, &m, nullptr);
  }
  inst->ascent = Scale(winAscent, ppem, upem);
  inst->descent = Scale(winDescent, ppem, upem);
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(probe, FT_SFNT_HHEA));
  if (hhea) {
    // The line spacing of the hhea table beyond the cell height. With a cell of 2288 units and an
    // hhea height of 2355 the rest is 67 units; a negative rest counts as 0.
    long lead = (hhea->Ascender - hhea->Descender + hhea->Line_Gap) - (winAscent + winDescent);
    inst->externalLeading = std::max<LONG>(0, Scale(lead, ppem, upem));
  }
  inst->aveWidth = os2 ? Scale(os2->xAvgCharWidth, ppem, upem) : ppem / 2;
  inst->maxWidth = Scale(probe->max_advance_width, ppem, upem);
  // FreeType gives the position negative below the baseline, while screen rows grow downwards.
  inst->underlinePos = Scale(-probe->underline_position, ppem, upem);
  inst->underlineThick = std::max<LONG>(1, Scale(probe->underline_thickness, ppem, upem));
  if (os2) {
    inst->strikePos = Scale(os2->yStrikeoutPosition, ppem, upem);
    inst->strikeThick = std::max<LONG>(1, Scale(os2->yStrikeoutSize, ppem, upem));
  } else {
    inst->strikePos = inst->ascent / 3;
  }
  cache[key] = inst;
  return inst;
}

// ---------------------------------------------------------------- objects

struct GdiFont : HGDIOBJ__ {
  GdiFont() : HGDIOBJ__(Kind::Font) {}
  // Kept as the caller gave it, for GetObjectA, the text metrics and the underline and strikeout
  // flags.
  LOGFONTA lf{};
  std::shared_ptr<FaceInstance> inst;
};

// Pixels a context draws into: a DIB section's or a surface's memory.
struct Target {
  uint8_t* row0 = nullptr; // the top row
  ptrdiff_t pitch = 0;     // bytes from one row to the next one down
  int width = 0, height = 0, bpp = 0;
  DWORD mask[3] = {0, 0, 0}; // red, green, blue
};

struct GdiBitmap : HGDIOBJ__ {
  GdiBitmap() : HGDIOBJ__(Kind::Bitmap) {}
  // Owns the memory that target points into; the two must be replaced together.
  std::unique_ptr<uint32_t[]> pixels;
  Target target;
};

struct GdiBrush : HGDIOBJ__ {
  GdiBrush(COLORREF c, bool n) : HGDIOBJ__(Kind::Brush), color(c), isNull(n) {}
  COLORREF color;
  bool isNull;
};

std::set<const HGDIOBJ__*>& LiveObjects() {
  static std::set<const HGDIOBJ__*> live;
  return live;
}

// Only looks the pointer up, so a handle can be tested before its fields are read.
bool IsLive(HGDIOBJ h) { return h && LiveObjects().count(h) != 0; }

// The object exists even if no face could be opened; FaceOf then gives null and the text calls
// fail.
GdiFont* StockSystemFont() {
  static GdiFont* font = [] {
    auto* f = new GdiFont;
    f->stock = true;
    f->lf.lfHeight = 16;
    f->lf.lfWeight = FW_NORMAL;
    std::strcpy(f->lf.lfFaceName, "System");
    f->inst = OpenFace(f->lf);
    LiveObjects().insert(f);
    return f;
  }();
  return font;
}

// One black pixel, so that a memory context has a valid target before a real bitmap is selected.
GdiBitmap* StockBitmap() {
  static GdiBitmap* bmp = [] {
    auto* b = new GdiBitmap;
    b->stock = true;
    b->pixels.reset(new uint32_t[1]{0});
    b->target = Target{reinterpret_cast<uint8_t*>(b->pixels.get()), 4, 1, 1, 32, {0xFF0000, 0xFF00, 0xFF}};
    LiveObjects().insert(b);
    return b;
  }();
  return bmp;
}

// Creates brushes on demand for indices 0 to 5 and answers any other with null. The brush at
// NULL_BRUSH is marked null, and FillRect paints nothing with it.
GdiBrush* StockBrush(int i) {
  static GdiBrush* brushes[6] = {};
  static const COLORREF colors[6] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
  if (i < 0 || i > 5)
    return nullptr;
  if (!brushes[i]) {
    brushes[i] = new GdiBrush(colors[i], i == NULL_BRUSH);
    brushes[i]->stock = true;
    LiveObjects().insert(brushes[i]);
  }
  return brushes[i];
}

} // namespace

struct HDC__ {
  bool surface = false;
  Target surfaceTarget;
  // Stays null for a surface context, whose pixels are described by surfaceTarget instead.
  GdiBitmap* bitmap = nullptr;
  GdiFont* font = nullptr;
  GdiBrush* brush = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  bool hasClip = false;
  // Means something only once hasClip is set, and may reach beyond the target; DrawClip cuts it
  // down.
  RECT clip{0, 0, 0, 0};

  const Target& target() const { return surface ? surfaceTarget : bitmap->target; }
};

namespace {

std::set<const HDC__*>& LiveDCs() {
  static std::set<const HDC__*> live;
  return live;
}

bool IsLiveDC(HDC dc) { return dc && LiveDCs().count(dc) != 0; }

// ---------------------------------------------------------------- pixels

struct Channel {
  DWORD mask;
  int shift;
  DWORD max;
};

// Splits a mask of adjacent bits into a shift and a largest value: 0xF800 gives shift 11 and
// maximum 31. The early return for an empty mask matters, as the loop would find no bit to stop
// at.
Channel MakeChannel(DWORD mask) {
  Channel c{mask, 0, 0};
  if (!mask)
    return c;
  while (!((mask >> c.shift) & 1))
    ++c.shift;
  c.max = mask >> c.shift;
  return c;
}

class Painter {
public:
  // Keeps a reference to the target, which must outlive the painter. The clip must lie within the
  // target, because Blend tests nothing else before it writes; DrawClip provides such a rectangle.
  Painter(const Target& t, RECT clip) : mT(t), mClip(clip) {
    for (int i = 0; i < 3; ++i)
      mCh[i] = MakeChannel(t.mask[i]);
  }

  // Blends colour c with coverage a (0..255) over the pixel, inside the clip.
  void Blend(int x, int y, COLORREF c, unsigned a) {
    if (a == 0 || x < mClip.left || x >= mClip.right || y < mClip.top || y >= mClip.bottom)
      return;
    // The pitch is negative for a bottom-up bitmap, so the row offset is computed signed.
    uint8_t* p = mT.row0 + static_cast<ptrdiff_t>(y) * mT.pitch + static_cast<ptrdiff_t>(x) * (mT.bpp / 8);
    uint32_t v = Read(p);
    const unsigned src[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int i = 0; i < 3; ++i) {
      const Channel& ch = mCh[i];
      if (!ch.max)
        continue;
      unsigned d = (v & ch.mask) >> ch.shift;
      // Blending is done in 8 bits with rounding at each step. In a 5-bit channel, 16 widens to
      // 132, and 132 narrows back to 16, so repeated blending at low coverage does not drift by
      // conversion alone.
      unsigned d8 = ch.max == 255 ? d : (d * 255 + ch.max / 2) / ch.max;
      unsigned o8 = (src[i] * a + d8 * (255 - a) + 127) / 255;
      unsigned o = ch.max == 255 ? o8 : (o8 * ch.max + 127) / 255;
      // Bits outside the mask are kept, such as the top byte of a 32-bit pixel.
      v = (v & ~ch.mask) | ((o << ch.shift) & ch.mask);
    }
    Write(p, v);
  }

  // Cuts the rectangle to the clip first, so a huge one costs no more than the visible part. Right
  // and bottom are exclusive, and an inverted rectangle paints nothing. Coverage 255 replaces the
  // colour fully.
  void Fill(RECT r, COLORREF c) {
    r.left = std::max(r.left, mClip.left);
    r.top = std::max(r.top, mClip.top);
    r.right = std::min(r.right, mClip.right);
    r.bottom = std::min(r.bottom, mClip.bottom);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        Blend(x, y, c, 255);
  }

private:
  uint32_t Read(const uint8_t* p) const {
    switch (mT.bpp) {
    // Bytes are joined lowest first, the order in which the channel masks are laid out; Write must
    // mirror it.
    case 16: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 24: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    }
  }
  void Write(uint8_t* p, uint32_t v) const {
    switch (mT.bpp) {
    case 16:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    default: std::memcpy(p, &v, 4);
    }
  }

  const Target& mT;
  RECT mClip;
  Channel mCh[3];
};

// Rectangles that do not overlap give one of zero width or height, never a negative size.
RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left)
    r.right = r.left;
  if (r.bottom < r.top)
    r.bottom = r.top;
  return r;
}

RECT DrawClip(const HDC__* dc) {
  const Target& t = dc->target();
  RECT r{0, 0, t.width, t.height};
  if (dc->hasClip)
    r = Intersect(r, dc->clip);
  return r;
}

FaceInstance* FaceOf(const HDC__* dc) {
  return dc->font && dc->font->inst ? dc->font->inst.get() : nullptr;
}

// Adds up whole-pixel advances without kerning, so it agrees with how far ExtTextOutW moves the
// pen when no spacing array is passed.
long RunWidth(FaceInstance* f, const char16_t* text, int c) {
  long w = 0;
  for (int i = 0; i < c; ++i)
    w += f->Get(text[i]).advance;
  return w;
}

} // namespace

// ---------------------------------------------------------------- configuration

std::string GdiFontConfigPath() {
  // May load the configuration as a side effect. An empty result means that fontconfig's default
  // is in use.
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  return Config().path;
}

std::string GdiResolveFace(const char* faceName, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  FaceChoice choice;
  if (!MatchFace(faceName, bold ? FW_BOLD : FW_NORMAL, italic, choice))
    return {};
  return choice.file;
}

// ---------------------------------------------------------------- fonts

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  auto font = std::make_unique<GdiFont>();
  font->lf = *lf;
  // The caller's name may fill the field, and other code reads it as a C string.
  font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  font->inst = OpenFace(font->lf);
  if (!font->inst)
    return nullptr;
  // Registered while the unique_ptr still owns the font, so nothing leaks if the insertion throws.
  LiveObjects().insert(font.get());
  return font.release();
}

HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                  DWORD iPitchAndFamily, LPCSTR pszFaceName) {
  LOGFONTA lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // lf starts zeroed, and copying one character less than the field keeps the closing zero.
  if (pszFaceName)
    std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// Answers for fonts only. A null buffer asks for the size needed, and a smaller buffer receives
// just the first bytes of the structure.
int GetObjectA(HGDIOBJ h, int cbBuffer, LPVOID pv) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLive(h) || h->kind != HGDIOBJ__::Kind::Font)
    return 0;
  const auto* font = static_cast<const GdiFont*>(h);
  if (!pv)
    return static_cast<int>(sizeof(LOGFONTA));
  if (cbBuffer <= 0)
    return 0;
  int n = std::min<int>(cbBuffer, static_cast<int>(sizeof(LOGFONTA)));
  std::memcpy(pv, &font->lf, static_cast<size_t>(n));
  return n;
}

// An object still selected in a context is refused, so a caller must first select another one or
// delete the context.
BOOL DeleteObject(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLive(h))
    return FALSE;
  if (h->stock)
    return TRUE;
  if (h->selected > 0)
    return FALSE;
  LiveObjects().erase(h);
  delete h;
  return TRUE;
}

HGDIOBJ GetStockObject(int i) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (i == SYSTEM_FONT)
    return StockSystemFont();
  return StockBrush(i);
}

// ---------------------------------------------------------------- device contexts

HDC CreateCompatibleDC(HDC) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  auto* dc = new HDC__;
  dc->bitmap = StockBitmap();
  // The counts raised here for bitmap and font are given back by DeleteDC or when SelectObject
  // replaces them.
  dc->bitmap->selected++;
  dc->font = StockSystemFont();
  dc->font->selected++;
  dc->brush = StockBrush(WHITE_BRUSH);
  LiveDCs().insert(dc);
  return dc;
}

// Wraps memory that the caller keeps owning and must keep alive as long as the context. bits
// addresses the top row, and the pitch may be negative, but its size must cover a row: 100 pixels
// of 16 bits need at least 200 bytes.
HDC GdiCreateSurfaceDC(void* bits, int width, int height, int pitch, int bitsPerPixel,
                       DWORD redMask, DWORD greenMask, DWORD blueMask) {
  if (!bits || width <= 0 || height <= 0 ||
      (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
      std::abs(pitch) < width * (bitsPerPixel / 8))
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  auto* dc = new HDC__;
  dc->surface = true;
  dc->surfaceTarget =
      Target{static_cast<uint8_t*>(bits), pitch, width, height, bitsPerPixel, {redMask, greenMask, blueMask}};
  dc->font = StockSystemFont();
  dc->font->selected++;
  dc->brush = StockBrush(WHITE_BRUSH);
  LiveDCs().insert(dc);
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc))
    return FALSE;
  if (hdc->bitmap)
    hdc->bitmap->selected--;
  if (hdc->font)
    hdc->font->selected--;
  if (hdc->brush)
    hdc->brush->selected--;
  LiveDCs().erase(hdc);
  delete hdc;
  return TRUE;
}

// Returns the object replaced, so that a caller can put it back later. Null means refusal, and the
// context is then unchanged.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || !IsLive(h))
    return nullptr;
  switch (h->kind) {
  case HGDIOBJ__::Kind::Font: {
    GdiFont* old = hdc->font;
    hdc->font = static_cast<GdiFont*>(h);
    // Raised before the old count is lowered, so selecting the font already in place leaves its
    // count as it was.
    hdc->font->selected++;
    if (old)
      old->selected--;
    return old;
  }
  case HGDIOBJ__::Kind::Bitmap: {
    auto* bmp = static_cast<GdiBitmap*>(h);
    if (hdc->surface)
      return nullptr;
    // Tested before the in-use check, which would otherwise refuse a bitmap because this very
    // context holds it.
    if (bmp == hdc->bitmap)
      return bmp;
    if (bmp->selected > 0 && !bmp->stock)
      return nullptr; // a bitmap lives in one memory context at a time
    GdiBitmap* old = hdc->bitmap;
    hdc->bitmap = bmp;
    bmp->selected++;
    old->selected--;
    return old;
  }
  case HGDIOBJ__::Kind::Brush: {
    GdiBrush* old = hdc->brush;
    hdc->brush = static_cast<GdiBrush*>(h);
    hdc->brush->selected++;
    if (old)
      old->selected--;
    return old;
  }
  }
  return nullptr;
}

// The resolution is a fixed 96 dots per inch; size and depth come from the pixels now selected, so
// they change with the bitmap.
int GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc))
    return 0;
  switch (index) {
  case LOGPIXELSX:
  case LOGPIXELSY: return 96;
  case BITSPIXEL: return hdc->target().bpp;
  case HORZRES: return hdc->target().width;
  case VERTRES: return hdc->target().height;
  default: return 0;
  }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc))
    return CLR_INVALID;
  COLORREF old = hdc->text;
  // Only the three colour bytes are kept, so CLR_INVALID can never come back as a stored colour.
  hdc->text = color & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  return IsLiveDC(hdc) ? hdc->text : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc))
    return CLR_INVALID;
  COLORREF old = hdc->bk;
  hdc->bk = color & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC hdc, int mode) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || (mode != TRANSPARENT && mode != OPAQUE))
    return 0;
  int old = hdc->bkMode;
  hdc->bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  return IsLiveDC(hdc) ? hdc->bkMode : 0;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc))
    return GDI_ERROR_REGION;
  RECT r{left, top, right, bottom};
  // A clip can only shrink: 0..100 followed by 50..200 leaves 50..100. The first one is
  // intersected with itself, which turns an inverted rectangle into an empty one.
  hdc->clip = hdc->hasClip ? Intersect(hdc->clip, r) : Intersect(r, r);
  hdc->hasClip = true;
  bool empty = hdc->clip.right <= hdc->clip.left || hdc->clip.bottom <= hdc->clip.top;
  return empty ? NULLREGION : SIMPLEREGION;
}

// Accepts only uncompressed 32-bit bitmaps up to 16384 pixels a side, cleared to black. The
// caller's pointer is set to null first, so that it is defined on failure too.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD) {
  if (ppvBits)
    *ppvBits = nullptr;
  if (!pbmi || usage != DIB_RGB_COLORS || hSection)
    return nullptr;
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biPlanes != 1)
    return nullptr;
  // The sign of the height gives the row order only, so the size is taken without it.
  long w = h.biWidth, ht = std::labs(static_cast<long>(h.biHeight));
  if (w <= 0 || ht <= 0 || w > 16384 || ht > 16384)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  auto bmp = std::make_unique<GdiBitmap>();
  size_t count = static_cast<size_t>(w) * static_cast<size_t>(ht);
  bmp->pixels.reset(new (std::nothrow) uint32_t[count]);
  if (!bmp->pixels)
    return nullptr;
  std::memset(bmp->pixels.get(), 0, count * 4);
  auto* bytes = reinterpret_cast<uint8_t*>(bmp->pixels.get());
  ptrdiff_t stride = static_cast<ptrdiff_t>(w) * 4;
  bool topDown = h.biHeight < 0;
  // A bottom-up bitmap has its top row last in memory. With width 10 and height 3 the stride is
  // 40, so row0 is bytes + 80 and the pitch -40. The caller gets the lowest address in both cases.
  bmp->target = Target{topDown ? bytes : bytes + (ht - 1) * stride, topDown ? stride : -stride,
                       static_cast<int>(w), static_cast<int>(ht), 32, {0xFF0000, 0xFF00, 0xFF}};
  if (ppvBits)
    *ppvBits = bytes;
  LiveObjects().insert(bmp.get());
  return bmp.release();
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || !rc || !IsLive(hbr) || hbr->kind != HGDIOBJ__::Kind::Brush)
    return 0;
  auto* brush = static_cast<GdiBrush*>(hbr);
  // The null brush paints nothing, yet the call succeeds.
  if (!brush->isNull) {
    Painter painter(hdc->target(), DrawClip(hdc));
    painter.Fill(*rc, brush->color);
  }
  return 1;
}

// ---------------------------------------------------------------- text

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || !tm)
    return FALSE;
  FaceInstance* f = FaceOf(hdc);
  if (!f)
    return FALSE;
  const LOGFONTA& lf = hdc->font->lf;
  *tm = TEXTMETRICA{};
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmHeight = f->ascent + f->descent;
  // What the cell has beyond the em size: a height of 20 at 18 pixels per em gives 2.
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - f->ppem);
  tm->tmExternalLeading = f->externalLeading;
  tm->tmAveCharWidth = f->aveWidth;
  tm->tmMaxCharWidth = f->maxWidth;
  tm->tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = 31;
  tm->tmBreakChar = 32;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = 0x06; // variable pitch, TrueType
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

// The height is that of one line and does not depend on the text, so an empty string measures 0
// wide but a full line high.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, SIZE* size) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || !size || c < 0 || (c > 0 && !text))
    return FALSE;
  FaceInstance* f = FaceOf(hdc);
  if (!f)
    return FALSE;
  size->cx = static_cast<LONG>(RunWidth(f, text, c));
  size->cy = f->ascent + f->descent;
  return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  // The range includes last, so widths needs last - first + 1 entries. The limit keeps each code
  // within one char16_t.
  if (!IsLiveDC(hdc) || !widths || last < first || last > 0xFFFF)
    return FALSE;
  FaceInstance* f = FaceOf(hdc);
  if (!f)
    return FALSE;
  for (UINT ch = first; ch <= last; ++ch)
    widths[ch - first] = f->Get(static_cast<char16_t>(ch)).advance;
  return TRUE;
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, INT* widths) {
  return GetCharWidth32W(hdc, first, last, widths);
}

// Paints from back to front: the option rectangle, the text background, the glyphs, then underline
// and strikeout. x and y name the top left of the text cell, not the baseline.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT c,
                 const INT* dx) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || (c > 0 && !text) || c > 0x7FFFFFFF)
    return FALSE;
  FaceInstance* f = FaceOf(hdc);
  if (!f)
    return FALSE;
  RECT clip = DrawClip(hdc);
  if (rc && (options & ETO_CLIPPED))
    clip = Intersect(clip, *rc);
  Painter painter(hdc->target(), clip);
  if (rc && (options & ETO_OPAQUE)) {
    // Uses the context's clip alone and is filled whatever the background mode is; ETO_CLIPPED
    // narrows only what the other painter draws.
    Painter opaque(hdc->target(), DrawClip(hdc));
    opaque.Fill(*rc, hdc->bk);
  }
  int count = static_cast<int>(c);
  long width = 0;
  // Measured in advance because the background must be down before the glyphs blend over it.
  // Entries of dx replace the glyphs' own advances here and in the drawing loop alike.
  for (int i = 0; i < count; ++i)
    width += dx ? dx[i] : f->Get(text[i]).advance;
  LONG height = f->ascent + f->descent;
  if (hdc->bkMode == OPAQUE && count > 0)
    painter.Fill(RECT{x, y, static_cast<LONG>(x + width), y + height}, hdc->bk);

  long pen = x;
  long baseline = static_cast<long>(y) + f->ascent;
  for (int i = 0; i < count; ++i) {
    const Glyph& g = f->Get(text[i]);
    // With y 10 and an ascent of 15 the baseline is row 25, and a glyph with top 12 starts at row
    // 13.
    long gx = pen + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.height; ++row)
      for (int col = 0; col < g.width; ++col)
        painter.Blend(static_cast<int>(gx + col), static_cast<int>(gy + row), hdc->text,
                      g.coverage[static_cast<size_t>(row) * g.width + col]);
    pen += dx ? dx[i] : g.advance;
  }
  const LOGFONTA& lf = hdc->font->lf;
  // The line runs from x to where the pen ended, so it spans gaps made by dx as well.
  if (lf.lfUnderline && count > 0)
    painter.Fill(RECT{x, static_cast<LONG>(baseline + f->underlinePos), static_cast<LONG>(pen),
                      static_cast<LONG>(baseline + f->underlinePos + f->underlineThick)},
                 hdc->text);
  if (lf.lfStrikeOut && count > 0)
    painter.Fill(RECT{x, static_cast<LONG>(baseline - f->strikePos), static_cast<LONG>(pen),
                      static_cast<LONG>(baseline - f->strikePos + f->strikeThick)},
                 hdc->text);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c) {
  // Checked here, since a negative count would turn into a huge one in the unsigned cast.
  if (c < 0)
    return FALSE;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(c), nullptr);
}

// Breaks the text into lines, measures them and draws them from the rectangle's top left,
// returning the total height. Of the format bits only single line, no prefix and size calculation
// are looked at, and drawing is not clipped to the rectangle.
int DrawTextExW(HDC hdc, LPWSTR text, int c, LPRECT rc, UINT format, void*) {
  std::lock_guard<std::recursive_mutex> lock(GdiLock());
  if (!IsLiveDC(hdc) || !rc || (c != 0 && !text))
    return 0;
  FaceInstance* f = FaceOf(hdc);
  if (!f)
    return 0;
  // Any negative count means that the text ends at a zero character.
  if (c < 0) {
    c = 0;
    while (text[c])
      ++c;
  }
  // Split into lines and drop the mnemonic prefixes.
  std::vector<std::u16string> lines(1);
  for (int i = 0; i < c; ++i) {
    char16_t ch = text[i];
    // A carriage return with a line feed makes one break, and either alone makes one too. In
    // single-line mode both stay in the text as characters.
    if (!(format & DT_SINGLELINE) && (ch == u'\r' || ch == u'\n')) {
      if (ch == u'\r' && i + 1 < c && text[i + 1] == u'\n')
        ++i;
      lines.emplace_back();
      continue;
    }
    // The mark goes and the next character is taken as it is: "&File" becomes "File" and "&&" one
    // "&". A mark at the very end is dropped.
    if (!(format & DT_NOPREFIX) && ch == u'&') {
      if (i + 1 >= c)
        continue;
      ch = text[++i];
    }
    lines.back() += ch;
  }
  LONG lineHeight = f->ascent + f->descent;
  long widest = 0;
  for (const auto& line : lines)
    widest = std::max(widest, RunWidth(f, line.data(), static_cast<int>(line.size())));
  // lines always has at least one entry, so an empty text needs its own case to have height 0. A
  // break at the end adds an empty line that counts.
  LONG total = c == 0 ? 0 : static_cast<LONG>(lines.size()) * lineHeight;
  // Only measures: left and top stay, right and bottom move to fit the widest line and the total
  // height, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rc->right = static_cast<LONG>(rc->left + widest);
    rc->bottom = rc->top + total;
    return total;
  }
  LONG y = rc->top;
  for (const auto& line : lines) {
    TextOutW(hdc, rc->left, y, line.data(), static_cast<int>(line.size()));
    y += lineHeight;
  }
  return total;
}
