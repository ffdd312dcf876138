#pragma once
// A frame drawn again as it was costs almost nothing. While the widgets draw a
// frame on the screen image, its drawing operations are kept instead of run; the
// list is compared with the last frame's, and only the operations that touch the
// area where the two lists differ are run, cut to that area. Outside it the screen
// already holds what the operations would draw, so every pixel ends as running the
// whole list would leave it.
//
// What the comparison cannot see ends the keeping for the frame: an image drawn
// earlier in the frame that changes or goes away, or anything else touching the
// screen while the frame is drawn (the kept operations run at once, the rest of the
// frame is drawn directly, and the next frame is run whole). Anything that draws on
// the screen between frames makes the next frame run whole too.

#include <cstdint>
#include <thread>
#include <vector>

#include "core/Color.h"
#include "core/Rect.h"

namespace Lumo {

class DDImage;
class Image;
class Matrix3;
struct Span;
struct TriVertex;

class FrameRecorder {
public:
  enum class Kind : int32_t {
    FillRect,
    ClearRect,
    DrawLine,
    DrawLineAA,
    FillSpansCoverage,
    Blit,
    BlitMirrored,
    BlitF,
    BlitRotated,
    BlitStretched,
    BlitStretchedMirrored,
    BlitMatrix,
    BlitTriangles,
  };

  // One kept operation. The fixed part has no padding, so two are compared bytewise.
  struct Args {
    Image* image;   // the source, only compared once the frame is over
    uint64_t stamp; // the source's content stamp when the operation was kept
    double line[4];
    double angle;
    Kind kind;
    int32_t drawMode;
    int32_t color[4];
    Rect a;    // fill rectangle, blit source rectangle, stretch destination
    Rect b;    // stretch and matrix source rectangle
    Rect clip; // the operation's own clip
    int32_t x, y;
    float fx, fy, cx, cy, tx, ty;
    float matrix[9];
    int32_t count;
    int32_t cover[4]; // coverage left, top, pitch, height
    int32_t flag;     // fast stretch, blend
    int32_t unused;
  };
  struct Op {
    Args args;
    std::vector<unsigned char> data; // spans, coverage bytes, triangles
    Rect bounds;                     // the screen pixels it may touch
    bool clippable = false;          // its pixels inside a rectangle do not depend on the rest
  };

  // What the last frame changed, for the present.
  struct Result {
    bool changed = true;   // some pixel may differ from the frame before
    Rect bounds;           // around every pixel that may differ
    int opsRun = 0;        // operations run (whole or cut)
    int opsKept = 0;       // operations the frame drew
    bool whole = true;     // the frame ran whole
  };

  FrameRecorder();
  ~FrameRecorder();
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  // Starts keeping the operations drawn on screen. False when the frame is drawn
  // directly (no screen, or the renderer draws it).
  bool Begin(DDImage* screen);
  // Runs what must be run and keeps the list for the next frame.
  Result End();
  // Forgets the last frame, so the next one runs whole.
  void Reset();

  bool IsKeeping() const { return mState == State::Keeping; }
  // The screen's operations call these while keeping; each returns true when it kept
  // the operation (the caller draws nothing).
  bool KeepFillRect(const Rect& rect, const Color& color, int drawMode, bool clear);
  bool KeepLine(bool antiAlias, double x1, double y1, double x2, double y2, const Color& color,
                int drawMode);
  bool KeepFillSpansCoverage(const Span* spans, int numSpans, const Color& color, int drawMode,
                             const unsigned char* coverage, int coverLeft, int coverTop,
                             int coverPitch, int coverHeight);
  bool KeepBlit(bool mirrored, Image* image, int x, int y, const Rect& srcRect, const Color& color,
                int drawMode);
  bool KeepBlitRotated(bool plain, Image* image, float x, float y, const Rect& srcRect,
                       const Rect& clipRect, const Color& color, int drawMode, double angle,
                       float centerX, float centerY);
  bool KeepBlitStretched(bool mirrored, Image* image, const Rect& destRect, const Rect& srcRect,
                         const Rect& clipRect, const Color& color, int drawMode, bool fastStretch);
  bool KeepBlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clipRect,
                      const Color& color, int drawMode, const Rect& srcRect, bool blend);
  bool KeepBlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                         const Rect& clipRect, const Color& color, int drawMode, float tx, float ty,
                         bool blend);

  // An image is about to change or go away: when the frame being kept drew it (or
  // it is the screen), the kept operations run now and the frame goes on directly.
  static void ImageChanging(Image* image);

  // Off: every frame runs whole, as without the recorder (LUMO_DRAW_RECORD=0).
  bool mEnabled = true;
  // Each frame kept is also run whole over the screen as it was, and the two results
  // compared; differences are written to stderr and counted (LUMO_DRAW_VERIFY=1).
  bool mVerify = false;
  int mVerifyFailures = 0;
  int mVerifyChecks = 0;
  Result mLast;

private:
  enum class State { Idle, Keeping, Direct, Running };

  struct ScreenPixels;

  void Add(Op&& op);
  void Run(const Op& op);
  void RunCut(const Op& op, const Rect& cut);
  // Every kept operation, whole.
  void RunAll();
  void Abandon();
  // Where this frame's list may draw other pixels than the last one's.
  std::vector<Rect> ChangedArea() const;
  void CheckAgainstWhole(const ScreenPixels& before, const std::vector<Rect>& region);
  static bool ReadScreen(DDImage* screen, ScreenPixels& out);
  static void WriteScreen(DDImage* screen, const ScreenPixels& in);
  Rect ScreenRect() const;

  State mState = State::Idle;
  DDImage* mScreen = nullptr;
  int mScreenWidth = 0, mScreenHeight = 0;
  uint64_t mScreenStamp = 0;
  bool mHavePrevious = false;
  std::vector<Op> mOps, mPrevious;
  uint32_t mSerial = 0;
  std::thread::id mThread;
  std::vector<unsigned char> mVerifyKept; // the screen at the end of the last frame
};

} // namespace Lumo
