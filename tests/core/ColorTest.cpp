/*
 * Checks how a colour is unpacked from an integer, packed back and compared. The table runs packed
 * values through the constructor and reads the four components; the later tests go the other way
 * through ToInt and cover copies and equality. The tests share no state.
 */
#include <gtest/gtest.h>

#include "core/Color.h"

using Lumo::Color;

TEST(ColorTest, PackedValues) {
  struct Case {
    uint32_t packed;
    int r, g, b, a;
  } cases[] = {
      {0x00000000u, 0, 0, 0, 255},       // no alpha bits: opaque black
      {0x00FF0000u, 255, 0, 0, 255},     // red with a zero alpha byte stays opaque
      {0x01FF0000u, 255, 0, 0, 1},       // alpha byte 1 is kept
      {0xFF123456u, 0x12, 0x34, 0x56, 255},
      {0x80ABCDEFu, 0xAB, 0xCD, 0xEF, 128},
      {0x00FFFFFFu, 255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    Color color(static_cast<int>(c.packed));
    EXPECT_EQ(color.GetRed(), c.r) << std::hex << c.packed;
    EXPECT_EQ(color.GetGreen(), c.g) << std::hex << c.packed;
    EXPECT_EQ(color.GetBlue(), c.b) << std::hex << c.packed;
    EXPECT_EQ(color.GetAlpha(), c.a) << std::hex << c.packed;
  }
  EXPECT_EQ(Color(static_cast<int>(0x80ABCDEFu)).ToInt(), 0x80ABCDEFu);
}

TEST(ColorTest, ToIntLetsComponentsBleed) {
  EXPECT_EQ(Color(1, 2, 3, 4).ToInt(), 0x04010203u);
  // 256 in blue carries into green; -1 in red fills every byte above it.
  EXPECT_EQ(Color(0, 0, 256, 0).ToInt(), 0x00000100u);
  EXPECT_EQ(Color(-1, 0, 0, 0).ToInt(), 0xFFFF0000u);
  // 300 is 0x12C; shifted into the top byte, its ninth bit falls out of the 32 bits and 0x2C is
  // left.
  EXPECT_EQ(Color(0, 0, 0, 300).ToInt(), 0x2C000000u);
}

TEST(ColorTest, ConstructorsCopiesAndComparison) {
  Color def;
  EXPECT_EQ(def, Color(0, 0, 0, 255));
  EXPECT_EQ(Color(9, 8, 7).GetAlpha(), 255);

  Color translucent(1, 2, 3, 10);
  Color copy = translucent;
  EXPECT_EQ(copy.GetAlpha(), 10);
  Color opaque(translucent, Color::Opaque);
  EXPECT_EQ(opaque, Color(1, 2, 3, 255));

  EXPECT_TRUE(Color::White.IsWhite());
  // White also needs full alpha, so 254 is enough to fail.
  EXPECT_FALSE(Color(255, 255, 255, 254).IsWhite());
  EXPECT_EQ(Color::Black, Color(0, 0, 0, 255));
  // Alpha takes part in comparison, so colours that differ just there are unequal.
  EXPECT_TRUE(Color(1, 2, 3, 4) != Color(1, 2, 3, 5));
  EXPECT_FALSE(Color(1, 2, 3, 4) != Color(1, 2, 3, 4));
}
