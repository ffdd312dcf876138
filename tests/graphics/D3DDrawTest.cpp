// The renderer's drawing: the vertices and primitives each operation sends, batching,
// cutting triangles at piece borders and clipping polygons to a rectangle.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/Matrix3.h"
#include "graphics/ImageTextures.h"
#include "rasteriser/TriVertex.h"
#include "tests/graphics/D3DTestFixture.h"

using namespace Lumo;
using LumoTest::D3DFixture;

namespace {

// Checks the geometry the renderer sends to the device against values worked out by hand. The
// clipping tests build vertex lists with V, run ClipPass or ClipToRect on them directly and read
// the results back, partly through Points. The drawing tests share a fixture that opens a frame
// and empties the list of recorded primitives, then compare type, vertices and texture after a
// Renderer() call. Recorded primitives pile up, so a test clears the list before its next
// operation.
D3DTLVERTEX V(float x, float y, DWORD color = 0xFFFFFFFF, float u = 0, float v = 0) {
  return D3DTLVERTEX{x, y, 0.0f, 1.0f, color, 0, u, v};
}

std::vector<std::pair<float, float>> Points(const ClipVertexList& l) {
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < l.size(); ++i)
    out.emplace_back(l[i].sx, l[i].sy);
  return out;
}

TEST(D3DClipping, PassesAgainstWorkedValues) {
  // The triangle (0,0) (10,0) (0,10) kept left of x = 5.
  ClipVertexList tri, out;
  tri.push_back(V(0, 0));
  tri.push_back(V(10, 0));
  tri.push_back(V(0, 10));
  // With false the side below 5 is kept. The pass starts at the closing edge (0,10) to (0,0),
  // which yields (0,0); then (10,0) is dropped and its two edges are cut at (5,0) and (5,5).
  ClipPass(tri, out, 0, 5.0f, false);
  EXPECT_EQ(Points(out), (std::vector<std::pair<float, float>>{{0, 0}, {5, 0}, {5, 5}, {0, 10}}));

  // Colours mix per channel and truncate; texture coordinates follow.
  ClipVertexList edge, cut;
  edge.push_back(V(0, 0, 0xFFFFFFFF, 0.0f, 0.0f));
  edge.push_back(V(2, 0, 0x00000000, 1.0f, 0.5f));
  edge.push_back(V(2, 2, 0x00000000, 1.0f, 1.0f));
  // With true the side above 1 is kept, so (0,0) drops out and the closing edge (2,2) to (0,0) is
  // cut first, at (1,1). Halfway along it 255 becomes 127.5, truncated to 0x7F, and tv is 0.5; a
  // cut on the edge to (2,0) would give 0.25.
  ClipPass(edge, cut, 0, 1.0f, true);
  ASSERT_EQ(cut.size(), 4);
  EXPECT_EQ(cut[0].sx, 1.0f);
  EXPECT_EQ(cut[0].color, 0x7F7F7F7Fu);
  EXPECT_FLOAT_EQ(cut[0].tu, 0.5f);
  EXPECT_FLOAT_EQ(cut[0].tv, 0.5f);

  // Wholly outside, or fewer than two vertices: nothing.
  ClipVertexList list;
  list.push_back(V(20, 20));
  list.push_back(V(30, 20));
  list.push_back(V(30, 30));
  ClipToRect(list, Rect(0, 0, 10, 10));
  EXPECT_EQ(list.size(), 0);
  ClipVertexList one, none;
  one.push_back(V(1, 1));
  ClipPass(one, none, 0, 0.0f, true);
  EXPECT_EQ(none.size(), 0);
}

TEST(D3DClipping, LongListsMoveToTheHeap) {
  ClipVertexList list;
  for (int i = 0; i < 250; ++i)
    list.push_back(V(static_cast<float>(i), 0));
  ASSERT_EQ(list.size(), 250);
  EXPECT_EQ(list[0].sx, 0.0f);
  EXPECT_EQ(list[249].sx, 249.0f);
}

class D3DDrawTest : public D3DFixture {
protected:
  void SetUp() override {
    D3DFixture::SetUp();
    // Set before Init3D, which takes the device's texture limits from this configuration.
    GetD3DConfig().maxTextureWidth = GetD3DConfig().maxTextureHeight = 1024;
    Init3D();
    D3DTest::EnableLog(true);
    Renderer().PreDraw();
    D3DTest::Primitives().clear();
  }
  std::vector<D3DTest::Primitive>& Prims() { return D3DTest::Primitives(); }
};

TEST_F(D3DDrawTest, ABlitIsOneStripPerPieceOnPixelCorners) {
  auto img = LumoTest::SolidImage(100, 100, 0xFF336699);
  Renderer().Blit(img.get(), 10, 20, Rect(0, 0, 100, 100), Color::White, 0, false);
  ASSERT_EQ(Prims().size(), 1u);
  const auto& p = Prims()[0];
  EXPECT_EQ(p.type, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(p.vertices.size(), 4u);
  // Corners sit half a pixel up and left: 10 - 0.5 = 9.5, and on the far side 10 + 100 - 0.5 =
  // 109.5.
  EXPECT_FLOAT_EQ(p.vertices[0].sx, 9.5f);
  EXPECT_FLOAT_EQ(p.vertices[0].sy, 19.5f);
  EXPECT_FLOAT_EQ(p.vertices[3].sx, 109.5f);
  EXPECT_FLOAT_EQ(p.vertices[3].sy, 119.5f);
  // 100 / 128 = 0.78125: the image fills that much of a texture 128 texels wide and high.
  EXPECT_FLOAT_EQ(p.vertices[3].tu, 0.78125f);
  EXPECT_FLOAT_EQ(p.vertices[3].tv, 0.78125f);
  EXPECT_EQ(p.vertices[0].color, 0xFFFFFFFFu);

  // Across a piece border (pieces 256 wide in an 800-wide image): two strips that meet.
  Prims().clear();
  auto wide = LumoTest::SolidImage(800, 60, 0xFF336699);
  Renderer().Blit(wide.get(), 0, 0, Rect(200, 0, 100, 10), Color(255, 0, 0, 128), 1, false);
  ASSERT_EQ(Prims().size(), 2u);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[3].sx, Prims()[1].vertices[0].sx);
  // Source x runs from 200 to 300 and the border is at 256, so the first strip is 56 wide and ends
  // at 56 - 0.5; the second starts at tu 0 of its own texture.
  EXPECT_FLOAT_EQ(Prims()[0].vertices[3].sx, 55.5f);
  EXPECT_FLOAT_EQ(Prims()[1].vertices[0].tu, 0.0f);
  EXPECT_EQ(Prims()[1].vertices[0].color, 0x80FF0000u);
  EXPECT_NE(Prims()[0].texture, Prims()[1].texture);
}

TEST_F(D3DDrawTest, MatrixBlitsClipOnlyWhenACornerLeavesTheClip) {
  auto img = LumoTest::SolidImage(10, 10, 0xFF336699);
  Matrix3 m;
  m.Translate(5.0f, 5.0f);
  Rect clip(0, 0, 40, 40);
  Renderer().BlitMatrix(img.get(), &clip, Color::White, 0, Rect(0, 0, 10, 10), m, false, 0, 0,
                        false);
  ASSERT_EQ(Prims().size(), 1u);
  EXPECT_EQ(Prims()[0].type, D3DPT_TRIANGLESTRIP);

  // A right corner exactly on x = cx + cw is outside: a clipped fan.
  Prims().clear();
  Matrix3 edge;
  edge.Translate(30.5f, 5.0f);
  // 30.5 + 10 - 0.5 = 40 puts the right edge on the border itself; the clip takes in 0 up to, but
  // not including, 40.
  Renderer().BlitMatrix(img.get(), &clip, Color::White, 0, Rect(0, 0, 10, 10), edge, false, 0, 0,
                        false);
  ASSERT_EQ(Prims().size(), 1u);
  EXPECT_EQ(Prims()[0].type, D3DPT_TRIANGLEFAN);
  for (const D3DTLVERTEX& v : Prims()[0].vertices)
    EXPECT_LE(v.sx, 40.0f);

  // Entirely outside: nothing drawn.
  Prims().clear();
  Matrix3 away;
  away.Translate(100.0f, 100.0f);
  Renderer().BlitMatrix(img.get(), &clip, Color::White, 0, Rect(0, 0, 10, 10), away, false, 0, 0,
                        false);
  EXPECT_TRUE(Prims().empty());
}

TEST_F(D3DDrawTest, TrianglesAreBatchedByAHundredOnOnePiece) {
  auto img = LumoTest::SolidImage(32, 32, 0xFF336699);
  std::vector<std::array<TriVertex, 3>> tris(250);
  for (auto& t : tris) {
    t[0] = TriVertex(0, 0, 0, 0, 0);
    t[1] = TriVertex(10, 0, 1, 0, 0xFF00FF00);
    t[2] = TriVertex(0, 10, 0, 1, 0);
  }
  // A std::array of three vertices is laid out like TriVertex[3], so the vector's storage can be
  // passed as the array of triples the call takes.
  Renderer().BlitTriangles(img.get(), reinterpret_cast<const TriVertex(*)[3]>(tris.data()), 250,
                           Color(1, 2, 3, 4), 0, 2.0f, 3.0f, false);
  // 250 triangles make batches of 100, 100 and 50, with three vertices for each triangle.
  ASSERT_EQ(Prims().size(), 3u);
  EXPECT_EQ(Prims()[0].vertices.size(), 300u);
  EXPECT_EQ(Prims()[1].vertices.size(), 300u);
  EXPECT_EQ(Prims()[2].vertices.size(), 150u);
  EXPECT_EQ(Prims()[0].type, D3DPT_TRIANGLELIST);
  const auto& v = Prims()[0].vertices;
  EXPECT_EQ(v[0].color, 0x04010203u); // 0 takes the draw's colour
  EXPECT_EQ(v[1].color, 0xFF00FF00u);
  // The offset (2, 3) is added as it is, 10 + 2 = 12, without the half pixel that Blit takes off.
  EXPECT_FLOAT_EQ(v[1].sx, 12.0f);
  EXPECT_FLOAT_EQ(v[1].sy, 3.0f);
}

TEST_F(D3DDrawTest, TrianglesOverSeveralPiecesAreCutAtTheBorders) {
  auto img = LumoTest::SolidImage(800, 64, 0xFF336699); // pieces 256 wide
  ImageTextures* t = nullptr;
  TriVertex tri[1][3] = {
      {TriVertex(0, 0, 0.2f, 0, 0), TriVertex(100, 0, 0.4f, 0, 0), TriVertex(0, 50, 0.2f, 1, 0)}};
  // u from 0.2 to 0.4 of 800 pixels is x from 160 to 320, which touches the pieces 0 to 256 and
  // 256 to 512: one fan for each.
  Renderer().BlitTriangles(img.get(), tri, 1, Color::White, 0, 0, 0, false);
  t = img->mD3DData;
  ASSERT_TRUE(t);
  ASSERT_EQ(t->mColumns, 4);
  ASSERT_EQ(Prims().size(), 2u);
  for (const auto& p : Prims()) {
    EXPECT_EQ(p.type, D3DPT_TRIANGLEFAN);
    for (const D3DTLVERTEX& v : p.vertices) {
      EXPECT_GE(v.tu, 0.0f);
      EXPECT_LE(v.tu, 1.0f);
    }
  }
  EXPECT_EQ(Prims()[0].texture, t->mTextures[0].mTexture);
  EXPECT_EQ(Prims()[1].texture, t->mTextures[1].mTexture);
  // The first piece border sits at u = 256 / 800 = 0.32: x = 60 on the top edge.
  float border = 0;
  // In the second piece the border is tu 0. It meets the triangle's outline twice, so sy picks the
  // top edge, where (0.32 - 0.2) / (0.4 - 0.2) = 0.6 of 100 gives 60. Without a match border stays
  // 0 and the check fails.
  for (const D3DTLVERTEX& v : Prims()[1].vertices)
    if (std::fabs(v.tu) < 1e-6f && v.sy == 0.0f) border = v.sx;
  EXPECT_NEAR(border, 60.0f, 1e-3);
}

TEST_F(D3DDrawTest, LinesRectanglesAndPolygons) {
  Renderer().DrawLine(0, 0, 10, 0, Color(255, 0, 0), 0);
  ASSERT_EQ(Prims().size(), 1u);
  EXPECT_EQ(Prims()[0].type, D3DPT_LINESTRIP);
  // The strip runs on from the end point by half a pixel in x and y, hence a third vertex.
  ASSERT_EQ(Prims()[0].vertices.size(), 3u);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[1].sx, 10.0f);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[2].sx, 10.5f);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[2].sy, 0.5f);
  EXPECT_EQ(Prims()[0].texture, nullptr);

  Prims().clear();
  Renderer().FillRect(Rect(2, 3, 4, 5), Color(0, 0, 255), 0);
  ASSERT_EQ(Prims().size(), 1u);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[0].sx, 1.5f);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[3].sy, 7.5f);

  Prims().clear();
  D3DTest::Log().clear();
  Point two[2] = {Point(0, 0), Point(5, 5)};
  Renderer().FillPolygon(two, 2, nullptr, Color::White, 0, 0, 0);
  // Two points must cause no device call at all, not merely no primitive.
  EXPECT_TRUE(D3DTest::Log().empty());
  Point square[4] = {Point(0, 0), Point(20, 0), Point(20, 20), Point(0, 20)};
  Renderer().FillPolygon(square, 4, nullptr, Color::White, 0, 1, 2);
  ASSERT_EQ(Prims().size(), 1u);
  EXPECT_EQ(Prims()[0].type, D3DPT_TRIANGLEFAN);
  EXPECT_FLOAT_EQ(Prims()[0].vertices[0].sx, 1.0f);
  Prims().clear();
  Rect clip(0, 0, 10, 10);
  Renderer().FillPolygon(square, 4, &clip, Color::White, 0, 0, 0);
  ASSERT_EQ(Prims().size(), 1u);
  std::vector<std::pair<float, float>> corners;
  for (const auto& v : Prims()[0].vertices)
    corners.emplace_back(v.sx, v.sy);
  // The cut at y = 10 follows the one at x = 10 and starts with the closing edge (0,20) to (0,0),
  // so its crossing (0,10) leads the list and (10,10) ends it.
  EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
}

} // namespace
