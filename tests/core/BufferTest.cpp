#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/Buffer.h"

using Lumo::Buffer;
using Lumo::uchar;

namespace {

std::vector<uchar> Bytes(const Buffer& b) {
  const uchar* p = b.GetDataPtr();
  return p ? std::vector<uchar>(p, p + b.GetDataLen()) : std::vector<uchar>();
}

} // namespace

TEST(BufferTest, BitLayoutOfAHandWorkedSequence) {
  Buffer b;
  b.WriteNumBits(5, 3);   // bits 1 0 1
  b.WriteByte(0xFF);      // straddles bytes 0 and 1
  EXPECT_EQ(Bytes(b), (std::vector<uchar>{0xFD, 0x07}));
  EXPECT_EQ(b.GetDataLen(), 2); // 11 bits
  b.WriteNumBits(0x3FF, 5);     // low five bits: 11111, fills bits 11..15
  b.WriteShort(0x1234);
  b.WriteBoolean(true);
  b.WriteLong(-2);
  // 0xFD, 0x07|0xF8, then 0x34 0x12 0x01 0xFE 0xFF 0xFF 0xFF, all aligned again.
  EXPECT_EQ(Bytes(b), (std::vector<uchar>{0xFD, 0xFF, 0x34, 0x12, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}));

  EXPECT_EQ(b.ReadNumBits(3, false), 5);
  EXPECT_EQ(b.ReadByte(), 0xFF);
  EXPECT_EQ(b.ReadNumBits(5, false), 31);
  EXPECT_EQ(b.ReadShort(), 0x1234);
  EXPECT_TRUE(b.ReadBoolean());
  EXPECT_EQ(b.ReadLong(), -2);
  EXPECT_TRUE(b.AtEnd());
  EXPECT_EQ(b.ReadByte(), 0); // past the end
  EXPECT_EQ(b.ReadLong(), 0);
}

TEST(BufferTest, SignExtensionAndReadsPastTheEnd) {
  Buffer b;
  b.WriteNumBits(5, 3);
  b.SeekFront();
  EXPECT_EQ(b.ReadNumBits(3, true), -3);
  b.SeekFront();
  EXPECT_EQ(b.ReadNumBits(2, true), 1); // last bit read is 0
  // The unused high bits of the last byte read as zeros; then reading stops.
  b.SeekFront();
  EXPECT_EQ(b.ReadNumBits(12, false), 5);
  EXPECT_TRUE(b.AtEnd());

  Buffer empty;
  EXPECT_EQ(empty.ReadByte(), 0);
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_EQ(empty.GetDataPtr(), nullptr);
  EXPECT_EQ(empty.GetDataLen(), 0);

  // A byte read needs both bytes it straddles.
  Buffer one;
  one.WriteByte(0xAB);
  one.ReadNumBits(1, false);
  EXPECT_EQ(one.ReadByte(), 0);
}

TEST(BufferTest, Strings) {
  Buffer b;
  b.WriteString("abc");
  EXPECT_EQ(Bytes(b), (std::vector<uchar>{0x03, 0x00, 'a', 'b', 'c'}));
  EXPECT_EQ(b.ReadString(), "abc");

  Buffer neg;
  const uchar data[] = {0x00, 0x80, 'x'};
  neg.SetData(data, 3);
  EXPECT_EQ(neg.ReadString(), ""); // length -32768
  EXPECT_EQ(neg.ReadByte(), 'x');  // nothing more was read

  // A string too long for the signed length is cut, so later fields stay in step.
  Buffer longOne;
  longOne.WriteString(std::string(40000, 'q'));
  longOne.WriteLong(77);
  std::string back = longOne.ReadString();
  EXPECT_EQ(back, std::string(32767, 'q'));
  EXPECT_EQ(longOne.ReadLong(), 77);
}

TEST(BufferTest, SetDataClearAndBytes) {
  Buffer b;
  const uchar data[] = {1, 2, 3, 4};
  b.SetData(data, 4);
  EXPECT_EQ(b.GetDataLen(), 4);
  for (int i = 0; i < 31; ++i) {
    EXPECT_FALSE(b.AtEnd());
    b.ReadNumBits(1, false);
  }
  b.ReadNumBits(1, false);
  EXPECT_TRUE(b.AtEnd());

  b.Clear();
  EXPECT_EQ(b.GetDataLen(), 0);
  EXPECT_TRUE(b.AtEnd());
  const uchar block[] = {9, 8, 7};
  b.WriteNumBits(1, 1);
  b.WriteBytes(block, 3);
  uchar out[4] = {};
  b.ReadNumBits(1, false);
  b.ReadBytes(out, 3);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[2], 7);

  // Replacing the data under a partly written byte does not break writing.
  Buffer odd;
  odd.WriteNumBits(1, 3);
  odd.SetData(nullptr, 0);
  odd.WriteByte(0xFF);
  odd.WriteNumBits(1, 1);
  EXPECT_GE(odd.GetDataLen(), 1);
}

TEST(BufferTest, RandomWriteSequencesReadBack) {
  const unsigned seed = 4242;
  std::mt19937 gen(seed);
  for (int run = 0; run < 200; ++run) {
    Buffer b;
    struct Item {
      int kind, value, count;
    };
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) {
      Item it{static_cast<int>(gen() % 4), static_cast<int>(gen()), 1 + static_cast<int>(gen() % 32)};
      items.push_back(it);
      switch (it.kind) {
      case 0: b.WriteNumBits(it.value, it.count); break;
      case 1: b.WriteByte(static_cast<uchar>(it.value)); break;
      case 2: b.WriteShort(static_cast<int16_t>(it.value)); break;
      default: b.WriteLong(it.value); break;
      }
    }
    for (const Item& it : items) {
      switch (it.kind) {
      case 0: {
        uint32_t mask = it.count == 32 ? ~0u : ((1u << it.count) - 1);
        ASSERT_EQ(static_cast<uint32_t>(b.ReadNumBits(it.count, false)),
                  static_cast<uint32_t>(it.value) & mask) << "seed " << seed << " run " << run;
        break;
      }
      case 1: ASSERT_EQ(b.ReadByte(), static_cast<uchar>(it.value)) << "seed " << seed; break;
      case 2: ASSERT_EQ(b.ReadShort(), static_cast<int16_t>(it.value)) << "seed " << seed; break;
      default: ASSERT_EQ(b.ReadLong(), it.value) << "seed " << seed; break;
      }
    }
    EXPECT_TRUE(b.AtEnd());
  }
}
