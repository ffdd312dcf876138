#pragma once
// An RGBA colour with int components meant to lie in 0..255. Nothing clamps.

#include <cstdint>

namespace Lumo {

class Color {
public:
  // Selects the opaque-copy constructor: the red, green and blue of another colour.
  struct OpaqueTag {};
  static constexpr OpaqueTag Opaque{};

  int mRed = 0;
  int mGreen = 0;
  int mBlue = 0;
  int mAlpha = 255;

  static const Color Black; // (0, 0, 0, 255)
  static const Color White; // (255, 255, 255, 255)

  constexpr Color() = default;
  constexpr Color(int red, int green, int blue) : mRed(red), mGreen(green), mBlue(blue) {}
  constexpr Color(int red, int green, int blue, int alpha)
      : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
  // From 0xAARRGGBB read as unsigned; below 0x1000000 (no alpha bits) alpha is 255.
  constexpr Color(int packed)
      : mRed(static_cast<int>((static_cast<uint32_t>(packed) >> 16) & 0xFF)),
        mGreen(static_cast<int>((static_cast<uint32_t>(packed) >> 8) & 0xFF)),
        mBlue(static_cast<int>(static_cast<uint32_t>(packed) & 0xFF)),
        mAlpha(static_cast<uint32_t>(packed) < 0x1000000u
                   ? 255
                   : static_cast<int>(static_cast<uint32_t>(packed) >> 24)) {}
  // Opaque copy: alpha 255 whatever the other colour's alpha.
  constexpr Color(const Color& rgb, OpaqueTag)
      : mRed(rgb.mRed), mGreen(rgb.mGreen), mBlue(rgb.mBlue), mAlpha(255) {}

  constexpr int GetRed() const { return mRed; }
  constexpr int GetGreen() const { return mGreen; }
  constexpr int GetBlue() const { return mBlue; }
  constexpr int GetAlpha() const { return mAlpha; }

  // 0xAARRGGBB; components outside 0..255 bleed into the neighbouring bytes.
  constexpr uint32_t ToInt() const {
    uint32_t v = static_cast<uint32_t>(mAlpha);
    v = (v << 8) | static_cast<uint32_t>(mRed);
    v = (v << 8) | static_cast<uint32_t>(mGreen);
    v = (v << 8) | static_cast<uint32_t>(mBlue);
    return v;
  }

  constexpr bool IsWhite() const {
    return mRed == 255 && mGreen == 255 && mBlue == 255 && mAlpha == 255;
  }

  friend constexpr bool operator!=(const Color& a, const Color& b) {
    return a.mRed != b.mRed || a.mGreen != b.mGreen || a.mBlue != b.mBlue ||
           a.mAlpha != b.mAlpha;
  }
  friend constexpr bool operator==(const Color& a, const Color& b) { return !(a != b); }
};

inline constexpr Color Color::Black{0, 0, 0, 255};
inline constexpr Color Color::White{255, 255, 255, 255};

} // namespace Lumo
