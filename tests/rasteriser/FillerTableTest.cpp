// The filler table: its layout, the shared members, the naming rule and the
// dispatcher.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "rasteriser/TriangleFiller.h"
#include "rasteriser/TriangleFillerKernel.h"

using namespace Lumo;

namespace {

// Rebuilds from the bits of each table index the name of the member that belongs there, and
// compares it with the name listed for the function pointer actually stored. The dispatcher is
// tested apart from any drawing: a table of spies, one per slot, writes the call it receives into
// one global record that the test reads back. Members are identified by address alone, so these
// tests need every listed member to have an address of its own.
struct NamedFiller {
  const char* name;
  TriangleFiller filler;
  Raster::Key key;
};

// Makes the string and the function from one token, so a name cannot drift away from its member.
#define LUMO_NAMED(name, format, flags)                                                          \
  NamedFiller{#name, Raster::name, Raster::Key{Raster::Fmt::format, unsigned(flags)}},
const NamedFiller kNamed[] = {LUMO_TRIANGLE_FILLERS(LUMO_NAMED)};
#undef LUMO_NAMED

// Taken before any test runs: the table as the process starts.
const bool gEmptyAtStart = [] {
  // Other tests fill the table for the rest of the process, so its empty state can only be seen
  // during static initialisation.
  for (TriangleFiller f : TriangleFillerTable)
    if (f)
      return false;
  return true;
}();

std::string NameOf(TriangleFiller f) {
  for (const NamedFiller& n : kNamed)
    if (n.filler == f)
      return n.name;
  // Matches no expected name, so an unlisted pointer fails the comparison.
  return "?";
}

// The member each entry must hold, spelled by the naming rule: the format
// word, then the words of the bits the member needs.
std::string ExpectedName(int index) {
  // The bits above the low five pick the format, the low five the options: 85 = 2 * 32 + 21 is 565
  // with texture, vertex colour and bilinear.
  const int block = index >> 5, low = index & 31;
  const bool tex = low & kFillTex, blend = low & kFillBlend, color = low & kFillVertexColor,
             tint = low & kFillTint, bilinear = low & kFillBilinear;
  // Eight entries of each block end here, whatever their blend, tint and bilinear bits say.
  if (!tex && !color)
    return "FillTriangleNone";
  static const char* const kWords[] = {"8888", "888", "565", "555"};
  std::string word = kWords[block];
  // The two 32-bit formats share the plain textured members: 16 and 48 name FillTriangle32Tex, 17
  // and 49 its bilinear form.
  if (tex && !blend && !color && !tint && block < 2)
    word = "32";
  std::string name = "FillTriangle" + word;
  if (tex)
    name += "Tex";
  if (tex && blend)
    name += "Blend";
  if (color)
    name += "VertexColor";
  if (tint)
    name += "Tint";
  // Bilinear, like blend, only counts with a texture; untextured entries differing in these bits
  // share a member.
  if (tex && bilinear)
    name += "Bilinear";
  return name;
}

} // namespace

TEST(FillerTable, EveryEntryHoldsTheMemberItsBitsName) {
  for (int i = 0; i < 128; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(NameOf(Raster::kFillerTable[i]), ExpectedName(i));
  }
  // Spot checks of the listed entries.
  EXPECT_EQ(Raster::kFillerTable[49], Raster::FillTriangle32TexBilinear);
  EXPECT_EQ(Raster::kFillerTable[48], Raster::FillTriangle32Tex);
  EXPECT_EQ(Raster::kFillerTable[127], Raster::FillTriangle555TexBlendVertexColorTintBilinear);
  for (int i : {68, 69, 76, 77})
    EXPECT_EQ(Raster::kFillerTable[i], Raster::FillTriangle565VertexColor);
  for (int i : {6, 7, 14, 15})
    EXPECT_EQ(Raster::kFillerTable[i], Raster::FillTriangle8888VertexColorTint);
}

TEST(FillerTable, HoldsSeventyOneDistinctMembersEachNamedOnce) {
  std::set<TriangleFiller> distinct(Raster::kFillerTable.begin(), Raster::kFillerTable.end());
  // Four formats times 16 textured combinations give 64, less the 2 shared by the 32-bit formats,
  // plus 4 * 2 untextured ones and FillTriangleNone: 71.
  EXPECT_EQ(distinct.size(), 71u);
  std::set<TriangleFiller> named;
  for (const NamedFiller& n : kNamed) {
    // The insertion fails if two names stand for the same function.
    EXPECT_TRUE(named.insert(n.filler).second) << n.name;
    EXPECT_EQ(distinct.count(n.filler), 1u) << n.name;
  }
  EXPECT_EQ(named.size(), 71u);
}

TEST(FillerTable, EmptyUntilInitThenFullAndUnchangedByASecondInit) {
  EXPECT_TRUE(gEmptyAtStart);
  InitTriangleFillers();
  std::map<int, TriangleFiller> first;
  for (int i = 0; i < 128; ++i) {
    ASSERT_NE(TriangleFillerTable[i], nullptr) << i;
    // Kept as a copy, because the second init writes to the same table.
    first[i] = TriangleFillerTable[i];
  }
  InitTriangleFillers();
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(TriangleFillerTable[i], first[i]) << i;
}

TEST(FillerDispatch, IndexFromFlagsAndFormat) {
  struct Format {
    int32_t code;
    int block;
  };
  // The last four codes are unknown ones and must fall back to block 0.
  const Format formats[] = {{0x8888, 0}, {0x888, 32}, {0x565, 64}, {0x555, 96},
                            {0, 0},      {1, 0},      {-1, 0},     {0x1555, 0}};
  for (const Format& f : formats)
    for (int bits = 0; bits < 32; ++bits) {
      const int index =
          TriangleFillerIndex(bits & 16, bits & 8, bits & 4, bits & 2, bits & 1, f.code);
      EXPECT_EQ(index, f.block + bits) << std::hex << f.code << " " << bits;
    }
}

namespace {

struct Call {
  int slot = -1;
  const FixedVertex* vertices = nullptr;
  void* bits = nullptr;
  int32_t pitch = 0;
  const TextureInfo* texture = nullptr;
  const FillColor* tint = nullptr;
};
Call gCall;

// One instantiation per slot, so the function that runs tells which entry was picked.
template <int Slot>
void Spy(const FixedVertex* v, void* bits, int32_t pitch, const TextureInfo* t, const FillColor* c) {
  gCall = {Slot, v, bits, pitch, t, c};
}

template <size_t... I> std::array<TriangleFiller, 128> SpyTable(std::index_sequence<I...>) {
  return {{&Spy<int(I)>...}};
}

} // namespace

TEST(FillerDispatch, AnyNonZeroFlagByteCountsAndArgumentsPassUnchanged) {
  const auto table = SpyTable(std::make_index_sequence<128>());
  FixedVertex records[3]{};
  TextureInfo texture{};
  FillColor tint{};
  uint32_t pixels[4];
  // 2 and 0x80 would land in the wrong slot if the raw byte were masked or shifted into the index.
  for (uint8_t set : {uint8_t(1), uint8_t(2), uint8_t(0x80)}) {
    // Slot goes back to -1, so a round that calls nothing cannot pass on the previous record.
    gCall = {};
    DispatchTriangleFillerWith(table.data(), set, 0, set, 0, set, records, pixels, -36, &texture,
                               &tint, 0x565);
    EXPECT_EQ(gCall.slot, 64 + 16 + 4 + 1);
    EXPECT_EQ(gCall.vertices, records);
    EXPECT_EQ(gCall.bits, pixels);
    EXPECT_EQ(gCall.pitch, -36);
    EXPECT_EQ(gCall.texture, &texture);
    EXPECT_EQ(gCall.tint, &tint);
  }
}

TEST(FillerDispatch, AnEmptyEntryDrawsNothing) {
  TriangleFiller empty[128] = {};
  // A triangle with legs of four pixels (0x40000 is 4.0) over a 4 x 4 image, so a draw would have
  // pixels to reach.
  FixedVertex records[3] = {{0, 0, 0, 0, 0, 0, 0, 0},
                            {0x40000, 0, 0, 0, 0, 0, 0, 0},
                            {0, 0x40000, 0, 0, 0, 0, 0, 0}};
  uint32_t pixels[16] = {};
  uint32_t texel = 0xFFFFFFFF;
  TextureInfo texture{&texel, 16, 0, 0, 1, 1, 1};
  FillColor tint{255, 255, 255, 255};
  for (int bits = 0; bits < 32; ++bits)
    DispatchTriangleFillerWith(empty, bits & 16, bits & 8, bits & 4, bits & 2, bits & 1, records,
                               pixels, 16, &texture, &tint, 0x888);
  for (uint32_t p : pixels)
    EXPECT_EQ(p, 0u);
}

TEST(FillerDispatch, UntexturedWithoutVertexColourDrawsNothingInAnyFormat) {
  InitTriangleFillers();
  for (int32_t format : {0x8888, 0x888, 0x565, 0x555, 7})
    for (int bits = 0; bits < 16; ++bits) {
      // Vertex colour is a colour source of its own, so those entries do draw.
      if (bits & 4)
        continue;
      EXPECT_EQ(TriangleFillerTable[TriangleFillerIndex(false, bits & 8, false, bits & 2,
                                                        bits & 1, format)],
                Raster::FillTriangleNone);
    }
  // FillTriangleNone touches nothing, whatever it is given.
  uint32_t pixel = 0x12345678;
  Raster::FillTriangleNone(nullptr, &pixel, 0, nullptr, nullptr);
  EXPECT_EQ(pixel, 0x12345678u);
}

TEST(FixedFloor, ClearsTheFraction) {
  // Rounding goes down, not towards zero: -0x8000, which is -0.5, becomes -1.0.
  const std::pair<int32_t, int32_t> cases[] = {
      {0x18000, 0x10000}, {0x10000, 0x10000}, {0, 0},
      {-1, -0x10000},     {-0x10000, -0x10000}, {-0x8000, -0x10000}};
  for (auto [in, out] : cases)
    EXPECT_EQ(FixedFloor(in), out) << in;
}
