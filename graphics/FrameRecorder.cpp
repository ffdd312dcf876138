/*
 * Keeps the drawing calls of a frame in a list and, at its end, draws only where that list differs
 * from the last frame's. Begin attaches the recorder to the screen, the Keep methods add
 * operations with their pixel bounds, and End compares the lists, runs what touches the changed
 * area and saves the list for next time. If a kept image is about to change, ImageChanging makes
 * the recorder draw everything kept so far and leaves the rest of the frame to direct drawing. One
 * recorder at a time can be active, through a global pointer and a serial number marked on images.
 */
#include "graphics/FrameRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Matrix3.h"
#include "graphics/DDImage.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "rasteriser/TriVertex.h"

namespace Lumo {

// Operations are compared byte by byte, so padding would take part in the comparison. A field
// added to Args must also be added to this sum.
static_assert(sizeof(FrameRecorder::Args) ==
                  2 * sizeof(void*) + 5 * sizeof(double) + 2 * 4 + 4 * 4 + 3 * sizeof(Rect) + 2 * 4 +
                      6 * 4 + 9 * 4 + 4 + 4 * 4 + 2 * 4,
              "no padding in the compared part");

namespace {

// The recorder keeping a frame now, and the mark it gave the images it kept. Other
// threads read them when they change an image (and then leave the frame alone).
std::atomic<FrameRecorder*> gActive{nullptr};
std::atomic<uint32_t> gActiveSerial{0};
// Only Begin changes this counter, which gives each recorded frame its own mark.
uint32_t gSerials = 0;

// Unset or empty means the fallback, and "0" means off. Any other text turns the switch on, even
// "false".
bool EnvSet(const char* name, bool fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v)
    return fallback;
  return std::strcmp(v, "0") != 0;
}

bool Empty(const Rect& r) { return r.mWidth <= 0 || r.mHeight <= 0; }

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap: columns 0
// to 9 and 10 to 19 stay apart.
bool Overlap(const Rect& a, const Rect& b) {
  return a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight &&
         b.mY < a.mY + a.mHeight;
}

// An empty rectangle adds nothing, which lets callers build a union starting from an empty one.
Rect Around(const Rect& a, const Rect& b) {
  if (Empty(a))
    return b;
  if (Empty(b))
    return a;
  const int x = std::min(a.mX, b.mX), y = std::min(a.mY, b.mY);
  const int r = std::max(a.mX + a.mWidth, b.mX + b.mWidth);
  const int bottom = std::max(a.mY + a.mHeight, b.mY + b.mHeight);
  return Rect(x, y, r - x, bottom - y);
}

// The whole pixels around a box of real coordinates, with a margin for rounding.
Rect BoxOf(double left, double top, double right, double bottom, int margin) {
  // Without usable coordinates the operation may touch any pixel, so it gets a box larger than any
  // real screen, which is later trimmed to the screen.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
    return Rect(-1000000, -1000000, 2000000, 2000000);
  // The limits keep the casts to int below within range.
  const double limit = 1e6;
  left = std::clamp(left, -limit, limit);
  right = std::clamp(right, -limit, limit);
  top = std::clamp(top, -limit, limit);
  bottom = std::clamp(bottom, -limit, limit);
  // With left 3.2, right 7.5 and margin 2, the box runs from 1 to 10, a width of 9.
  const int x0 = static_cast<int>(std::floor(left)) - margin;
  const int y0 = static_cast<int>(std::floor(top)) - margin;
  const int x1 = static_cast<int>(std::ceil(right)) + margin;
  const int y1 = static_cast<int>(std::ceil(bottom)) + margin;
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

FrameRecorder::Op NewOp(FrameRecorder::Kind kind, Image* image, const Color& color, int drawMode) {
  FrameRecorder::Op op;
  // Every byte is cleared, so the fields that a kind of operation does not use are equal in both
  // lists.
  std::memset(static_cast<void*>(&op.args), 0, sizeof op.args);
  op.args.kind = kind;
  op.args.drawMode = drawMode;
  op.args.color[0] = color.mRed;
  op.args.color[1] = color.mGreen;
  op.args.color[2] = color.mBlue;
  op.args.color[3] = color.mAlpha;
  op.args.image = image;
  if (image) {
    image->mDrawn = true;
    // A volatile image changes without telling: never the same as before.
    auto* memory = dynamic_cast<MemoryImage*>(image);
    // The stamp is taken when the operation is kept. Drawing the same image object after its stamp
    // has moved on therefore counts as a different operation.
    op.args.stamp = memory && memory->mIsVolatile ? Image::NextStamp() : image->mStamp;
  }
  return op;
}

Color ColorOf(const FrameRecorder::Args& a) { return Color(a.color[0], a.color[1], a.color[2], a.color[3]); }

// Bounds are left out because they follow from the arguments, the data and the screen size. Equal
// numbers with different bits, such as 0.0 and -0.0, count as different, which only costs a
// repaint.
bool Same(const FrameRecorder::Op& a, const FrameRecorder::Op& b) {
  return std::memcmp(&a.args, &b.args, sizeof a.args) == 0 && a.data == b.data;
}

// Rectangles that overlap become the one around them, until none overlap.
void Normalise(std::vector<Rect>& rects) {
  // Empty rectangles go first, because Overlap can be true for one that lies inside another
  // rectangle.
  rects.erase(std::remove_if(rects.begin(), rects.end(), Empty), rects.end());
  // The result must be free of overlaps: End runs a cut operation once per rectangle, and a shared
  // pixel would be blended twice. A merged rectangle may now reach others already passed, so the
  // search starts again. Each merge removes one rectangle, so this ends.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (Overlap(rects[i], rects[j])) {
          rects[i] = Around(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<long>(j));
          merged = true;
          break;
        }
  }
}

bool Touches(const std::vector<Rect>& rects, const Rect& r) {
  for (const Rect& a : rects)
    if (Overlap(a, r))
      return true;
  return false;
}

} // namespace

// A copy of the screen with its rows packed together, without the gap a surface may leave between
// them.
struct FrameRecorder::ScreenPixels {
  std::vector<unsigned char> bytes;
  int rowBytes = 0, rows = 0;
};

bool FrameRecorder::ReadScreen(DDImage* screen, ScreenPixels& out) {
  if (!screen->LockSurface())
    return false;
  const DDSURFACEDESC& d = screen->mLockedSurfaceDesc;
  const int bpp = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount);
  out.rowBytes = static_cast<int>(d.dwWidth) * (bpp / 8);
  out.rows = static_cast<int>(d.dwHeight);
  out.bytes.resize(static_cast<size_t>(out.rowBytes) * static_cast<size_t>(out.rows));
  // Rows are copied one at a time, because the surface's pitch may be larger than the bytes a row
  // really uses.
  for (int y = 0; y < out.rows; ++y)
    std::memcpy(out.bytes.data() + static_cast<size_t>(y) * out.rowBytes,
                static_cast<const unsigned char*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch,
                static_cast<size_t>(out.rowBytes));
  screen->UnlockSurface();
  return true;
}

// The copy must come from a screen of the same size and pixel format, since its row length and
// count are used as they are.
void FrameRecorder::WriteScreen(DDImage* screen, const ScreenPixels& in) {
  if (!screen->LockSurface())
    return;
  const DDSURFACEDESC& d = screen->mLockedSurfaceDesc;
  for (int y = 0; y < in.rows; ++y)
    std::memcpy(static_cast<unsigned char*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch,
                in.bytes.data() + static_cast<size_t>(y) * in.rowBytes, static_cast<size_t>(in.rowBytes));
  screen->UnlockSurface();
}

// Recording is on unless LUMO_DRAW_RECORD is 0. The costly check of each partial frame is off
// unless LUMO_DRAW_VERIFY turns it on.
FrameRecorder::FrameRecorder()
    : mEnabled(EnvSet("LUMO_DRAW_RECORD", true)), mVerify(EnvSet("LUMO_DRAW_VERIFY", false)) {}

FrameRecorder::~FrameRecorder() {
  if (mVerify)
    std::fprintf(stderr, "frame recorder: %d frames checked, %d differed\n", mVerifyChecks, mVerifyFailures);
  // Between passes the screen may be gone already; it only knows of the recorder
  // during one.
  if (mState != State::Idle) {
    mScreen->mRecorder = nullptr;
    mScreen->mRecordMark = 0;
  }
  // ImageChanging follows this pointer, so it must not be left pointing to a deleted recorder.
  if (gActive.load() == this) {
    gActive = nullptr;
    gActiveSerial = 0;
  }
}

Rect FrameRecorder::ScreenRect() const { return Rect(0, 0, mScreenWidth, mScreenHeight); }

// Makes the next End draw everything, as after the first frame.
void FrameRecorder::Reset() { mHavePrevious = false; }

// True means that the frame is being kept and must be finished with End; false means that nothing
// was attached to the screen.
bool FrameRecorder::Begin(DDImage* screen) {
  mLast = Result{};
  // A refused frame is not recorded, so the older list no longer describes the screen and must not
  // be compared with later. The test of gActive also refuses a second recorder while one is
  // keeping.
  if (!mEnabled || !screen || screen->IsDrawTarget3D() || screen->mNoLock || gActive) {
    mHavePrevious = false;
    return false;
  }
  // Another screen, another size, or pixels changed by something else since the
  // last frame: what it holds is not the last frame's drawing.
  if (screen != mScreen || screen->mWidth != mScreenWidth || screen->mHeight != mScreenHeight ||
      screen->mStamp != mScreenStamp)
    mHavePrevious = false;
  // In checking mode the pixels saved by the last End must still be there; otherwise something
  // drew on the screen without changing its stamp.
  if (mVerify && mHavePrevious && !mVerifyKept.empty()) {
    ScreenPixels now;
    if (ReadScreen(screen, now) && now.bytes != mVerifyKept) {
      ++mVerifyFailures;
      std::fprintf(stderr, "frame recorder: the screen changed between frames without its stamp\n");
    }
  }
  mScreen = screen;
  mScreenWidth = screen->mWidth;
  mScreenHeight = screen->mHeight;
  mOps.clear();
  // 0 is skipped when the counter wraps, because it is the mark of something not being watched.
  if (++gSerials == 0)
    ++gSerials;
  mSerial = gSerials;
  gActive = this;
  gActiveSerial = mSerial;
  mThread = std::this_thread::get_id();
  // The screen carries the mark too, so a change announced for the screen itself ends the keeping
  // just as one to a kept image does.
  screen->mRecordMark = mSerial;
  screen->mRecorder = this;
  mState = State::Keeping;
  return true;
}

// Has to be called before the pixels change, because the kept operations are then drawn with the
// image as it was when they were asked for.
void FrameRecorder::ImageChanging(Image* image) {
  FrameRecorder* r = gActive.load(std::memory_order_relaxed);
  // Only the recording thread may go on, since the recorder's lists have no lock. The state test
  // covers the time after Abandon, when the serial is 0 and equals a cleared mark.
  if (!r || !image || std::this_thread::get_id() != r->mThread ||
      image->mRecordMark != gActiveSerial.load(std::memory_order_relaxed) || r->mState != State::Keeping)
    return;
  r->Abandon();
}

void FrameRecorder::Abandon() {
  // Stop watching first: running the kept operations touches the screen.
  gActiveSerial = 0;
  // The kept operations run in their order, which brings the screen up to date. The list is then
  // dropped, and from here on the state tells that this frame is no longer being kept.
  mState = State::Running;
  RunAll();
  mOps.clear();
  mHavePrevious = false;
  mState = State::Direct;
}

void FrameRecorder::RunAll() {
  // One lock around the whole list saves locking for each operation. If it fails, the operations
  // still run, and there is nothing to unlock here.
  const bool locked = mScreen->LockSurface();
  for (const Op& op : mOps)
    Run(op);
  if (locked)
    mScreen->UnlockSurface();
}

void FrameRecorder::Add(Op&& op) {
  // The mark is what lets ImageChanging recognise an image that the list depends on.
  if (op.args.image)
    op.args.image->mRecordMark = mSerial;
  // Trimming to the screen keeps the area sums in End meaningful. An operation wholly outside is
  // kept all the same, so that the lists line up.
  op.bounds = op.bounds.Intersection(ScreenRect());
  mOps.push_back(std::move(op));
}

std::vector<Rect> FrameRecorder::ChangedArea() const {
  // The operations the two lists share at their starts and ends touch the same pixels
  // in the same order; in between, pairs that differ (or, when the two middles differ
  // in length, all of them) mark where the frame may change.
  std::vector<Rect> region;
  const size_t n = mOps.size(), m = mPrevious.size();
  size_t head = 0;
  while (head < n && head < m && Same(mOps[head], mPrevious[head]))
    ++head;
  // The tail may only use what the head left over, so no operation is counted at both ends.
  size_t tail = 0;
  while (tail < n - head && tail < m - head && Same(mOps[n - 1 - tail], mPrevious[m - 1 - tail]))
    ++tail;
  // From A B C D to A X C D, the head is 1 and the tail 2, so only X and B count. From A B C to A
  // X Y C, the middles have two and one operations, so X, Y and B all count.
  if (n - head - tail == m - head - tail) {
    for (size_t i = head; i < n - tail; ++i)
      if (!Same(mOps[i], mPrevious[i])) {
        // Both places are needed: the new one to draw the operation, the old one to repaint what
        // it covered before.
        region.push_back(mOps[i].bounds);
        region.push_back(mPrevious[i].bounds);
      }
  } else {
    for (size_t i = head; i < n - tail; ++i)
      region.push_back(mOps[i].bounds);
    for (size_t i = head; i < m - tail; ++i)
      region.push_back(mPrevious[i].bounds);
  }
  // Many small areas cost more to keep apart than to run as the one around them.
  if (region.size() > 48) {
    Rect around;
    for (const Rect& r : region)
      around = Around(around, r);
    region.assign(1, around);
  }
  Normalise(region);
  // An operation that cannot be cut runs whole, so all it touches joins the area.
  for (bool grew = true; grew && !region.empty();) {
    // Growing the area can make it reach operations already passed, so the pass is repeated until
    // one changes nothing. All bounds lie within the screen, which limits the growth.
    grew = false;
    for (const Op& op : mOps) {
      if (op.clippable || !Touches(region, op.bounds))
        continue;
      const std::vector<Rect> before = region;
      region.push_back(op.bounds);
      Normalise(region);
      grew = grew || region != before;
    }
  }
  return region;
}

FrameRecorder::Result FrameRecorder::End() {
  Result result;
  if (mState == State::Idle)
    return mLast = result;
  // Watching ends before anything runs, so the drawing below cannot set off ImageChanging.
  if (gActive.load() == this) {
    gActive = nullptr;
    gActiveSerial = 0;
  }
  if (mState == State::Direct) {
    // Drawn directly from some point on: all of it may have changed.
    result.bounds = ScreenRect();
    mHavePrevious = false;
    // The list held only part of what was drawn, so the next frame has nothing to be compared with
    // and will be drawn whole.
    mPrevious.clear();
  } else {
    mState = State::Running;
    result.opsKept = static_cast<int>(mOps.size());
    std::vector<Rect> region;
    bool whole = !mHavePrevious;
    if (!whole) {
      region = ChangedArea();
      long area = 0;
      for (const Rect& r : region)
        area += static_cast<long>(r.mWidth) * r.mHeight;
      // From three quarters of the screen on, cutting is not worth it and everything is drawn: at
      // 800 by 600, from 360000 of the 480000 pixels. The rectangles do not overlap, so their
      // areas can simply be added.
      whole = area * 4 >= static_cast<long>(mScreenWidth) * mScreenHeight * 3;
    }
    if (whole) {
      RunAll();
      result.opsRun = result.opsKept;
      result.bounds = ScreenRect();
    } else {
      ScreenPixels before;
      const bool verify = mVerify && !region.empty() && ReadScreen(mScreen, before);
      const bool locked = mScreen->LockSurface();
      // Unchanged operations run as well where they touch the area, in their kept order, because
      // they make up what lies under and over the changed ones.
      for (const Op& op : mOps) {
        if (!Touches(region, op.bounds))
          continue;
        ++result.opsRun;
        // ChangedArea has already taken the full bounds of such an operation into the area, so
        // running it whole stays inside what is being repainted.
        if (!op.clippable) {
          Run(op);
          continue;
        }
        for (const Rect& r : region) {
          const Rect cut = r.Intersection(op.bounds);
          if (!Empty(cut))
            RunCut(op, cut);
        }
      }
      if (locked)
        mScreen->UnlockSurface();
      for (const Rect& r : region)
        result.bounds = Around(result.bounds, r);
      result.whole = false;
      // With an empty area the frame equals the last one: no operation has run and the screen is
      // left as it was.
      result.changed = !region.empty();
      if (verify)
        CheckAgainstWhole(before, region);
    }
    // From now on the image pointers in this list are only compared, never followed, so an image
    // may be deleted between frames.
    mPrevious = std::move(mOps);
    mOps.clear();
    mHavePrevious = true;
  }
  if (mVerify) {
    ScreenPixels kept;
    ReadScreen(mScreen, kept);
    mVerifyKept = std::move(kept.bytes);
  }
  // Read after all drawing, the check included, so the recorder's own work does not look like a
  // foreign change in the next Begin.
  mScreenStamp = mScreen->mStamp;
  mScreen->mRecordMark = 0;
  mScreen->mRecorder = nullptr;
  mState = State::Idle;
  return mLast = result;
}

void FrameRecorder::CheckAgainstWhole(const ScreenPixels& before, const std::vector<Rect>& region) {
  // The cut frame against the whole list run over the same starting pixels; the
  // whole one stays on the screen.
  ScreenPixels cut, full;
  ReadScreen(mScreen, cut);
  // The starting pixels are put back first, because blending over the already drawn frame would
  // give other results.
  WriteScreen(mScreen, before);
  RunAll();
  ReadScreen(mScreen, full);
  ++mVerifyChecks;
  if (full.bytes == cut.bytes)
    return;
  ++mVerifyFailures;
  // Bytes per pixel from the row length: 3200 bytes for 800 pixels give 4. The lower limits avoid
  // a division by zero and a step of 0.
  const int bytesPer = std::max(1, cut.rowBytes / std::max(1, mScreenWidth));
  // The box starts inside out, so the first differing pixel sets all four sides. The right and
  // bottom sides are inclusive.
  int x0 = mScreenWidth, y0 = mScreenHeight, x1 = -1, y1 = -1;
  long count = 0;
  for (int y = 0; y < full.rows; ++y)
    for (int x = 0; x < mScreenWidth; ++x) {
      const size_t at = static_cast<size_t>(y) * full.rowBytes + static_cast<size_t>(x) * bytesPer;
      if (std::memcmp(full.bytes.data() + at, cut.bytes.data() + at, static_cast<size_t>(bytesPer)) != 0) {
        ++count;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  std::fprintf(stderr, "frame recorder: %ld pixels differ from the whole frame in (%d, %d)-(%d, %d); area", count, x0,
               y0, x1, y1);
  for (const Rect& r : region)
    std::fprintf(stderr, " (%d, %d, %d, %d)", r.mX, r.mY, r.mWidth, r.mHeight);
  std::fprintf(stderr, "\n");
}

// ---- Keeping ----

bool FrameRecorder::KeepFillRect(const Rect& rect, const Color& color, int drawMode, bool clear) {
  Op op = NewOp(clear ? Kind::ClearRect : Kind::FillRect, nullptr, color, drawMode);
  op.args.a = rect;
  op.bounds = rect;
  // A fill gives the same pixels when drawn in parts, so RunCut may limit it to the changed area.
  op.clippable = true;
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepLine(bool antiAlias, double x1, double y1, double x2, double y2, const Color& color,
                             int drawMode) {
  Op op = NewOp(antiAlias ? Kind::DrawLineAA : Kind::DrawLine, nullptr, color, drawMode);
  op.args.line[0] = x1;
  op.args.line[1] = y1;
  op.args.line[2] = x2;
  op.args.line[3] = y2;
  // The end points may come in either order. The margin of 2 leaves room for rounding and smoothed
  // edges. Lines are not marked clippable, as RunCut has no way to shorten them.
  op.bounds = BoxOf(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), 2);
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepFillSpansCoverage(const Span* spans, int numSpans, const Color& color, int drawMode,
                                          const unsigned char* coverage, int coverLeft, int coverTop,
                                          int coverPitch, int coverHeight) {
  // Bad counts or a missing array keep nothing and give false; no spans at all is valid.
  if (numSpans < 0 || (numSpans > 0 && !spans) || coverPitch < 0 || coverHeight < 0)
    return false;
  Op op = NewOp(Kind::FillSpansCoverage, nullptr, color, drawMode);
  op.args.count = numSpans;
  op.args.cover[0] = coverLeft;
  op.args.cover[1] = coverTop;
  op.args.cover[2] = coverPitch;
  op.args.cover[3] = coverHeight;
  // Tells a missing coverage mask from one of size 0, since both add no bytes to the data.
  op.args.flag = coverage != nullptr;
  const size_t spanBytes = sizeof(Span) * static_cast<size_t>(numSpans);
  const size_t coverBytes = coverage ? static_cast<size_t>(coverPitch) * static_cast<size_t>(coverHeight) : 0;
  // Spans and coverage are copied, because the caller's arrays may be gone by the time End runs.
  // The spans come first, so Run finds the coverage right after count spans.
  op.data.resize(spanBytes + coverBytes);
  if (spanBytes)
    std::memcpy(op.data.data(), spans, spanBytes);
  if (coverBytes)
    std::memcpy(op.data.data() + spanBytes, coverage, coverBytes);
  Rect bounds;
  for (int i = 0; i < numSpans; ++i)
    bounds = Around(bounds, Rect(spans[i].mX, spans[i].mY, spans[i].mWidth, 1));
  op.bounds = bounds;
  op.clippable = true;
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepBlit(bool mirrored, Image* image, int x, int y, const Rect& srcRect, const Color& color,
                             int drawMode) {
  Op op = NewOp(mirrored ? Kind::BlitMirrored : Kind::Blit, image, color, drawMode);
  op.args.x = x;
  op.args.y = y;
  op.args.a = srcRect;
  // A plain blit does not scale, so the source's size is also the size on the screen.
  op.bounds = Rect(x, y, srcRect.mWidth, srcRect.mHeight);
  op.clippable = true;
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepBlitRotated(bool plain, Image* image, float x, float y, const Rect& srcRect,
                                    const Rect& clipRect, const Color& color, int drawMode, double angle,
                                    float centerX, float centerY) {
  Op op = NewOp(plain ? Kind::BlitF : Kind::BlitRotated, image, color, drawMode);
  op.args.fx = x;
  op.args.fy = y;
  op.args.a = srcRect;
  op.args.clip = clipRect;
  op.args.angle = angle;
  op.args.cx = centerX;
  op.args.cy = centerY;
  // Every corner lies within the distance of the farthest one from the centre.
  const double w = srcRect.mWidth, h = srcRect.mHeight;
  // For a width of 100 and a centre at 30, the farther side is 70 away. With 20 vertically, the
  // radius is about 72.8, and the box holds the image at any angle.
  const double dx = std::max(std::fabs(double(centerX)), std::fabs(w - centerX));
  const double dy = std::max(std::fabs(double(centerY)), std::fabs(h - centerY));
  const double px = double(x) + centerX, py = double(y) + centerY;
  Rect box;
  if (plain || angle == 0.0) {
    box = BoxOf(x, y, x + w, y + h, 2);
  } else {
    const double radius = std::sqrt(dx * dx + dy * dy);
    box = BoxOf(px - radius, py - radius, px + radius, py + radius, 2);
  }
  op.bounds = box.Intersection(clipRect);
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepBlitStretched(bool mirrored, Image* image, const Rect& destRect, const Rect& srcRect,
                                      const Rect& clipRect, const Color& color, int drawMode, bool fastStretch) {
  Op op = NewOp(mirrored ? Kind::BlitStretchedMirrored : Kind::BlitStretched, image, color, drawMode);
  op.args.a = destRect;
  op.args.b = srcRect;
  op.args.clip = clipRect;
  op.args.flag = fastStretch;
  // The right and bottom edges are added as doubles, so large rectangles cannot overflow an int.
  op.bounds = BoxOf(destRect.mX, destRect.mY, double(destRect.mX) + destRect.mWidth,
                    double(destRect.mY) + destRect.mHeight, 1)
                  .Intersection(clipRect);
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepBlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clipRect,
                                   const Color& color, int drawMode, const Rect& srcRect, bool blend) {
  Op op = NewOp(Kind::BlitMatrix, image, color, drawMode);
  op.args.fx = x;
  op.args.fy = y;
  // The nine values are stored row by row; Run must put them back in the same order.
  const float m[9] = {matrix.m00, matrix.m01, matrix.m02, matrix.m10, matrix.m11,
                      matrix.m12, matrix.m20, matrix.m21, matrix.m22};
  std::memcpy(op.args.matrix, m, sizeof m);
  op.args.clip = clipRect;
  op.args.b = srcRect;
  op.args.flag = blend;
  // The source rectangle is drawn centred on the origin, through the matrix, then moved.
  const float w = static_cast<float>(srcRect.mWidth), h = static_cast<float>(srcRect.mHeight);
  const float px[4] = {-w / 2, w / 2, -w / 2, w / 2};
  const float py[4] = {-h / 2, -h / 2, h / 2, h / 2};
  // The extremes start inside out, so the first corner replaces all four. A source of 64 by 32 has
  // its corners at 32 left and right and 16 above and below the origin before the matrix is
  // applied.
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (int i = 0; i < 4; ++i) {
    float X, Y;
    matrix.TransformPoint(px[i], py[i], X, Y);
    left = std::min(left, double(X) + x);
    right = std::max(right, double(X) + x);
    top = std::min(top, double(Y) + y);
    bottom = std::max(bottom, double(Y) + y);
  }
  op.bounds = BoxOf(left, top, right, bottom, 2).Intersection(clipRect);
  Add(std::move(op));
  return true;
}

bool FrameRecorder::KeepBlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                                      const Rect& clipRect, const Color& color, int drawMode, float tx, float ty,
                                      bool blend) {
  if (numTriangles < 0 || (numTriangles > 0 && !triangles))
    return false;
  Op op = NewOp(Kind::BlitTriangles, image, color, drawMode);
  op.args.count = numTriangles;
  op.args.clip = clipRect;
  op.args.tx = tx;
  op.args.ty = ty;
  op.args.flag = blend;
  const size_t bytes = sizeof(TriVertex) * 3 * static_cast<size_t>(numTriangles);
  // The vertices are copied, as the caller may reuse its array before End. They also take part in
  // the comparison, so moving one vertex is enough to repaint the triangles.
  op.data.resize(bytes);
  if (bytes)
    std::memcpy(op.data.data(), triangles, bytes);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (int t = 0; t < numTriangles; ++t)
    for (int i = 0; i < 3; ++i) {
      left = std::min(left, double(triangles[t][i].x) + tx);
      right = std::max(right, double(triangles[t][i].x) + tx);
      top = std::min(top, double(triangles[t][i].y) + ty);
      bottom = std::max(bottom, double(triangles[t][i].y) + ty);
    }
  // Without triangles the extremes were never set, so the bounds are given as empty. The operation
  // is kept anyway.
  op.bounds = numTriangles > 0 ? BoxOf(left, top, right, bottom, 2).Intersection(clipRect) : Rect();
  Add(std::move(op));
  return true;
}

// ---- Running ----

void FrameRecorder::Run(const Op& op) {
  // Repeats the call on the screen with the stored arguments. Both Abandon and End set the state
  // to Running first, so ImageChanging ignores whatever this drawing changes.
  const Args& a = op.args;
  const Color color = ColorOf(a);
  DDImage* s = mScreen;
  switch (a.kind) {
  case Kind::FillRect:
    s->FillRect(a.a, color, a.drawMode);
    break;
  case Kind::ClearRect:
    s->ClearRect(a.a);
    break;
  case Kind::DrawLine:
    s->DrawLine(a.line[0], a.line[1], a.line[2], a.line[3], color, a.drawMode);
    break;
  case Kind::DrawLineAA:
    s->DrawLineAA(a.line[0], a.line[1], a.line[2], a.line[3], color, a.drawMode);
    break;
  case Kind::FillSpansCoverage: {
    const auto* spans = reinterpret_cast<const Span*>(op.data.data());
    const unsigned char* coverage = a.flag ? op.data.data() + sizeof(Span) * static_cast<size_t>(a.count) : nullptr;
    // With no spans the data may be empty and its address meaningless, so a null pointer is
    // passed.
    s->FillSpansCoverage(a.count ? spans : nullptr, a.count, color, a.drawMode, coverage, a.cover[0], a.cover[1],
                         a.cover[2], a.cover[3]);
    break;
  }
  case Kind::Blit:
    s->Blit(a.image, a.x, a.y, a.a, color, a.drawMode);
    break;
  case Kind::BlitMirrored:
    s->BlitMirrored(a.image, a.x, a.y, a.a, color, a.drawMode);
    break;
  case Kind::BlitF:
    s->BlitF(a.image, a.fx, a.fy, a.a, a.clip, color, a.drawMode);
    break;
  case Kind::BlitRotated:
    s->BlitRotated(a.image, a.fx, a.fy, a.a, a.clip, color, a.drawMode, a.angle, a.cx, a.cy);
    break;
  case Kind::BlitStretched:
    s->BlitStretched(a.image, a.a, a.b, a.clip, color, a.drawMode, a.flag != 0);
    break;
  case Kind::BlitStretchedMirrored:
    s->BlitStretchedMirrored(a.image, a.a, a.b, a.clip, color, a.drawMode, a.flag != 0);
    break;
  case Kind::BlitMatrix: {
    Matrix3 m;
    m.m00 = a.matrix[0];
    m.m01 = a.matrix[1];
    m.m02 = a.matrix[2];
    m.m10 = a.matrix[3];
    m.m11 = a.matrix[4];
    m.m12 = a.matrix[5];
    m.m20 = a.matrix[6];
    m.m21 = a.matrix[7];
    m.m22 = a.matrix[8];
    s->BlitMatrix(a.image, a.fx, a.fy, m, a.clip, color, a.drawMode, a.b, a.flag != 0);
    break;
  }
  case Kind::BlitTriangles:
    s->BlitTriangles(a.image, reinterpret_cast<const TriVertex(*)[3]>(op.data.data()), a.count, a.clip, color,
                     a.drawMode, a.tx, a.ty, a.flag != 0);
    break;
  }
}

void FrameRecorder::RunCut(const Op& op, const Rect& cut) {
  // Draws only the part of an operation inside one rectangle of the changed area. Each case must
  // give exactly the pixels of the uncut call there, or seams would show; checking mode compares
  // the two.
  const Args& a = op.args;
  const Color color = ColorOf(a);
  DDImage* s = mScreen;
  switch (a.kind) {
  case Kind::FillRect:
    s->FillRect(a.a.Intersection(cut), color, a.drawMode);
    break;
  case Kind::ClearRect:
    s->ClearRect(a.a.Intersection(cut));
    break;
  case Kind::FillSpansCoverage: {
    std::vector<Span> spans;
    const auto* from = reinterpret_cast<const Span*>(op.data.data());
    for (int i = 0; i < a.count; ++i) {
      // Each span is one row high, so it is cut to the rectangle like any other. The coverage goes
      // along uncut with its own left, top and pitch, so each remaining pixel still finds its
      // value.
      const Rect r = Rect(from[i].mX, from[i].mY, from[i].mWidth, 1).Intersection(cut);
      if (!Empty(r))
        spans.push_back(Span{r.mY, r.mX, r.mWidth});
    }
    if (spans.empty())
      break;
    const unsigned char* coverage = a.flag ? op.data.data() + sizeof(Span) * static_cast<size_t>(a.count) : nullptr;
    s->FillSpansCoverage(spans.data(), static_cast<int>(spans.size()), color, a.drawMode, coverage, a.cover[0],
                         a.cover[1], a.cover[2], a.cover[3]);
    break;
  }
  case Kind::Blit:
  case Kind::BlitMirrored: {
    const Rect dest = Rect(a.x, a.y, a.a.mWidth, a.a.mHeight).Intersection(cut);
    if (Empty(dest))
      break;
    Rect src = a.a;
    // The source moves by as much as the top was cut: an image drawn at y 10 and cut to start at
    // 15 begins five rows further down.
    src.mY += dest.mY - a.y;
    src.mHeight = dest.mHeight;
    if (a.kind == Kind::Blit) {
      src.mX += dest.mX - a.x;
      src.mWidth = dest.mWidth;
      s->Blit(a.image, dest.mX, dest.mY, src, color, a.drawMode);
    } else {
      // Column x + i shows source column left + width - 1 - i.
      src.mX = a.a.mX + a.a.mWidth - (dest.mX - a.x) - dest.mWidth;
      // For example, a source with left 0 and width 10, drawn at 100 and cut to columns 102 to
      // 104, starts at 0 + 10 - 2 - 3 = 5. It uses columns 5 to 7, with 7 appearing at 102.
      src.mWidth = dest.mWidth;
      s->BlitMirrored(a.image, dest.mX, dest.mY, src, color, a.drawMode);
    }
    break;
  }
  // End sends only clippable operations here, so this is a fallback: a kind without a case of its
  // own is drawn whole.
  default:
    Run(op);
    break;
  }
}

} // namespace Lumo
