// The developer keys and what they do: the profiler, the overlay switches, the
// statistics box, the 3D switch, speed and single steps, screenshots and the image dump.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/LiveTuning.h"
#include "core/debug/PerfProfiler.h"
#include "core/debug/PerfTimer.h"
#include "graphics/DDImage.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "graphics/ImageLib.h"
#include "graphics/ImageTextures.h"
#include "platform/win32/WinBase.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// Turns each backslash into a forward slash, so "a\b" becomes "a/b", before a path goes to
// std::filesystem or to a file writer. The path is taken by value, so the caller's string keeps
// its form.
std::string ForDisk(std::string path) {
  for (char& c : path)
    if (c == '\\')
      c = '/';
  return path;
}

// Pixels into an image file's record, for the writers.
bool SavePixels(const std::string& path, const uint32_t* bits, int width, int height, bool jpeg) {
  ImageLib::Image file;
  file.mWidth = width;
  file.mHeight = height;
  // The record gets its own copy of the pixels, so the writer does not work on the caller's
  // buffer. Both factors are widened first, so the product is not computed in int.
  file.mBits = new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
  std::copy(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height), file.mBits);
  return jpeg ? ImageLib::SaveJPEG(path, &file) : ImageLib::SavePNG(path, &file);
}

// Whole kilobytes, rounded down: 1535 bytes give 1. The division comes before the cast to int,
// which leaves room for byte counts beyond the int range.
std::string Kilobytes(uint64_t bytes) { return WStringToString(CommaSeparate(static_cast<int>(bytes / 1024))); }

// The 3D textures the renderer holds for an image: their format's name (null when it
// has none) and bytes.
struct TextureUse {
  const char* format = nullptr;
  uint64_t bytes = 0;
};

// The order here is the order of the lines in the statistics box, and the names are also the keys
// under which ShowVideoStats adds up its sums.
constexpr std::pair<int, const char*> kTextureFormats[] = {{PixelFormat_A8R8G8B8, "A8R8G8B8"},
                                                            {PixelFormat_A4R4G4B4, "A4R4G4B4"},
                                                            {PixelFormat_R5G6B5, "R5G6B5"},
                                                            {PixelFormat_Palette8, "Palette8"}};

// Both fields stay at their defaults when the image has no texture record, no textures or a pixel
// format outside the table. Bytes are filled in only along with a name, so callers can test the
// format alone.
TextureUse TexturesOf(const MemoryImage* m) {
  TextureUse use;
  const ImageTextures* t = m->mD3DData;
  if (!t || t->mTextures.empty())
    return use;
  for (const auto& [format, name] : kTextureFormats)
    if (t->mPixelFormat == format)
      use.format = name;
  // A negative size is raised to 0 first; cast to unsigned as it is, it would become a huge
  // number.
  if (use.format)
    use.bytes = static_cast<uint64_t>(std::max(t->mTexMemSize, 0));
  return use;
}

} // namespace

// The result is true for F8, F10 and F11. F2, F3 and Alt+R do their work and still return false,
// just as an unknown key does, so false does not mean that nothing happened.
bool LumoAppBase::HandleDeveloperKey(int key) {
  const bool* down = mWidgetManager->mKeyDown;
  bool shift = down[VK_SHIFT], ctrl = down[VK_CONTROL], alt = down[VK_MENU];
  switch (key) {
  case VK_F1 + 1: // F2: the profiler, on and off
    if (!PerfProfiler::IsRunning()) {
      // The time accumulator is cleared on both sides of a profile. At the start this drops any
      // backlog of updates, and after the results box it keeps the time the box was open from
      // being caught up.
      ResetTiming();
      PerfProfiler::Begin();
    } else {
      PerfProfiler::End();
      ShowMessageBoxNarrow(PerfProfiler::GetResults(), "Perf Results", MB_OK);
      ResetTiming();
    }
    return false;
  case VK_F1 + 2: // F3: the overlay
    // With Shift the overlay is always shown and switches between its two kinds, 0 and 1. Without
    // Shift it is only shown or hidden and keeps its kind.
    if (shift) {
      mShowOverlay = true;
      mOverlayKind = (mOverlayKind + 1) % 2;
    } else {
      mShowOverlay = !mShowOverlay;
    }
    mWidgetManager->InvalidateAll();
    // Each time the overlay is or stays on, its timer and frame count start again, so frames from
    // before the key press do not enter the new rate.
    if (mShowOverlay) {
      gPerfTimer.Start();
      mOverlayFrames = 0;
      mOverlayFPS = 0;
      mOverlayReset = true;
    }
    return false;
  case VK_F1 + 7: // F8
    if (shift) {
      Set3DOn(!Is3DOn(), true);
      ShowMessageBoxNarrow(StrFormat("3D-Mode: %s", Is3DOn() ? "ON" : "OFF"), "Mode Switch", MB_OK);
    } else {
      ShowVideoStats();
    }
    return true;
  case VK_F10:
    if (ctrl) {
      // Toggles between quarter speed and normal speed. Any multiplier other than 0.25 goes to
      // 0.25 first, so from 2.0 two presses lead to 1.0.
      mUpdateMultiplier = mUpdateMultiplier == 0.25 ? 1.0 : 0.25;
    } else if (shift) {
      // Back to free running. The clock is reset so that the time spent in single steps is not
      // made up by a burst of updates.
      mStepMode = 0;
      ResetTiming();
    } else {
      // Asks for one step: RunLoopStep changes 1 to 2 before it runs the update and then holds
      // there, so each further press of F10 advances by one more update.
      mStepMode = 1;
    }
    return true;
  case VK_F1 + 10: // F11
    if (shift)
      DumpImages();
    else
      TakeScreenshot();
    return true;
  case 'R':
    if (!alt)
      break;
    // The marked values of changed source files, read again.
    if (ModValReload())
      PlaySoundA("c:\\windows\\media\\Windows XP Menu Command.wav", nullptr, SND_ASYNC | SND_FILENAME);
    else
      std::fill(std::begin(mWidgetManager->mKeyDown), std::end(mWidgetManager->mKeyDown), false);
    return false;
  default: break;
  }
  return false;
}

// Gathers the whole text first and shows the box last. The image lock is held just for the count
// and for the texture walk, so it is free again while the box is open.
void LumoAppBase::ShowVideoStats() {
  const char* support = Is3DRecommended() ? "Recommended" : Is3DSupported() ? "Supported" : "Unsupported";
  std::string text = StrFormat("3D-Mode is %s (3D is %s on this system)\r\n\r\n", Is3DOn() ? "ON" : "OFF", support);
  size_t images;
  {
    ScopedLock lock(GetImageLock());
    images = mMemoryImageSet.size();
  }
  text += StrFormat("Num Images: %d\r\n", static_cast<int>(images));
  text += StrFormat("Num Sounds: %d\r\n", mSoundManager ? mSoundManager->GetNumSounds() : 0);
  DWORD total = 0, free = 0;
  DDInterface* dd = mDDInterface ? mDDInterface->GetDDInterface() : nullptr;
  if (dd && dd->GetDirectDraw7()) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    // If the query fails, both numbers are put back to 0, so the line reads 0/0 KB instead of
    // showing half-filled values.
    if (FAILED(dd->GetDirectDraw7()->GetAvailableVidMem(&caps, &total, &free)))
      total = free = 0;
  }
  text += "Video Memory: " + Kilobytes(total - free) + "/" + Kilobytes(total) + " KB\r\n";
  // The renderer's textures of every image (none in 2D).
  uint64_t textureBytes = 0;
  // For each format name, the number of images and the sum of their texture bytes.
  std::map<std::string, std::pair<int, uint64_t>> perFormat;
  {
    ScopedLock lock(GetImageLock());
    for (MemoryImage* m : mMemoryImageSet) {
      TextureUse use = TexturesOf(m);
      if (!use.format)
        continue;
      textureBytes += use.bytes;
      ++perFormat[use.format].first;
      perFormat[use.format].second += use.bytes;
    }
  }
  text += "Texture Memory: " + Kilobytes(textureBytes) + " KB\r\n";
  // Looking up a format that no image uses creates a zero entry, so all four formats get a line,
  // such as "R5G6B5: 0 - 0 KB".
  for (const auto& [format, name] : kTextureFormats)
    text += StrFormat("%s: %d - %s KB\r\n", name, perFormat[name].first, Kilobytes(perFormat[name].second).c_str());
  ShowMessageBoxNarrow(text, "Video Stats", MB_OK);
}

int LumoAppBase::NextScreenshotNumber(const std::string& folder) {
  int largest = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(ForDisk(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    int n = 0;
    // Room for the 7 characters sscanf may store and the closing zero. For "image12.png.bak" the
    // tail is ".png.ba", which does not match.
    char tail[8] = {};
    // "image" + a number + ".png", and nothing after it
    if (std::sscanf(name.c_str(), "image%d%7s", &n, tail) == 2 && std::string(tail) == ".png" &&
        name.compare(0, 5, "image") == 0 && n > largest)
      largest = n;
  }
  return largest + 1;
}

void LumoAppBase::TakeScreenshot() {
  DDInterface* dd = mDDInterface ? mDDInterface->GetDDInterface() : nullptr;
  if (!dd)
    return;
  // Held to the end of the method, so other holders of this lock do not see the display while its
  // draw surface is taken away.
  ScopedLock lock(dd->mCritSect);
  IDirectDrawSurface* surface = dd->mDrawSurface;
  if (!surface)
    return;
  std::string folder = GetAppDataFolder() + "_screenshots";
  MakeDirectories(folder);
  folder += "/";
  int n = NextScreenshotNumber(folder);
  bool saved = false;
  {
    DDImage shot(dd);
    dd->mDrawSurface = nullptr; // the display lets go of it while the copy reads it
    shot.SetSurface(surface);
    if (const uint32_t* bits = shot.GetBits())
      saved = SavePixels(ForDisk(folder) + "image" + std::to_string(n) + ".png", bits, shot.mWidth, shot.mHeight,
                         false);
    shot.DeleteSurface();
    // Put back while the lock is still held. A return added between taking the surface away and
    // this line would leave the display without its draw surface.
    dd->mDrawSurface = surface;
  }
  // Writing the file takes time; after a saved shot the clock is reset so the loop does not catch
  // up on it.
  if (saved)
    ResetTiming();
}

} // namespace Lumo

namespace Lumo {

namespace {

// What one image holds in memory, split by kind and counted in bytes, also in the field called
// bits. Rows are filled by position, so a new number has to be added to Total and to both
// initializers in DumpImages as well.
struct DumpRow {
  MemoryImage* image;
  const char* textureFormat;
  uint64_t bits, palette, surface, texture, nativeAlpha, rlAlpha, rlAdditive;
  uint64_t Total() const { return bits + palette + surface + texture + nativeAlpha + rlAlpha + rlAdditive; }
};

std::string Bytes(uint64_t v) { return WStringToString(CommaSeparate(static_cast<int>(v))); }

// An amount of zero gives a cell with a blank in it instead of no cell, so the columns after it
// stay in place. Flag does the same for a flag that is off.
std::string Cell(const char* name, uint64_t bytes) {
  return bytes ? std::string("<TD>") + name + "<BR>" + Bytes(bytes) + "</TD>" : std::string("<TD>&nbsp;</TD>");
}

std::string Flag(const char* name, bool on) {
  return on ? std::string("<TD>") + name + "</TD>" : std::string("<TD>&nbsp;</TD>");
}

} // namespace

// Works in two passes: the sizes of all images are measured under the image lock, then the sorted
// rows are written out together with a picture and a thumbnail each. The sizes are taken before
// GetBits is called, so they show the state at the start of the dump.
void LumoAppBase::DumpImages() {
  std::string folder = GetAppDataFolder() + "_dump";
  std::error_code ec;
  // Files of an earlier dump go first, since a shorter list would otherwise leave old pictures
  // with high numbers behind. With the error code given, a failure here does not throw.
  std::filesystem::remove_all(ForDisk(folder), ec);
  MakeDirectories(folder);
  Sleep(100);
  std::string disk = ForDisk(folder) + "/";

  std::vector<DumpRow> rows;
  {
    ScopedLock lock(GetImageLock());
    for (MemoryImage* m : mMemoryImageSet) {
      uint64_t px = static_cast<uint64_t>(m->mWidth) * static_cast<uint64_t>(m->mHeight);
      auto* dd = dynamic_cast<DDImage*>(m);
      TextureUse use = TexturesOf(m);
      // Most sizes are worked out from the dimensions. An image of 100 x 50 has 5000 pixels: 20000
      // bytes as 32-bit pixels, or 6024 with a palette, which is one index byte per pixel and 256
      // entries of 4 bytes.
      DumpRow r{m,
                use.format,
                m->mBits ? px * 4 : 0,
                m->mColorIndices ? px + 1024 : 0,
                dd && dd->mSurface ? px * 4 : 0,
                use.bytes,
                m->mNativeAlphaData ? (m->mColorIndices ? 1024 : px * 4) : 0,
                m->mRLAlphaData ? px : 0,
                m->mRLAdditiveData ? px : 0};
      rows.push_back(r);
    }
  }
  // Largest first; equal totals keep the order of the image set.
  std::stable_sort(rows.begin(), rows.end(), [](const DumpRow& a, const DumpRow& b) { return a.Total() > b.Total(); });
  DumpRow sum{nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0};
  for (const DumpRow& r : rows) {
    sum.bits += r.bits;
    sum.palette += r.palette;
    sum.surface += r.surface;
    sum.texture += r.texture;
    sum.nativeAlpha += r.nativeAlpha;
    sum.rlAlpha += r.rlAlpha;
    sum.rlAdditive += r.rlAdditive;
  }

  FILE* page = std::fopen((disk + "imagelist.html").c_str(), "w");
  if (!page)
    return;
  std::time_t t = std::time(nullptr);
  char when[64] = {};
  std::tm lt{};
  localtime_r(&t, &lt);
  asctime_r(&lt, when);
  std::fprintf(page, "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>%s</B></FONT><BR>", when);
  std::fprintf(page, "Total Image Allocation: %s bytes<BR>", Bytes(sum.Total()).c_str());
  std::fprintf(page, "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>");
  // The position after sorting names the files and links them to the row: row 7 refers to
  // img0007.png and thumb0007.jpg.
  for (size_t i = 0; i < rows.size(); ++i) {
    const DumpRow& r = rows[i];
    MemoryImage* m = r.image;
    std::string row = StrFormat("<TR><TD><A HREF=img%04d.png><IMG SRC=thumb%04d.jpg WIDTH=64 HEIGHT=64></A></TD>",
                                static_cast<int>(i), static_cast<int>(i));
    row += StrFormat("<TD ALIGN=RIGHT>%d x %d<BR>%s bytes</TD>", m->mWidth, m->mHeight, Bytes(r.Total()).c_str());
    row += Cell("mBits", r.bits) + Cell("Palletized", r.palette) + Cell("DDSurface", r.surface) +
           Cell(r.textureFormat ? r.textureFormat : "Texture", r.texture);
    row += Flag("Volatile", m->mIsVolatile) + Flag("Forced", m->mForcedMode) + Flag("HasAlpha", m->mHasAlpha) +
           Flag("HasTrans", m->mHasTrans);
    row += Cell("NativeAlpha", r.nativeAlpha) + Cell("RLAlpha", r.rlAlpha) + Cell("RLAdditive", r.rlAdditive);
    row += "</TR>";
    std::fputs(row.c_str(), page);

    // The copy and its 64 x 64 thumbnail.
    const uint32_t* src = m->GetBits();
    // An image without pixels or with an empty side keeps its row in the table but gets no files.
    if (src && m->mWidth > 0 && m->mHeight > 0) {
      SavePixels(disk + StrFormat("img%04d.png", static_cast<int>(i)), src, m->mWidth, m->mHeight, false);
      std::vector<uint32_t> thumb(64 * 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          // Takes the source pixel under the middle of each thumbnail pixel. At a width of 128, x
          // = 0 reads column 1 and x = 63 reads column 127; the result stays below the width, and
          // a width of 1 gives column 0.
          int sx = static_cast<int>((x + 0.5) * m->mWidth / 64), sy = static_cast<int>((y + 0.5) * m->mHeight / 64);
          thumb[static_cast<size_t>(y * 64 + x)] = src[static_cast<size_t>(sy) * m->mWidth + sx];
        }
      SavePixels(disk + StrFormat("thumb%04d.jpg", static_cast<int>(i)), thumb.data(), 64, 64, true);
    }
  }
  std::string totals = "<TR><TD>Totals</TD><TD>" + Bytes(sum.Total()) + "</TD><TD>" + Bytes(sum.bits) + "</TD><TD>" +
                       Bytes(sum.palette) + "</TD><TD>" + Bytes(sum.surface) + "</TD><TD>" + Bytes(sum.texture) +
                       "</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>" +
                       Bytes(sum.nativeAlpha) + "</TD><TD>" + Bytes(sum.rlAlpha) + "</TD><TD>" +
                       Bytes(sum.rlAdditive) + "</TD><TD>&nbsp;</TD></TR>";
  std::fputs(totals.c_str(), page);
  std::fputs("</TABLE></CENTER></BODY></HTML>", page);
  std::fclose(page);
}

} // namespace Lumo
