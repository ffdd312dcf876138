#pragma once
// The pixel format of the screen: what the image classes read to convert pixels into
// the display's own format. Filled by DDInterface::Init from the primary surface.

#include <cstdint>

namespace Lumo {

class NativeDisplay {
public:
  NativeDisplay() = default;
  virtual ~NativeDisplay() = default;

  int32_t mRGBBits = 0; // bits per pixel: 16 or 32 after a successful Init
  int32_t mRedMask = 0;
  int32_t mGreenMask = 0;
  int32_t mBlueMask = 0;
  int32_t mRedBits = 0; // highest set bit of the mask minus the shift, plus 1
  int32_t mGreenBits = 0;
  int32_t mBlueBits = 0;
  int32_t mRedShift = 0; // index of the lowest set bit of the mask
  int32_t mGreenShift = 0;
  int32_t mBlueShift = 0;
};

} // namespace Lumo
