#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Matrix3.h"
#include "core/Transform.h"
#include "graphics/Image.h"

using namespace Lumo;

namespace {

// Gives x, y, width, height. Four ints of at most 11 characters with their commas fit well inside
// the buffer.
std::string R(const Rect& r) {
  char b[64];
  std::snprintf(b, sizeof b, "%d,%d,%d,%d", r.mX, r.mY, r.mWidth, r.mHeight);
  return b;
}

// Prints alpha first, then red, green and blue: Color(1, 2, 3, 4) becomes 04010203.
std::string C(const Color& c) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", c.ToInt());
  return b;
}

// An image that records each drawing call made on it.
class RecordingImage : public Image {
public:
  // Only the size is set and no pixels exist. Graphics takes its first clip from this size, and
  // source rectangles are checked against it.
  RecordingImage(int w, int h) {
    mWidth = w;
    mHeight = h;
  }
  void FillRect(const Rect& r, const Color& c, int m) override {
    log.push_back("FillRect " + R(r) + " " + C(c) + " m" + std::to_string(m));
  }
  // Colour and mode are left out of the text, so expectations on outlines cannot notice a change
  // in them.
  void DrawRect(const Rect& r, const Color&, int) override { log.push_back("DrawRect " + R(r)); }
  void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override {
    char b[96];
    // %g drops trailing zeros, so whole coordinates appear as plain integers in the expected text.
    std::snprintf(b, sizeof b, "DrawLine %g,%g,%g,%g", x1, y1, x2, y2);
    log.push_back(b);
  }
  void Blit(Image*, int x, int y, const Rect& s, const Color& c, int m) override {
    log.push_back("Blit " + std::to_string(x) + "," + std::to_string(y) + " src " + R(s) + " " + C(c) +
                  " m" + std::to_string(m));
  }
  // Logs the clip as well, because this form hands it to the destination instead of cutting the
  // source first.
  void BlitF(Image*, float x, float y, const Rect& s, const Rect& clip, const Color&, int) override {
    char b[64];
    std::snprintf(b, sizeof b, "BlitF %g,%g", x, y);
    log.push_back(b + std::string(" src ") + R(s) + " clip " + R(clip));
  }
  // The clip, colour and mode are accepted but not logged; position, angle, centre and source are
  // what the tests can check.
  void BlitRotated(Image*, float x, float y, const Rect& s, const Rect&, const Color&, int, double a,
                   float cx, float cy) override {
    char b[96];
    std::snprintf(b, sizeof b, "BlitRotated %g,%g a%g c%g,%g", x, y, a, cx, cy);
    log.push_back(b + std::string(" src ") + R(s));
  }
  void BlitStretched(Image*, const Rect& d, const Rect& s, const Rect& clip, const Color&, int,
                     bool fast) override {
    log.push_back("BlitStretched " + R(d) + " src " + R(s) + " clip " + R(clip) + (fast ? " fast" : ""));
  }
  // The matrix is not logged, so tests see that this form was chosen, and where, but not the
  // matrix values.
  void BlitMatrix(Image*, float x, float y, const Matrix3&, const Rect&, const Color&, int,
                  const Rect& s, bool blend) override {
    char b[64];
    std::snprintf(b, sizeof b, "BlitMatrix %g,%g", x, y);
    log.push_back(b + std::string(" src ") + R(s) + (blend ? " blend" : ""));
  }
  void BlitMirrored(Image*, int x, int y, const Rect& s, const Color&, int) override {
    log.push_back("BlitMirrored " + std::to_string(x) + "," + std::to_string(y) + " src " + R(s));
  }
  void BlitStretchedMirrored(Image*, const Rect& d, const Rect& s, const Rect&, const Color&, int,
                             bool) override {
    log.push_back("BlitStretchedMirrored " + R(d) + " src " + R(s));
  }
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

} // namespace

TEST(Graphics, ShapesTranslateAndClip) {
  struct Case {
    const char* name;
    std::function<void(Graphics&)> draw;
    Log expect;
  } cases[] = {
      {"outline inside the clip", [](Graphics& g) { g.DrawRect(10, 10, 4, 4); }, {"DrawRect 10,10,4,4"}},
      {"outline crossing the clip",
       [](Graphics& g) {
         // An outline of size 4 covers five pixels, 10 to 14, and row 14 lies outside a clip of 14
         // rows. It is therefore split into four clipped fills, the bottom one with height 0. The
         // sides start at y = 11 and are 3 high, so corners are not painted twice.
         g.SetClipRect(0, 0, 100, 14);
         g.DrawRect(10, 10, 4, 4);
       },
       {"FillRect 10,10,5,1 FF000000 m0", "FillRect 10,14,5,0 FF000000 m0", "FillRect 10,11,1,3 FF000000 m0",
        "FillRect 14,11,1,3 FF000000 m0"}},
      {"outline of no height goes through clipped fills",
       [](Graphics& g) { g.DrawRect(2, 2, 3, 0); },
       {"FillRect 2,2,4,1 FF000000 m0", "FillRect 2,2,4,1 FF000000 m0", "FillRect 0,0,0,0 FF000000 m0",
        "FillRect 0,0,0,0 FF000000 m0"}},
      {"half-pixel translation truncates toward zero",
       [](Graphics& g) {
         // -1 + 0.5 = -0.5 truncates to 0, which puts the pixel inside the clip. Rounding down
         // would give -1 and leave nothing to draw.
         g.mTransX = 0.5f;
         g.mTransY = 0.5f;
         g.FillRect(-1, 0, 1, 1);
       },
       {"FillRect 0,0,1,1 FF000000 m0"}},
      {"fill is clipped, with colour and mode",
       [](Graphics& g) {
         // The rectangle moves to 90, -10. Clipping to 100 x 40 leaves 10 columns, and 50 - 10 =
         // 40 rows.
         g.Translate(10, 20);
         g.SetColor(Color(1, 2, 3, 4));
         g.SetDrawMode(1);
         g.FillRect(80, -30, 50, 50);
       },
       {"FillRect 90,0,10,40 04010203 m1"}},
      {"transparent fills and outlines draw nothing",
       [](Graphics& g) {
         // With alpha 0 no call reaches the destination at all, whatever the other channels hold.
         g.SetColor(Color(255, 0, 0, 0));
         g.FillRect(0, 0, 5, 5);
         g.DrawRect(0, 0, 5, 5);
       },
       {}},
      {"line clipped to the last column", [](Graphics& g) {
         // A clip 8 wide ends at column 7, and line ends are inclusive, so the line stops at 7 and
         // not at 8.
         g.SetClipRect(0, 0, 8, 8);
         g.DrawLine(-10, 5, 10, 5);
       },
       {"DrawLine 0,5,7,5"}},
      {"line above the clip", [](Graphics& g) {
         g.SetClipRect(0, 10, 8, 8);
         g.DrawLine(-10, 5, 10, 5);
       },
       {}},
      {"diagonal line clipped at both ends", [](Graphics& g) {
         // Both ends move along the line: it enters at 0,0 and leaves at 9,9, the last pixel of
         // the clip.
         g.SetClipRect(0, 0, 10, 10);
         g.DrawLine(-5, -5, 20, 20);
       },
       {"DrawLine 0,0,9,9"}},
      {"vertical line left of the clip", [](Graphics& g) { g.DrawLine(-1, 0, -1, 50); }, {}},
  };
  for (const Case& c : cases) {
    RecordingImage dest(100, 40);
    Graphics g(&dest);
    c.draw(g);
    EXPECT_EQ(dest.log, c.expect) << c.name;
  }
}

TEST(Graphics, ImagesAreClippedAndSourcesKeptInside) {
  // The cases capture this source by reference. Its size of 10 x 10 is the limit for the source
  // rectangles below.
  RecordingImage src(10, 10);
  struct Case {
    const char* name;
    std::function<void(Graphics&)> draw;
    Log expect;
  } cases[] = {
      {"whole image partly left of the clip", [&](Graphics& g) { g.DrawImage(&src, -3, 2); },
       {"Blit 0,2 src 3,0,7,10 FFFFFFFF m0"}},
      {"source rectangle past the right edge", [&](Graphics& g) { g.DrawImage(&src, 0, 0, Rect(0, 0, 11, 10)); }, {}},
      {"source rectangle partly clipped",
       [&](Graphics& g) {
         // The translation must come first, since SetClipRect applies the current one: the clip
         // becomes 5,5,5,5. Cutting on the right and bottom shrinks the source to 5 x 5 but leaves
         // its corner at 2,2.
         g.Translate(5, 5);
         g.SetClipRect(0, 0, 5, 5);
         g.DrawImage(&src, 0, 0, Rect(2, 2, 8, 8));
       },
       {"Blit 5,5 src 2,2,5,5 FFFFFFFF m0"}},
      {"fully clipped image", [&](Graphics& g) { g.DrawImage(&src, 200, 0); }, {}},
      {"colourised images take the colour",
       [&](Graphics& g) {
         // Without this switch images are drawn with opaque white, FFFFFFFF, whatever colour is
         // set.
         g.SetColorizeImages(true);
         g.SetColor(Color(10, 20, 30, 40));
         g.DrawImage(&src, 0, 0);
       },
       {"Blit 0,0 src 0,0,10,10 280A141E m0"}},
      {"mirrored: the part clipped on the right comes off the left of the source",
       [&](Graphics& g) {
         // The image would cover columns 5 to 14 and loses the last five. In a mirrored drawing
         // those come from the source's left half, so the source starts at 5.
         g.SetClipRect(0, 0, 10, 40);
         g.DrawImageMirrored(&src, 5, 0, Rect(0, 0, 10, 10));
       },
       {"BlitMirrored 5,0 src 5,0,5,10"}},
      {"mirrored: the part clipped on the left comes off the right",
       [&](Graphics& g) { g.DrawImageMirrored(&src, -3, 0, Rect(0, 0, 10, 10)); },
       {"BlitMirrored 0,0 src 0,0,7,10"}},
      {"scaled image is stretched about the origin",
       [&](Graphics& g) {
         // Positions scale around the origin: x is (3 - 1) * 2 + 1 = 5, and y is 4 * 2 = 8 because
         // its origin stays 0.
         g.mScaleX = 2;
         g.mScaleY = 2;
         g.mScaleOrigX = 1;
         g.DrawImage(&src, 3, 4);
       },
       {"BlitStretched 5,8,20,20 src 0,0,10,10 clip 0,0,100,40"}},
      {"stretched, translated, fast",
       [&](Graphics& g) {
         g.Translate(5, 5);
         g.SetFastStretch(true);
         g.DrawImageStretched(&src, 1, 2, 30, 40);
       },
       {"BlitStretched 6,7,30,40 src 0,0,10,10 clip 0,0,100,40 fast"}},
      {"stretched and mirrored, translated",
       [&](Graphics& g) {
         g.Translate(5, 5);
         // The last argument chooses the form: true gives the mirrored blit, false falls back to
         // the ordinary stretched one.
         g.DrawImageStretchedMirrored(&src, Rect(1, 2, 20, 30), Rect(0, 0, 10, 10), true);
         g.DrawImageStretchedMirrored(&src, Rect(1, 2, 20, 30), Rect(5, 5, 5, 5), false);
       },
       {"BlitStretchedMirrored 6,7,20,30 src 0,0,10,10",
        "BlitStretched 6,7,20,30 src 5,5,5,5 clip 0,0,100,40"}},
      {"float position adds the translation",
       [&](Graphics& g) {
         // The sum 1.5 + 2.25 = 3.75 is passed on as it is, with no truncation to whole pixels.
         g.mTransX = 1.5f;
         g.DrawImageF(&src, 2.25f, 3);
       },
       {"BlitF 3.75,3 src 0,0,10,10 clip 0,0,100,40"}},
      {"rotated: the centre is not translated",
       [&](Graphics& g) {
         // The centre counts from the image's own corner, so only the position moves, from 1 to
         // 11.
         g.Translate(10, 0);
         g.DrawImageRotated(&src, 1, 2, 5, 5, nullptr, 0.5);
       },
       {"BlitRotated 11,2 a0.5 c5,5 src 0,0,10,10"}},
      {"matrix with linear blend",
       [&](Graphics& g) {
         g.SetLinearBlend(true);
         g.DrawImageMatrix(&src, Matrix3(), Rect(1, 1, 4, 4), 7, 8);
       },
       {"BlitMatrix 7,8 src 1,1,4,4 blend"}},
  };
  for (const Case& c : cases) {
    RecordingImage dest(100, 40);
    Graphics g(&dest);
    c.draw(g);
    EXPECT_EQ(dest.log, c.expect) << c.name;
  }

  // Negative or oversized source rectangles never reach the destination, whatever the form.
  RecordingImage dest(100, 40);
  Graphics g(&dest);
  // Covers negative origins, negative sizes and rectangles running past the 10 x 10 source. With
  // the last one, x + width would overflow an int, and it must be refused like the others.
  for (const Rect& bad : {Rect(-1, 0, 5, 5), Rect(0, -1, 5, 5), Rect(0, 0, -1, 5), Rect(0, 0, 5, -2),
                          Rect(6, 0, 5, 5), Rect(0, 8, 5, 5), Rect(0x7FFFFFFF, 0, 5, 5)}) {
    g.DrawImage(&src, 0, 0, bad);
    g.DrawImageMirrored(&src, 0, 0, bad);
    g.DrawImageStretched(&src, Rect(0, 0, 20, 20), bad);
    g.DrawImageStretchedMirrored(&src, Rect(0, 0, 20, 20), bad, true);
    g.DrawImageF(&src, 0, 0, bad);
    g.DrawImageRotatedF(&src, 0, 0, 1, 1, &bad, 1.0);
    g.DrawImageMatrix(&src, Matrix3(), bad, 0, 0);
    // A scale other than 1 sends DrawImage down its stretching path, which has to refuse the
    // rectangle too. The scale is reset so the next round starts with the plain path.
    g.mScaleX = 2;
    g.DrawImage(&src, 0, 0, bad);
    g.mScaleX = 1;
  }
  EXPECT_EQ(dest.log, Log{});
}

TEST(Graphics, CellsAndNineSlices) {
  RecordingImage sheet(40, 20);
  // Four columns and two rows divide the 40 x 20 sheet into cells of 10 x 10.
  sheet.mNumCols = 4;
  sheet.mNumRows = 2;
  RecordingImage dest(100, 100);
  Graphics g(&dest);
  g.DrawImageCell(&sheet, 0, 0, 5);    // column 1, row 1
  // Columns run from 0 to 3, so 4 is refused, as is -1 below; the expected log has no entry for
  // either.
  g.DrawImageCell(&sheet, 0, 0, 4, 0); // out of range
  g.DrawImageCell(&sheet, 0, 0, -1, 0);
  g.DrawImageCellStretched(&sheet, Rect(0, 0, 20, 20), 2);
  EXPECT_EQ(dest.log, (Log{"Blit 0,0 src 10,10,10,10 FFFFFFFF m0",
                           "BlitStretched 0,0,20,20 src 20,0,10,10 clip 0,0,100,100"}));

  // A 10 x 10 source has 3 x 3 corners and a 4 x 4 middle; 14 pixels of top edge take
  // four tiles, the last one cut by the narrowed clip.
  RecordingImage piece(10, 10);
  dest.log.clear();
  g.DrawImageNineSlice(Rect(0, 0, 20, 20), &piece);
  Log top;
  // Picks out the top edge by its source corner, 3,0, which no corner, side or middle piece
  // shares.
  for (const auto& line : dest.log)
    if (line.find(" src 3,0,") != std::string::npos)
      top.push_back(line);
  EXPECT_EQ(top, (Log{"Blit 3,0 src 3,0,4,3 FFFFFFFF m0", "Blit 7,0 src 3,0,4,3 FFFFFFFF m0",
                      "Blit 11,0 src 3,0,4,3 FFFFFFFF m0", "Blit 15,0 src 3,0,2,3 FFFFFFFF m0"}));
  // The corners are drawn first. The right one lands at 20 - 3 = 17 and is taken from 10 - 3 = 7
  // in the source.
  EXPECT_EQ(dest.log.front(), "Blit 0,0 src 0,0,3,3 FFFFFFFF m0");
  EXPECT_EQ(dest.log[1], "Blit 17,0 src 7,0,3,3 FFFFFFFF m0");
  // Four corners, four tiles for each of the four edges (8 + 8), and 4 x 4 tiles for the middle:
  // 36 blits.
  EXPECT_EQ(dest.log.size(), 4u + 8u + 8u + 16u);
  dest.log.clear();
  // A source without width leaves nothing to tile, so no call is made.
  g.DrawImageNineSlice(Rect(0, 0, 20, 20), Rect(0, 0, 0, 10), &piece);
  EXPECT_TRUE(dest.log.empty());
}

TEST(Graphics, TransformsPickTheirBlit) {
  // The point passed to DrawImageTransform is the image's centre, so with 10 x 6 pixels the plain
  // corner is 25 - 5 = 20, 20 - 3 = 17. Scaled to 20 x 18, it is 15, 11.
  RecordingImage src(10, 6);
  struct Case {
    const char* name;
    std::function<void(Transform&)> build;
    std::string expect;
  } cases[] = {
      {"plain", [](Transform& t) { t.Translate(2, 0); }, "Blit 22,17 src 0,0,10,6 FFFFFFFF m0"},
      {"mirror", [](Transform& t) { t.Scale(-1, 1); }, "BlitMirrored 20,17 src 0,0,10,6"},
      {"scale", [](Transform& t) { t.Scale(2, 3); }, "BlitStretched 15,11,20,18 src 0,0,10,6 clip 0,0,100,100"},
      {"rotation", [](Transform& t) { t.RotateRad(1); }, "BlitRotated 20,17 a1 c5,3 src 0,0,10,6"},
      {"a negative vertical scale is complex", [](Transform& t) { t.Scale(1, -1); },
       "BlitMatrix 25,20 src 0,0,10,6"},
      {"folded fields with a negative height", [](Transform& t) {
         // Sets the fields directly, since calling Scale with a negative height would lead to the
         // matrix form. The height becomes -6 and y becomes 20 + 3 = 23.
         t.mHaveScale = true;
         t.mScaleY = -1;
       },
       "BlitStretched 20,23,10,-6 src 0,0,10,6 clip 0,0,100,100"},
  };
  for (const Case& c : cases) {
    RecordingImage dest(100, 100);
    Graphics g(&dest);
    Transform t;
    c.build(t);
    g.DrawImageTransform(&src, t, 25, 20);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(dest.log.size(), 1u) << c.name;
    EXPECT_EQ(dest.log[0], c.expect) << c.name;
  }
}

TEST(Graphics, StateStackCopiesAndClips) {
  RecordingImage dest(50, 30);
  Graphics g(&dest);
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 50, 30));
  EXPECT_EQ(g.mColor, Color(0, 0, 0, 255));
  EXPECT_TRUE(g.mWriteColoredString);

  g.PopState(); // empty: nothing changes
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 50, 30));

  g.Translate(5, 5);
  // Translated, the rectangle spans -5 to 25 on both axes; cut to the destination it is 25 x 25.
  g.SetClipRect(-10, -10, 30, 30); // bounded by the destination, translated
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 25, 25));
  g.PushState();
  // ClipRect narrows the current clip where SetClipRect replaces it: 15 to 115 meets 0 to 25 in 15
  // to 25.
  g.ClipRect(10, 10, 100, 100);
  EXPECT_EQ(g.mClipRect, Rect(15, 15, 10, 10));
  // Without overlap the clip becomes all zeros, not an empty rectangle at some other position.
  g.ClipRect(100, 100, 5, 5);
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 0, 0));
  // The caller owns the copy. It takes over the current clip but not the saved states.
  std::unique_ptr<Graphics> copy(g.CreateCopy());
  EXPECT_EQ(copy->mClipRect, Rect(0, 0, 0, 0));
  copy->PopState(); // a copy starts with an empty stack
  EXPECT_EQ(copy->mClipRect, Rect(0, 0, 0, 0));
  // Brings back the clip as it was at PushState, undoing both ClipRect calls.
  g.PopState();
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 25, 25));
  // Resets to the whole destination; the translation of 5, 5 still in force does not shift it.
  g.ClearClipRect();
  EXPECT_EQ(g.mClipRect, Rect(0, 0, 50, 30));

  // Without a destination, Graphics points at the common empty image, whose clip has no area.
  Graphics none;
  EXPECT_EQ(none.mDestImage, &EmptyImage());
  EXPECT_EQ(none.mClipRect, Rect(0, 0, 0, 0));
  none.FillRect(0, 0, 10, 10); // draws nowhere
}
