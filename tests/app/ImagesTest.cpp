/*
 * Checks the app's image services: sharing images by name through handles, tinting a single pixel
 * and reading a file into a buffer. Shared images sit in a map that is swept during an update, so
 * dropping the last handle frees its record only once RunOneUpdate has run.
 */
#include "AppFixture.h"
#include "core/Buffer.h"
#include "graphics/DDImage.h"
#include "support/TestSupport.h"

namespace {

class ImagesTest : public AppFixture {};

TEST_F(ImagesTest, SharedImagesAreSharedWithoutRegardToCaseAndFreedAfterTheLastHandle) {
  TestApp& a = Make();
  bool isNew = false;
  {
    // The handles die at the end of this block, before the update below; one still alive there
    // would keep its record in the map.
    Lumo::SharedImageHandle h1 = a.AcquireSharedImage("!ref:Images\\Title", "", &isNew);
    EXPECT_TRUE(isNew);
    Lumo::SharedImageHandle h2 = a.AcquireSharedImage("!REF:images\\title", "", &isNew);
    EXPECT_FALSE(isNew);
    ASSERT_NE(h1.GetDDImage(), nullptr);
    EXPECT_EQ(h1.GetDDImage(), h2.GetDDImage());
    EXPECT_EQ(h1.GetDDImage()->mWidth, 0) << "a \"!\" image is empty until its caller fills it";
    EXPECT_EQ(a.mSharedImageMap.size(), 1u);
    Lumo::SharedImageHandle missing = a.AcquireSharedImage("no/such/file", "", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(missing.GetDDImage(), nullptr) << "an unreadable file keeps a record without image";
  }
  a.RunOneUpdate();
  EXPECT_TRUE(a.mSharedImageMap.empty()) << "unreferenced records go after the next update";
}

TEST_F(ImagesTest, TintDarkensByShiftAndBrightensAbove255) {
  TestApp& a = Make();
  struct Case {
    Lumo::Color tint;
    // Up to 255 a channel is (c * tint) >> 8: 0x80 at 255 gives 32640 >> 8 = 0x7F, and 0xFF at 128
    // gives 0x7F. In the last case 0x80 * 300 / 255 is 150 (0x96), while 0xA0 at 510 would be 320
    // and stops at 255.
    uint32_t in, out;
  } cases[] = {
      {Lumo::Color(255, 255, 255, 255), 0xFF804020u, 0xFE7F3F1Fu}, // one less than c for c > 0
      {Lumo::Color(255, 255, 255, 255), 0x00000000u, 0x00000000u},
      {Lumo::Color(128, 0, 255, 255), 0xFFFFFFFFu, 0xFE7F00FEu},
      {Lumo::Color(300, 255, 510, 255), 0xFF80C0A0u, 0xFF96C0FFu}, // scaled by c / 255, clamped
  };
  for (const Case& c : cases) {
    Lumo::MemoryImage image(&a);
    image.Create(1, 1);
    image.GetBits()[0] = c.in;
    image.BitsChanged();
    a.TintImage(&image, c.tint);
    EXPECT_EQ(image.GetBits()[0], c.out) << std::hex << c.in;
  }
}

TEST_F(ImagesTest, ReadFileToBufferReadsAWholeFileOrFails) {
  TestApp& a = Make();
  LumoTest::TempDir dir;
  // The explicit length keeps the zero byte in the string; built from the literal alone it would
  // end after "ab".
  std::string bytes("ab\0cd\xFF", 6);
  auto path = dir.Write("data/file.bin", bytes);
  Lumo::Buffer buffer;
  ASSERT_TRUE(a.ReadFileToBuffer(path.string(), buffer));
  ASSERT_EQ(buffer.GetDataLen(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetDataPtr()), 6), bytes);
  EXPECT_FALSE(a.ReadFileToBuffer((dir.Path() / "missing").string(), buffer));
}

} // namespace
