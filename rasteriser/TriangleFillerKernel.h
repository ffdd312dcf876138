#pragma once
// The filler kernel: one scan conversion and one pixel rule, instantiated once
// per destination format and variant. Included only by the table's .cpp and
// by tests.
//
// All per-pixel arithmetic is unsigned 32-bit with truncating shifts; the
// wrapping steps of the scan conversion are done in unsigned types and cast
// back. Two additions keep bad triangles harmless without changing a pixel of
// ordinary ones: interpolated colour channels are clamped to 0..0xFFFFFF
// before use, and a triangle with an edge too steep for a 16.16 slope has its
// spans held between its leftmost and rightmost corner.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "rasteriser/TriangleFiller.h"

namespace Lumo::Raster {

// The per-pixel steps must sit inside the span loops.
#define LUMO_FILLER_INLINE inline __attribute__((always_inline))

enum class Fmt : uint8_t { k8888 = 0, k888 = 1, k565 = 2, k555 = 3 };

// A destination format and the five variant bits (kFill*).
struct Key {
  Fmt fmt;
  unsigned flags;
};

// The key whose instantiation serves a table index. Untextured entries
// without vertex colours all draw nothing; untextured vertex-colour entries
// ignore Blend and Bilinear; the plain textured and plain bilinear entries of
// 0x888 share the 32-bit members of 0x8888.
constexpr Key CanonicalKey(unsigned index) {
  Fmt fmt = static_cast<Fmt>((index >> 5) & 3);
  unsigned flags = index & 31;
  if (!(flags & kFillTex)) {
    if (!(flags & kFillVertexColor))
      return Key{Fmt::k8888, 0};
    flags &= kFillVertexColor | kFillTint;
  } else if (fmt == Fmt::k888 && (flags & ~unsigned(kFillBilinear)) == kFillTex) {
    fmt = Fmt::k8888;
  }
  return Key{fmt, flags};
}

// ---------------------------------------------------------------------------
// Fixed-point helpers of the scan conversion.

constexpr int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Shl16(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 16); }
// (t + 0xFFFF) >> 16: the integer ceiling of a 16.16 value.
constexpr int32_t Ceil16(int32_t t) { return Add32(t, 0xFFFF) >> 16; }
// t rounded up to a whole 16.16 value.
constexpr int32_t FixedCeil(int32_t t) {
  return static_cast<int32_t>((static_cast<uint32_t>(t) + 0xFFFFu) & 0xFFFF0000u);
}
// 2^48 / d, 1/d in 32.32; d is never 0.
constexpr int64_t Recip48(int32_t d) { return (int64_t(1) << 48) / d; }
// The 16.16 quotient D / d from D and Recip48(d): (D * r) >> 32, modulo 2^64.
constexpr int32_t SlopeMul(int32_t d, int64_t r) {
  const uint64_t p = static_cast<uint64_t>(int64_t(d)) * static_cast<uint64_t>(r);
  return static_cast<int32_t>(static_cast<int64_t>(p) >> 32);
}
// Whether SlopeMul(d, r) is the true slope, i.e. the product fits 64 bits.
constexpr bool SlopeFits(int32_t d, int64_t r) {
  const __int128 p = static_cast<__int128>(d) * r;
  return p >= static_cast<__int128>(INT64_MIN) && p <= static_cast<__int128>(INT64_MAX);
}
// The 16.16 product of g and t.
constexpr int32_t FixMul16(int32_t g, int32_t t) {
  return static_cast<int32_t>((int64_t(g) * int64_t(t)) >> 16);
}

// An interpolated colour channel held to 0 .. 255 + 0xFFFF/65536.
constexpr uint32_t ClampChannel(int32_t c) {
  return c < 0 ? 0u : (c > 0xFFFFFF ? 0xFFFFFFu : static_cast<uint32_t>(c));
}

// ---------------------------------------------------------------------------
// Pixel operations.

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Put16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}

constexpr uint32_t PackRgb565(uint32_t c) {
  return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x7E0u) | ((c >> 3) & 0x1Fu);
}
constexpr uint32_t PackRgb555(uint32_t c) {
  return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x3E0u) | ((c >> 3) & 0x1Fu);
}
// Each channel of 0x00RRGGBB times w, shifted right by 8; red and blue share a
// multiply.
constexpr uint32_t WeighRgb(uint32_t c, uint32_t w) {
  return ((((c & 0xFF00FFu) * w) >> 8) & 0xFF00FFu) | ((((c & 0xFF00u) * w) >> 8) & 0xFF00u);
}
// Each channel of 0x00RRGGBB times its own factor (0..255), shifted right by 8,
// keeping eight bits of each product.
constexpr uint32_t ModulateRgb(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
  return ((((c & 0xFF0000u) * fr) & 0xFF000000u) | (((c & 0xFF00u) * fg) & 0xFF0000u) |
          (((c & 0xFFu) * fb) & 0xFF00u)) >>
         8;
}

// Destination format policies: the opaque store, the blends of a straight and
// of a premultiplied colour, and the blend of the untextured vertex-colour
// members (which get the 16.16 channels).
template <Fmt F> struct Dst;

template <> struct Dst<Fmt::k888> {
  static constexpr int kSize = 4;
  static void Store(uint8_t* p, uint32_t c) { Put32(p, c | 0xFF000000u); }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    const uint32_t d = Load32(p);
    Put32(p, (WeighRgb(d, 255u - sa) + WeighRgb(c, sa)) | 0xFF000000u);
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    const uint32_t d = Load32(p);
    Put32(p, (WeighRgb(d, 255u - sa) + (c & 0xFFFFFFu)) | 0xFF000000u);
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    BlendStraight(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16), sa);
  }
};

template <uint32_t kRedBlue, uint32_t kGreen, uint32_t (*Pack)(uint32_t)> struct Dst16 {
  static constexpr int kSize = 2;
  static void Store(uint8_t* p, uint32_t c) { Put16(p, Pack(c)); }
  static uint32_t ScaleDst(uint32_t d, uint32_t sa) {
    const uint32_t k = (255u - sa) >> 3;
    return ((((d & kRedBlue) * k) >> 5) & kRedBlue) | ((((d & kGreen) * k) >> 5) & kGreen);
  }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    Put16(p, ScaleDst(Load16(p), sa) + Pack(WeighRgb(c, sa)));
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    Put16(p, ScaleDst(Load16(p), sa) + Pack(c & 0xFFFFFFu));
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    BlendStraight(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16), sa);
  }
};
template <> struct Dst<Fmt::k565> : Dst16<0xF81Fu, 0x7E0u, PackRgb565> {};
template <> struct Dst<Fmt::k555> : Dst16<0x7C1Fu, 0x3E0u, PackRgb555> {};

// x / l by a multiply with the rounded-up reciprocal 2^32 / l, exact for
// x < 2^17 and l from 1 to 256 (every blend of a destination with alpha);
// anything else divides.
inline constexpr std::array<uint64_t, 257> kReciprocals = [] {
  std::array<uint64_t, 257> r{};
  for (uint64_t l = 1; l <= 256; ++l)
    r[l] = ((uint64_t(1) << 32) + l - 1) / l;
  return r;
}();
LUMO_FILLER_INLINE uint32_t DivideSmall(uint32_t x, uint32_t l) {
  if (l <= 256u && x < (1u << 17))
    return static_cast<uint32_t>((uint64_t(x) * kReciprocals[l]) >> 32);
  return x / l;
}

// 32-bit destinations whose alpha takes part: the covered share
// L = 256 - ((256 - da)(256 - sa) >> 8) divides the sum. L is 0 only for a
// fully transparent source over a fully transparent pixel, which is left as
// it is.
template <> struct Dst<Fmt::k8888> {
  static constexpr int kSize = 4;
  static void Store(uint8_t* p, uint32_t c) { Put32(p, c | 0xFF000000u); }
  // br, bg, bb: the source terms of the three channels.
  static void Blend(uint8_t* p, uint32_t br, uint32_t bg, uint32_t bb, uint32_t sa) {
    const uint32_t d = Load32(p);
    const uint32_t da = d >> 24;
    const uint32_t l = 256u - (((256u - da) * (256u - sa)) >> 8);
    if (l == 0)
      return;
    const uint32_t ks = 256u - sa;
    const uint32_t nr = DivideSmall(((((d >> 16) & 0xFFu) * da) >> 8) * ks + br * 256u, l);
    const uint32_t ng = DivideSmall(((((d >> 8) & 0xFFu) * da) >> 8) * ks + bg * 256u, l);
    const uint32_t nb = DivideSmall((((d & 0xFFu) * da) >> 8) * ks + bb * 256u, l);
    Put32(p, ((l - 1u) << 24) | ((nr & 0xFFu) << 16) | ((ng & 0xFFu) << 8) | (nb & 0xFFu));
  }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    Blend(p, (((c >> 16) & 0xFFu) * sa) >> 8, (((c >> 8) & 0xFFu) * sa) >> 8,
          ((c & 0xFFu) * sa) >> 8, sa);
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    Blend(p, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu, sa);
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    Blend(p, (r * sa) >> 24, ((g >> 8) * sa) >> 16, ((b >> 16) * sa) >> 8, sa);
  }
};

// ---------------------------------------------------------------------------
// Texture samples.

struct PixelContext {
  const uint32_t* texels = nullptr;
  uint32_t width = 0;
  uint32_t count = 0;
  uint32_t tintA = 0, tintR = 0, tintG = 0, tintB = 0;
};

// The nearest texel, transparent black outside the texture.
LUMO_FILLER_INLINE uint32_t SampleNearest(uint32_t u, uint32_t v, const PixelContext& c) {
  const uint32_t index = c.width * (v >> 16) + (u >> 16);
  return index < c.count ? c.texels[index] : 0u;
}

// The premultiplied bilinear sample of four taps (left, right, below left,
// below right) at the fractions fx, fy (odd, 1 .. 0xFFFF): each tap weighted
// by its bilinear weight and its own alpha.
LUMO_FILLER_INLINE uint32_t BilinearOfTaps(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11,
                                           uint32_t fx, uint32_t fy) {
  const uint32_t gx = 0x10000u - fx, gy = 0x10000u - fy;
#if defined(__SSE2__)
  // Every factor fits 16 bits, so (a * b) >> 16 is one unsigned high multiply:
  // first the four bilinear weights, then each scaled by its tap's alpha.
  // Each channel's sum of products stays below 255 * 254 and so fits a
  // 16-bit lane exactly.
  const __m128i texels = _mm_set_epi32(static_cast<int>(t11), static_cast<int>(t10),
                                       static_cast<int>(t01), static_cast<int>(t00));
  const __m128i w = _mm_mulhi_epu16(
      _mm_set_epi32(static_cast<int>(fx), static_cast<int>(gx), static_cast<int>(fx),
                    static_cast<int>(gx)),
      _mm_set_epi32(static_cast<int>(fy), static_cast<int>(fy), static_cast<int>(gy),
                    static_cast<int>(gy)));
  const __m128i weights = _mm_mulhi_epu16(w, _mm_srli_epi32(texels, 24));
  __m128i total = _mm_add_epi32(weights, _mm_srli_si128(weights, 8));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
  const uint32_t alpha = static_cast<uint32_t>(_mm_cvtsi128_si32(total));
  const __m128i w16 = _mm_packs_epi32(weights, weights); // W00 W01 W10 W11 twice
  const __m128i pairs = _mm_unpacklo_epi16(w16, w16);     // W00 W00 W01 W01 W10 W10 W11 W11
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_add_epi16(
      _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(pairs, pairs)),
      _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(pairs, pairs)));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  sum = _mm_srli_epi16(sum, 8);
  const uint32_t rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
  return (alpha << 24) | (rgb & 0xFFFFFFu);
#else
  const uint32_t w00 = (((gx * gy) >> 16) * (t00 >> 24)) >> 16;
  const uint32_t w01 = (((fx * gy) >> 16) * (t01 >> 24)) >> 16;
  const uint32_t w10 = (((gx * fy) >> 16) * (t10 >> 24)) >> 16;
  const uint32_t w11 = (((fx * fy) >> 16) * (t11 >> 24)) >> 16;
  const uint32_t alpha = w00 + w01 + w10 + w11;
  const uint32_t red = (t00 & 0xFF0000u) * w00 + (t01 & 0xFF0000u) * w01 +
                       (t10 & 0xFF0000u) * w10 + (t11 & 0xFF0000u) * w11;
  const uint32_t green = (t00 & 0xFF00u) * w00 + (t01 & 0xFF00u) * w01 + (t10 & 0xFF00u) * w10 +
                         (t11 & 0xFF00u) * w11;
  const uint32_t blue =
      (t00 & 0xFFu) * w00 + (t01 & 0xFFu) * w01 + (t10 & 0xFFu) * w10 + (t11 & 0xFFu) * w11;
  return (alpha << 24) | ((red >> 8) & 0xFF0000u) | ((green >> 8) & 0xFF00u) | (blue >> 8);
#endif
}

// The bilinear weight fraction of a coordinate already moved half a texel back.
constexpr uint32_t BilinearFraction(uint32_t shifted) { return (shifted & 0xFFFEu) + 1u; }

// The premultiplied bilinear sample around the point half a texel back; taps
// outside the texture are transparent black.
LUMO_FILLER_INLINE uint32_t SampleBilinear(uint32_t u, uint32_t v, const PixelContext& c) {
  const uint32_t up = u - 0x8000u;
  const uint32_t vp = v - 0x8000u;
  const uint32_t fu = up & 0xFFFF0000u;
  const uint32_t fv = vp & 0xFFFF0000u;
  const int32_t col = static_cast<int32_t>(fu) >> 16;
  const int32_t row = static_cast<int32_t>(fv) >> 16;
  const uint32_t i = static_cast<uint32_t>(row) * c.width + static_cast<uint32_t>(col);
  const uint32_t i01 = i + 1u, i10 = i + c.width, i11 = i10 + 1u;
  uint32_t t00, t01, t10, t11;
  if (i11 < c.count && i11 >= i) {
    // All four taps inside, the usual case (i11 >= i: no index wrapped).
    t00 = c.texels[i];
    t01 = c.texels[i01];
    t10 = c.texels[i10];
    t11 = c.texels[i11];
  } else {
    t00 = i < c.count ? c.texels[i] : 0u;
    t01 = i01 < c.count ? c.texels[i01] : 0u;
    t10 = i10 < c.count ? c.texels[i10] : 0u;
    t11 = i11 < c.count ? c.texels[i11] : 0u;
  }
  return BilinearOfTaps(t00, t01, t10, t11, BilinearFraction(up), BilinearFraction(vp));
}

// ---------------------------------------------------------------------------
// The pixel rule. at[] holds the interpolated attributes: a, r, g, b with
// vertex colours, then u, v when textured.

// The rule of the textured members on a sample s already taken.
template <Key K>
LUMO_FILLER_INLINE void ApplySample(uint8_t* p, uint32_t s, const int32_t* at, const PixelContext& c) {
  using D = Dst<K.fmt>;
  constexpr bool kBlend = (K.flags & kFillBlend) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  if constexpr (!kBlend && !kColor && !kTint) {
    (void)at, (void)c;
    D::Store(p, s);
  } else {
    const uint32_t sampleAlpha = s >> 24;
    if constexpr (kBlend) {
      if (sampleAlpha <= 8u)
        return;
    }
    uint32_t colour;
    uint32_t sa;
    if constexpr (!kColor && !kTint) {
      (void)at, (void)c;
      colour = s & 0xFFFFFFu;
      sa = sampleAlpha;
    } else {
      uint32_t fa, fr, fg, fb;
      if constexpr (kColor && kTint) {
        fa = (c.tintA * ClampChannel(at[0])) >> 24;
        fr = (c.tintR * ClampChannel(at[1])) >> 24;
        fg = (c.tintG * ClampChannel(at[2])) >> 24;
        fb = (c.tintB * ClampChannel(at[3])) >> 24;
      } else if constexpr (kColor) {
        fa = ClampChannel(at[0]) >> 16;
        fr = ClampChannel(at[1]) >> 16;
        fg = ClampChannel(at[2]) >> 16;
        fb = ClampChannel(at[3]) >> 16;
      } else {
        (void)at;
        fa = c.tintA;
        fr = c.tintR;
        fg = c.tintG;
        fb = c.tintB;
      }
      colour = ModulateRgb(s, fr, fg, fb);
      if constexpr (kBilinear)
        colour = ModulateRgb(colour, fa, fa, fa);
      sa = ((kBlend ? sampleAlpha : 255u) * fa) >> 8;
    }
    if (sa >= 240u)
      D::Store(p, colour);
    else if constexpr (kBilinear)
      D::BlendPremultiplied(p, colour, sa);
    else
      D::BlendStraight(p, colour, sa);
  }
}

template <Key K> LUMO_FILLER_INLINE void FillPixel(uint8_t* p, const int32_t* at, const PixelContext& c) {
  using D = Dst<K.fmt>;
  constexpr bool kTex = (K.flags & kFillTex) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;

  if constexpr (!kTex) {
    const uint32_t a = ClampChannel(at[0]);
    const uint32_t r = ClampChannel(at[1]);
    const uint32_t g = ClampChannel(at[2]);
    const uint32_t b = ClampChannel(at[3]);
    if (a > 0xF00000u)
      D::Store(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16));
    else if (a > 0x80000u)
      D::BlendUntextured(p, r, g, b, a >> 16);
  } else {
    constexpr int kU = kColor ? 4 : 0;
    const uint32_t u = static_cast<uint32_t>(at[kU]);
    const uint32_t v = static_cast<uint32_t>(at[kU + 1]);
    ApplySample<K>(p, kBilinear ? SampleBilinear(u, v, c) : SampleNearest(u, v, c), at, c);
  }
}

// ---------------------------------------------------------------------------
// Texel runs. Where a span walks one row of texels exactly one texel a pixel
// (an axis-aligned, unscaled triangle), every tap of every pixel is known to
// lie inside the texture before the span starts: the span then reads the taps
// straight along the row, eight pixels at a time with AVX2, and gives the
// same pixels as the pixel loop.

bool CpuHasAvx2();
inline std::atomic<bool> gRunsSimd{CpuHasAvx2()};
// False keeps the runs on the plain per-pixel form (tests compare both).
inline void SetSimdEnabled(bool enabled) { gRunsSimd.store(enabled && CpuHasAvx2()); }
inline bool IsSimdEnabled() { return gRunsSimd.load(std::memory_order_relaxed); }

// The first texel of the run of a span of n pixels from (u, v) stepping
// (du, dv), or null when the span is not one. A run steps exactly one texel
// right a pixel, stays on one texel row (bilinear: one pair of rows) and has
// every tap inside the texture with no index wrapping.
template <bool kBilinear>
LUMO_FILLER_INLINE const uint32_t* TexelRun(uint32_t u, uint32_t v, int32_t du, int32_t dv,
                                            int32_t n, const PixelContext& c) {
  if (du <= 0 || c.texels == nullptr)
    return nullptr;
  const int64_t last = n - 1;
  uint32_t first;
  uint64_t end; // one past the last texel read
  if constexpr (!kBilinear) {
    // The shifts of the nearest fetch are logical.
    const int64_t u0 = u, v0 = v;
    const int64_t uEnd = u0 + last * du, vEnd = v0 + last * dv;
    if (uEnd > 0xFFFFFFFFll || (uEnd >> 16) - (u0 >> 16) != last)
      return nullptr;
    if (vEnd < 0 || vEnd > 0xFFFFFFFFll || (vEnd >> 16) != (v0 >> 16))
      return nullptr;
    first = c.width * (v >> 16) + (u >> 16);
    end = uint64_t(first) + uint64_t(n);
  } else {
    // The bilinear fetch's are arithmetic, half a texel back.
    const int64_t u0 = static_cast<int32_t>(u - 0x8000u), v0 = static_cast<int32_t>(v - 0x8000u);
    const int64_t uEnd = u0 + last * du, vEnd = v0 + last * dv;
    if (uEnd > INT32_MAX || (uEnd >> 16) - (u0 >> 16) != last)
      return nullptr;
    if (vEnd < INT32_MIN || vEnd > INT32_MAX || (vEnd >> 16) != (v0 >> 16))
      return nullptr;
    first = static_cast<uint32_t>(static_cast<int32_t>(v0 >> 16)) * c.width +
            static_cast<uint32_t>(static_cast<int32_t>(u0 >> 16));
    end = uint64_t(first) + uint64_t(n) + c.width + 1u;
  }
  return end <= c.count ? c.texels + first : nullptr;
}

// One pixel of a run: the sample from the run's taps, then the member's rule.
template <Key K>
LUMO_FILLER_INLINE void RunPixel(uint8_t* p, const uint32_t* taps, const int32_t* at,
                                 const PixelContext& c) {
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  constexpr int kU = (K.flags & kFillVertexColor) ? 4 : 0;
  uint32_t s;
  if constexpr (kBilinear)
    s = BilinearOfTaps(taps[0], taps[1], taps[c.width], taps[c.width + 1],
                       BilinearFraction(static_cast<uint32_t>(at[kU]) - 0x8000u),
                       BilinearFraction(static_cast<uint32_t>(at[kU + 1]) - 0x8000u));
  else
    s = taps[0];
  ApplySample<K>(p, s, at, c);
}

template <Key K>
void RunSpanPlain(uint8_t* p, int32_t n, const uint32_t* run, int32_t* at, const int32_t* dX,
                  int count, const PixelContext& c) {
  for (int32_t i = 0; i < n; ++i, p += Dst<K.fmt>::kSize) {
    RunPixel<K>(p, run + i, at, c);
    for (int k = 0; k < count; ++k)
      at[k] = Add32(at[k], dX[k]);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMO_RASTER_SIMD 1
#define LUMO_RASTER_AVX2 __attribute__((target("avx2")))

// Per 32-bit lane: each channel of the pixel times the lane's w (0..255),
// shifted right by 8; the alpha byte cleared.
LUMO_RASTER_AVX2 inline __m256i Weigh8(__m256i pixels, __m256i w) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                                          0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ws = _mm256_shuffle_epi8(w, spread);
  const __m256i lo = _mm256_srli_epi16(
      _mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), _mm256_unpacklo_epi8(ws, zero)), 8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), _mm256_unpackhi_epi8(ws, zero)), 8);
  return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0xFFFFFF));
}

// Eight bilinear samples of the taps t00, t01, t10, t11 from the fractions of
// (u, v) moved back.
LUMO_RASTER_AVX2 inline __m256i BilinearOfTaps8(__m256i t00, __m256i t01, __m256i t10, __m256i t11,
                                                __m256i up, __m256i vp) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i fracMask = _mm256_set1_epi32(0xFFFE);
  const __m256i full = _mm256_set1_epi32(0x10000);
  const __m256i fx = _mm256_add_epi32(_mm256_and_si256(up, fracMask), one);
  const __m256i fy = _mm256_add_epi32(_mm256_and_si256(vp, fracMask), one);
  const __m256i gx = _mm256_sub_epi32(full, fx), gy = _mm256_sub_epi32(full, fy);
  // Every factor fits the low 16 bits of its lane: (a * b) >> 16 is a high multiply.
  const __m256i w00 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, gy), _mm256_srli_epi32(t00, 24));
  const __m256i w01 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, gy), _mm256_srli_epi32(t01, 24));
  const __m256i w10 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, fy), _mm256_srli_epi32(t10, 24));
  const __m256i w11 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, fy), _mm256_srli_epi32(t11, 24));
  const __m256i alpha =
      _mm256_add_epi32(_mm256_add_epi32(w00, w01), _mm256_add_epi32(w10, w11));
  // Each weight (at most 254) spread over its pixel's four 16-bit channels; a
  // channel's sum of products stays below 255 * 255.
  const __m256i spread = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0,
                                          -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
  const __m256i spreadHi = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12,
                                            -1, 8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1,
                                            12, -1);
  const __m256i zero = _mm256_setzero_si256();
  auto term = [&](__m256i t, __m256i w, __m256i& lo, __m256i& hi) LUMO_RASTER_AVX2 {
    lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero),
                                                 _mm256_shuffle_epi8(w, spread)));
    hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero),
                                                 _mm256_shuffle_epi8(w, spreadHi)));
  };
  __m256i lo = zero, hi = zero;
  term(t00, w00, lo, hi);
  term(t01, w01, lo, hi);
  term(t10, w10, lo, hi);
  term(t11, w11, lo, hi);
  const __m256i rgb = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
  return _mm256_or_si256(_mm256_and_si256(rgb, _mm256_set1_epi32(0xFFFFFF)),
                         _mm256_slli_epi32(alpha, 24));
}

// Eight bilinear samples of a run from the fractions of (u, v) moved back.
LUMO_RASTER_AVX2 inline __m256i Bilinear8(const uint32_t* taps, uint32_t width, __m256i up, __m256i vp) {
  return BilinearOfTaps8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + 1)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + width)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + width + 1)),
                         up, vp);
}

// Eight texels at the indices i, transparent black where i >= c.count
// (unsigned, as the pixel loop compares them); lanes outside read nothing.
LUMO_RASTER_AVX2 inline __m256i Gather8(__m256i i, const PixelContext& c) {
  const __m256i count = _mm256_set1_epi32(static_cast<int>(c.count));
  const __m256i outside = _mm256_cmpeq_epi32(_mm256_max_epu32(i, count), i);
  const __m256i inside = _mm256_andnot_si256(outside, _mm256_set1_epi32(-1));
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(c.texels),
                                     i, inside, 4);
}

// The nearest samples of eight pixels at (u, v), as SampleNearest takes them.
LUMO_RASTER_AVX2 inline __m256i SampleNearest8(__m256i u, __m256i v, const PixelContext& c) {
  const __m256i width = _mm256_set1_epi32(static_cast<int>(c.width));
  return Gather8(_mm256_add_epi32(_mm256_mullo_epi32(width, _mm256_srli_epi32(v, 16)),
                                  _mm256_srli_epi32(u, 16)),
                 c);
}

// The bilinear samples of eight pixels at (u, v), as SampleBilinear takes
// them: its fast case reads four taps all below the count, its slow case
// checks each, and each tap checked alone gives both.
LUMO_RASTER_AVX2 inline __m256i SampleBilinear8(__m256i u, __m256i v, const PixelContext& c) {
  const __m256i half = _mm256_set1_epi32(0x8000), one = _mm256_set1_epi32(1);
  const __m256i width = _mm256_set1_epi32(static_cast<int>(c.width));
  const __m256i up = _mm256_sub_epi32(u, half), vp = _mm256_sub_epi32(v, half);
  const __m256i i = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vp, 16), width),
                                     _mm256_srai_epi32(up, 16));
  const __m256i i10 = _mm256_add_epi32(i, width);
  return BilinearOfTaps8(Gather8(i, c), Gather8(_mm256_add_epi32(i, one), c), Gather8(i10, c),
                         Gather8(_mm256_add_epi32(i10, one), c), up, vp);
}

// 16-bit destinations: eight pixels widened to 32-bit lanes and back.
LUMO_RASTER_AVX2 inline __m256i Load16x8(const uint8_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
LUMO_RASTER_AVX2 inline void Put16x8(uint8_t* p, __m256i v) {
  const __m256i packed = _mm256_packus_epi32(v, v); // every lane already below 0x10000
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
}

template <Fmt F> struct Dst8;

template <uint32_t kRedBlue, uint32_t kGreen, int kR, int kG, int kB> struct Dst16x8 {
  // The 16-bit pack of 0x00RRGGBB: each field from the top bits of its channel.
  LUMO_RASTER_AVX2 static __m256i Pack(__m256i c) {
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(c, kR), _mm256_set1_epi32(kRedBlue & 0xFF00));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(c, kG), _mm256_set1_epi32(kGreen));
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(c, kB), _mm256_set1_epi32(0x1F));
    return _mm256_or_si256(_mm256_or_si256(r, g), b);
  }
  LUMO_RASTER_AVX2 static __m256i Load(const uint8_t* p) { return Load16x8(p); }
  LUMO_RASTER_AVX2 static void Put(uint8_t* p, __m256i v) { Put16x8(p, v); }
  LUMO_RASTER_AVX2 static __m256i Store(__m256i c) { return Pack(c); }
  // d x ((255 - sa) >> 3) >> 5 per field, plus the packed source term.
  LUMO_RASTER_AVX2 static __m256i Blend(__m256i d, __m256i term, __m256i sa) {
    const __m256i k = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(255), sa), 3);
    const __m256i rb = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, _mm256_set1_epi32(kRedBlue)), k), 5),
        _mm256_set1_epi32(kRedBlue));
    const __m256i g = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, _mm256_set1_epi32(kGreen)), k), 5),
        _mm256_set1_epi32(kGreen));
    return _mm256_and_si256(_mm256_add_epi32(_mm256_or_si256(rb, g), Pack(term)),
                            _mm256_set1_epi32(0xFFFF));
  }
  LUMO_RASTER_AVX2 static __m256i BlendStraight(__m256i d, __m256i c, __m256i sa) {
    return Blend(d, Weigh8(c, sa), sa);
  }
  LUMO_RASTER_AVX2 static __m256i BlendPremultiplied(__m256i d, __m256i c, __m256i sa) {
    return Blend(d, c, sa);
  }
};
template <> struct Dst8<Fmt::k565> : Dst16x8<0xF81Fu, 0x7E0u, 8, 5, 3> {};
template <> struct Dst8<Fmt::k555> : Dst16x8<0x7C1Fu, 0x3E0u, 9, 6, 3> {};

template <> struct Dst8<Fmt::k888> {
  LUMO_RASTER_AVX2 static __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  LUMO_RASTER_AVX2 static void Put(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  LUMO_RASTER_AVX2 static __m256i Store(__m256i c) {
    return _mm256_or_si256(c, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  }
  LUMO_RASTER_AVX2 static __m256i BlendStraight(__m256i d, __m256i c, __m256i sa) {
    return BlendPremultiplied(d, Weigh8(c, sa), sa);
  }
  LUMO_RASTER_AVX2 static __m256i BlendPremultiplied(__m256i d, __m256i c, __m256i sa) {
    const __m256i k = _mm256_sub_epi32(_mm256_set1_epi32(255), sa);
    return Store(_mm256_add_epi32(Weigh8(d, k), c));
  }
};

// 1/l for l from 1 to 256, rounded to single precision and then raised by one
// unit in the last place: for every x below 2^17 the truncated single-precision
// product x * (1/l) is then the integer quotient x / l (each case is checked
// by the tests).
LUMO_RASTER_AVX2 inline __m256 Reciprocal8(__m256i l) {
  const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(l));
  return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(r), _mm256_set1_epi32(1)));
}
LUMO_RASTER_AVX2 inline __m256i Quotient8(__m256i x, __m256 reciprocal) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), reciprocal));
}

template <> struct Dst8<Fmt::k8888> : Dst8<Fmt::k888> {
  // The covered share L divides each channel's sum, which stays below 2^17:
  // one reciprocal of L serves the three channels.
  LUMO_RASTER_AVX2 __attribute__((always_inline)) static __m256i Blend(__m256i d, __m256i b,
                                                                      __m256i sa) {
    const __m256i k256 = _mm256_set1_epi32(256), ff = _mm256_set1_epi32(0xFF);
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i ks = _mm256_sub_epi32(k256, sa);
    const __m256i l = _mm256_sub_epi32(
        k256, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(k256, da), ks), 8));
    const __m256 reciprocal = Reciprocal8(_mm256_max_epi32(l, _mm256_set1_epi32(1)));
    auto channel = [&](int shift) LUMO_RASTER_AVX2 {
      const __m256i dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), ff);
      const __m256i bc = _mm256_and_si256(_mm256_srli_epi32(b, shift), ff);
      const __m256i x = _mm256_add_epi32(
          _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(dc, da), 8), ks),
          _mm256_slli_epi32(bc, 8));
      return _mm256_slli_epi32(_mm256_and_si256(Quotient8(x, reciprocal), ff), shift);
    };
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_sub_epi32(l, _mm256_set1_epi32(1)), 24),
                        channel(16)),
        _mm256_or_si256(channel(8), channel(0)));
    return _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(l, _mm256_setzero_si256()));
  }
  LUMO_RASTER_AVX2 static __m256i BlendStraight(__m256i d, __m256i c, __m256i sa) {
    return Blend(d, Weigh8(c, sa), sa);
  }
  LUMO_RASTER_AVX2 static __m256i BlendPremultiplied(__m256i d, __m256i c, __m256i sa) {
    return Blend(d, c, sa);
  }
};

// The end of the rule on eight pixels: skipped lanes keep their pixel, lanes
// of sa >= 240 store the colour, the others blend it.
template <Key K>
LUMO_RASTER_AVX2 inline void Finish8(uint8_t* p, __m256i colour, __m256i sa, __m256i skip) {
  using D = Dst8<K.fmt>;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  const int skipped = _mm256_movemask_epi8(skip);
  if (skipped == -1)
    return;
  const __m256i opaque = _mm256_cmpeq_epi32(_mm256_max_epu32(sa, _mm256_set1_epi32(240)), sa);
  const __m256i stored = D::Store(colour);
  if (skipped == 0 && _mm256_movemask_epi8(opaque) == -1) {
    D::Put(p, stored);
    return;
  }
  const __m256i d = D::Load(p);
  const __m256i blended =
      kBilinear ? D::BlendPremultiplied(d, colour, sa) : D::BlendStraight(d, colour, sa);
  D::Put(p, _mm256_blendv_epi8(_mm256_blendv_epi8(blended, stored, opaque), d, skip));
}

// Each channel of the pixels times its factor in the matching 16-bit lane of
// lo / hi (the pixels' unpacked halves), keeping bits 8..15 of each product.
LUMO_RASTER_AVX2 inline __m256i Modulate8(__m256i pixels, __m256i lo, __m256i hi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i l = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), lo), 8);
  const __m256i h = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), hi), 8);
  return _mm256_and_si256(_mm256_packus_epi16(l, h), _mm256_set1_epi32(0xFFFFFF));
}

// The attribute k of eight pixels from its value at the first.
LUMO_RASTER_AVX2 inline __m256i Lanes8(int32_t value, int32_t step) {
  return _mm256_add_epi32(_mm256_set1_epi32(value),
                          _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm256_set1_epi32(step)));
}

// Three 16-bit factors as the b, g, r lanes of every pixel.
LUMO_RASTER_AVX2 inline __m256i Factors16(uint32_t r, uint32_t g, uint32_t b) {
  return _mm256_set1_epi64x(static_cast<long long>(((uint64_t(r) & 0xFFFF) << 32) |
                                                   ((uint64_t(g) & 0xFFFF) << 16) |
                                                   (uint64_t(b) & 0xFFFF)));
}

// The colour factors of eight pixels: each channel's in the matching 16-bit
// lane of lo / hi, alpha's spread the same way in faLo / faHi and alone in fa.
struct Factors8 {
  __m256i lo, hi, fa, faLo, faHi;
};

// The factors of the member from the first pixel's attributes at[] and the steps.
template <Key K>
LUMO_RASTER_AVX2 inline Factors8 FactorsOf8(const int32_t* at, const int32_t* dX,
                                            const PixelContext& c) {
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  const __m256i zero = _mm256_setzero_si256();
  Factors8 f;
  if constexpr (kColor) {
    auto factor = [&](int k, uint32_t tintValue) LUMO_RASTER_AVX2 {
      const __m256i v = _mm256_min_epi32(_mm256_max_epi32(Lanes8(at[k], dX[k]), zero),
                                         _mm256_set1_epi32(0xFFFFFF));
      if constexpr (kTint)
        return _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(tintValue)), v), 24);
      else
        return _mm256_srli_epi32(v, 16);
    };
    // Every factor is at most 255 here: one byte of a factor pixel each.
    f.fa = factor(0, c.tintA);
    const __m256i packed = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(factor(1, c.tintR), 16),
                        _mm256_slli_epi32(factor(2, c.tintG), 8)),
        factor(3, c.tintB));
    f.lo = _mm256_unpacklo_epi8(packed, zero);
    f.hi = _mm256_unpackhi_epi8(packed, zero);
    const __m256i spread = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(f.fa, 16), _mm256_slli_epi32(f.fa, 8)), f.fa);
    f.faLo = _mm256_unpacklo_epi8(spread, zero);
    f.faHi = _mm256_unpackhi_epi8(spread, zero);
  } else if constexpr (kTint) {
    (void)at, (void)dX, (void)zero;
    f.lo = f.hi = Factors16(c.tintR, c.tintG, c.tintB);
    f.faLo = f.faHi = Factors16(c.tintA, c.tintA, c.tintA);
    f.fa = _mm256_set1_epi32(static_cast<int>(c.tintA));
  } else {
    (void)at, (void)dX, (void)c;
    f.lo = f.hi = f.fa = f.faLo = f.faHi = zero;
  }
  return f;
}

// The member's rule on eight samples with their factors.
template <Key K>
LUMO_RASTER_AVX2 inline void Rule8(uint8_t* p, __m256i s, const Factors8& f) {
  using D = Dst8<K.fmt>;
  constexpr bool kBlend = (K.flags & kFillBlend) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sampleAlpha = _mm256_srli_epi32(s, 24);
  const __m256i skip = kBlend ? _mm256_cmpgt_epi32(_mm256_set1_epi32(9), sampleAlpha) : zero;
  if constexpr (!kColor && !kTint) {
    (void)f;
    if constexpr (!kBlend)
      D::Put(p, D::Store(s));
    else
      Finish8<K>(p, _mm256_and_si256(s, _mm256_set1_epi32(0xFFFFFF)), sampleAlpha, skip);
  } else {
    __m256i colour = Modulate8(s, f.lo, f.hi);
    if constexpr (kBilinear)
      colour = Modulate8(colour, f.faLo, f.faHi);
    const __m256i sa = _mm256_srli_epi32(
        _mm256_mullo_epi32(kBlend ? sampleAlpha : _mm256_set1_epi32(255), f.fa), 8);
    Finish8<K>(p, colour, sa, skip);
  }
}

// The attribute k of the pixel `from` pixels along a span from at[] (the
// pixel loop's steps, added at once).
LUMO_FILLER_INLINE int32_t AttributeAt(const int32_t* at, const int32_t* dX, int k, int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[k]) +
                              static_cast<uint32_t>(from) * static_cast<uint32_t>(dX[k]));
}

// The rule along a span whose first pixel has the attributes at[]. The
// factors of a span whose colours do not change along it (untinted by vertex
// colours, or one colour at both ends) are the same for every eight pixels and
// are worked out once.
template <Key K> class SpanRule8 {
public:
  LUMO_RASTER_AVX2 SpanRule8(const int32_t* at, const int32_t* dX, const PixelContext& c)
      : mAt(at), mDX(dX), mContext(c), mFactors(FactorsOf8<K>(at, dX, c)),
        mFixed(!(K.flags & kFillVertexColor) || (dX[0] | dX[1] | dX[2] | dX[3]) == 0) {}
  // The rule on the eight samples of the pixels from `from` on.
  LUMO_RASTER_AVX2 __attribute__((always_inline)) void operator()(uint8_t* p, __m256i s,
                                                                   int32_t from) {
    if constexpr ((K.flags & kFillVertexColor) != 0) {
      if (!mFixed) {
        const int32_t colours[4] = {AttributeAt(mAt, mDX, 0, from), AttributeAt(mAt, mDX, 1, from),
                                    AttributeAt(mAt, mDX, 2, from), AttributeAt(mAt, mDX, 3, from)};
        mFactors = FactorsOf8<K>(colours, mDX, mContext);
      }
    }
    Rule8<K>(p, s, mFactors);
  }

private:
  const int32_t* mAt;
  const int32_t* mDX;
  const PixelContext& mContext;
  Factors8 mFactors;
  bool mFixed;
};

template <Key K>
LUMO_RASTER_AVX2 void RunSpanAvx2(uint8_t* p, int32_t n, const uint32_t* run, int32_t* at,
                                  const int32_t* dX, int count, const PixelContext& c) {
  // Textured members step u, v and, with vertex colours, a, r, g, b: a
  // count known here, so that the steps unroll.
  constexpr int kCount = (K.flags & kFillVertexColor) ? 6 : 2;
  (void)count;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  constexpr int kU = (K.flags & kFillVertexColor) ? 4 : 0;
  constexpr int kSize = Dst<K.fmt>::kSize;
  int32_t i = 0;
  SpanRule8<K> rule(at, dX, c);
  if constexpr (kBilinear) {
    // Whole-texel steps at a texel centre: the left tap takes all the weight,
    // 0xFFFE, and the other three none.
    if (((dX[kU] | dX[kU + 1]) & 0xFFFF) == 0 &&
        BilinearFraction(static_cast<uint32_t>(at[kU]) - 0x8000u) == 1u &&
        BilinearFraction(static_cast<uint32_t>(at[kU + 1]) - 0x8000u) == 1u) {
      const __m256i w00 = _mm256_set1_epi32(0xFFFE);
      for (; i + 8 <= n; i += 8, p += 8 * kSize) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + i));
        const __m256i w = _mm256_mulhi_epu16(w00, _mm256_srli_epi32(t, 24));
        rule(p, _mm256_or_si256(Weigh8(t, w), _mm256_slli_epi32(w, 24)), i);
      }
    }
  }
  for (; i + 8 <= n; i += 8, p += 8 * kSize) {
    __m256i s;
    if constexpr (kBilinear)
      s = Bilinear8(run + i, c.width, Lanes8(Sub32(AttributeAt(at, dX, kU, i), 0x8000), dX[kU]),
                    Lanes8(Sub32(AttributeAt(at, dX, kU + 1, i), 0x8000), dX[kU + 1]));
    else
      s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + i));
    rule(p, s, i);
  }
  // The attributes stepped past the whole groups of eight.
  for (int k = 0; k < kCount; ++k)
    at[k] = AttributeAt(at, dX, k, i);
  const int32_t rest = n - i;
  if (rest >= 4) {
    // The last few pixels through copies: the taps they read (bilinear: two
    // rows of rest + 1, nine texels apart) and their pixels, which go back.
    alignas(32) uint32_t taps[18] = {};
    alignas(32) uint8_t pixels[32] = {};
    std::memcpy(taps, run + i, sizeof(uint32_t) * size_t(rest + (kBilinear ? 1 : 0)));
    if constexpr (kBilinear)
      std::memcpy(taps + 9, run + i + c.width, sizeof(uint32_t) * size_t(rest + 1));
    std::memcpy(pixels, p, size_t(rest) * kSize);
    __m256i s;
    if constexpr (kBilinear)
      s = Bilinear8(taps, 9, Lanes8(Sub32(at[kU], 0x8000), dX[kU]),
                    Lanes8(Sub32(at[kU + 1], 0x8000), dX[kU + 1]));
    else
      s = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps));
    rule(pixels, s, 0);
    std::memcpy(p, pixels, size_t(rest) * kSize);
    for (int k = 0; k < kCount; ++k)
      at[k] = static_cast<int32_t>(static_cast<uint32_t>(at[k]) +
                                   static_cast<uint32_t>(rest) * static_cast<uint32_t>(dX[k]));
    return;
  }
  RunSpanPlain<K>(p, rest, run + i, at, dX, kCount, c);
}
// A textured span that is no run (rotated or scaled): eight pixels at a time,
// their taps gathered one by one, the last few through the pixel loop.
template <Key K>
LUMO_RASTER_AVX2 void GatherSpanAvx2(uint8_t* p, int32_t n, int32_t* at, const int32_t* dX,
                                     int count, const PixelContext& c) {
  // Textured members step u, v and, with vertex colours, a, r, g, b: a
  // count known here, so that the steps unroll.
  constexpr int kCount = (K.flags & kFillVertexColor) ? 6 : 2;
  (void)count;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  constexpr int kU = (K.flags & kFillVertexColor) ? 4 : 0;
  constexpr int kSize = Dst<K.fmt>::kSize;
  int32_t i = 0;
  SpanRule8<K> rule(at, dX, c);
  for (; i + 8 <= n; i += 8, p += 8 * kSize) {
    const __m256i u = Lanes8(AttributeAt(at, dX, kU, i), dX[kU]);
    const __m256i v = Lanes8(AttributeAt(at, dX, kU + 1, i), dX[kU + 1]);
    rule(p, kBilinear ? SampleBilinear8(u, v, c) : SampleNearest8(u, v, c), i);
  }
  for (int k = 0; k < kCount; ++k)
    at[k] = AttributeAt(at, dX, k, i);
  for (; i < n; ++i, p += kSize) {
    FillPixel<K>(p, at, c);
    for (int k = 0; k < kCount; ++k)
      at[k] = Add32(at[k], dX[k]);
  }
}
#endif


// The pixel loop: n pixels from p, the attributes stepping after each.
template <Key K>
LUMO_FILLER_INLINE void DrawPixels(uint8_t* p, int32_t n, int32_t* at, const int32_t* dX,
                                   int count, const PixelContext& c) {
  for (int32_t i = 0; i < n; ++i, p += Dst<K.fmt>::kSize) {
    FillPixel<K>(p, at, c);
    for (int k = 0; k < count; ++k)
      at[k] = Add32(at[k], dX[k]);
  }
}

template <Key K>
LUMO_FILLER_INLINE void DrawRun(uint8_t* p, int32_t n, const uint32_t* run, int32_t* at,
                                const int32_t* dX, int count, const PixelContext& c) {
#if defined(LUMO_RASTER_SIMD)
  if (IsSimdEnabled()) {
    // Copies go to the vector form, so that the caller's attributes never
    // have their address taken and stay in registers through its pixel loop.
    int32_t attributes[6], steps[6];
    std::copy(at, at + count, attributes);
    std::copy(dX, dX + count, steps);
    RunSpanAvx2<K>(p, n, run, attributes, steps, count, c);
    std::copy(attributes, attributes + count, at);
    return;
  }
#endif
  RunSpanPlain<K>(p, n, run, at, dX, count, c);
}

// Draws a span of n pixels, as runs where it has them. A step a little off
// one texel (a slightly scaled triangle) breaks a span into a few runs, found
// by halving since every start of a run is one.
template <Key K>
LUMO_FILLER_INLINE void DrawSpan(uint8_t* p, int32_t n, int32_t* at, const int32_t* dX, int count,
                                 const PixelContext& c) {
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;
  constexpr int kU = (K.flags & kFillVertexColor) ? 4 : 0;
  constexpr int kSize = Dst<K.fmt>::kSize;
  constexpr int32_t kMinRun = 16;
  const int32_t du = dX[kU], dv = dX[kU + 1];
  auto runOf = [&](int32_t length) {
    return TexelRun<kBilinear>(static_cast<uint32_t>(at[kU]), static_cast<uint32_t>(at[kU + 1]),
                               du, dv, length, c);
  };
  if (n >= kMinRun) {
    if (const uint32_t* run = runOf(n)) {
      DrawRun<K>(p, n, run, at, dX, count, c);
      return;
    }
    // Within two texels of one a pixel over the whole span: a few runs.
    const int64_t drift = (int64_t(du) - 0x10000) * n, creep = int64_t(dv) * n;
    if (drift >= -0x20000 && drift <= 0x20000 && creep >= -0x20000 && creep <= 0x20000) {
      for (int piece = 0; piece < 4 && n >= kMinRun; ++piece) {
        int32_t good = 0, bad = n; // the longest run from here is at least good, less than bad
        while (bad - good > 1) {
          const int32_t mid = good + (bad - good) / 2;
          (runOf(mid) ? good : bad) = mid;
        }
        if (good >= kMinRun) {
          DrawRun<K>(p, good, runOf(good), at, dX, count, c);
        } else {
          good = std::max(good, int32_t(1));
          DrawPixels<K>(p, good, at, dX, count, c);
        }
        p += std::ptrdiff_t(good) * kSize;
        n -= good;
        if (n >= kMinRun) {
          if (const uint32_t* run = runOf(n)) {
            DrawRun<K>(p, n, run, at, dX, count, c);
            return;
          }
        }
      }
    }
  }
#if defined(LUMO_RASTER_SIMD)
  if (n >= 8 && c.texels != nullptr && IsSimdEnabled()) {
    int32_t attributes[6], steps[6];
    std::copy(at, at + count, attributes);
    std::copy(dX, dX + count, steps);
    GatherSpanAvx2<K>(p, n, attributes, steps, count, c);
    std::copy(attributes, attributes + count, at);
    return;
  }
#endif
  DrawPixels<K>(p, n, at, dX, count, c);
}

// ---------------------------------------------------------------------------
// The filler: sort, reject, set up the long edge and the gradients, then walk
// the two halves row by row.

inline constexpr int32_t FixedVertex::*kAttributeFields[6] = {
    &FixedVertex::a, &FixedVertex::r, &FixedVertex::g,
    &FixedVertex::b, &FixedVertex::u, &FixedVertex::v};

template <Key K>
void Fill(const FixedVertex* vertices, void* bits, int32_t pitch, const TextureInfo* texture,
          const FillColor* tint) {
  constexpr bool kTex = (K.flags & kFillTex) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  if constexpr (!kTex && !kColor) {
    (void)vertices, (void)bits, (void)pitch, (void)texture, (void)tint;
  } else {
    constexpr int kSize = Dst<K.fmt>::kSize;
    constexpr int kFirst = kColor ? 0 : 4;
    constexpr int kCount = (kTex ? 6 : 4) - kFirst;

    PixelContext ctx;
    if constexpr (kTex) {
      ctx.texels = texture->texels;
      ctx.width = static_cast<uint32_t>(texture->width);
      ctx.count = static_cast<uint32_t>(texture->count);
    }
    if constexpr (kTint) {
      ctx.tintA = static_cast<uint32_t>(tint->a);
      ctx.tintR = static_cast<uint32_t>(tint->r);
      ctx.tintG = static_cast<uint32_t>(tint->g);
      ctx.tintB = static_cast<uint32_t>(tint->b);
    }

    // The untextured tint members tint copies of the corners, fraction kept.
    [[maybe_unused]] FixedVertex tinted[3];
    const FixedVertex* records = vertices;
    if constexpr (!kTex && kTint) {
      for (int i = 0; i < 3; ++i) {
        tinted[i].x = vertices[i].x;
        tinted[i].y = vertices[i].y;
        tinted[i].a = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].a) * ctx.tintA) >> 8);
        tinted[i].r = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].r) * ctx.tintR) >> 8);
        tinted[i].g = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].g) * ctx.tintG) >> 8);
        tinted[i].b = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].b) * ctx.tintB) >> 8);
      }
      records = tinted;
    }

    const FixedVertex* v0 = &records[0];
    const FixedVertex* v1 = &records[1];
    const FixedVertex* v2 = &records[2];
    if (v0->y > v1->y)
      std::swap(v0, v1);
    if (v1->y > v2->y)
      std::swap(v1, v2);
    if (v0->y > v1->y)
      std::swap(v0, v1);

    const int32_t row0 = Ceil16(v0->y);
    const int32_t row2 = Ceil16(v2->y);
    if (row0 == row2)
      return;
    const int32_t row1 = Ceil16(v1->y);

    const int64_t rLong = Recip48(Sub32(v2->y, v0->y));
    const int32_t dxLong = SlopeMul(Sub32(v2->x, v0->x), rLong);
    const int32_t dy01 = Sub32(v1->y, v0->y);
    const int32_t xMid = Add32(v0->x, FixMul16(dxLong, dy01));
    if (xMid == v1->x)
      return;
    const bool longLeft = xMid < v1->x;

    // Short edges, and whether any edge is too steep for its slope.
    bool steep = !SlopeFits(Sub32(v2->x, v0->x), rLong);
    int32_t dxUpper = 0, dxLower = 0;
    if (row1 > row0) {
      const int64_t r = Recip48(dy01);
      dxUpper = SlopeMul(Sub32(v1->x, v0->x), r);
      steep = steep || !SlopeFits(Sub32(v1->x, v0->x), r);
    }
    if (row2 > row1) {
      const int64_t r = Recip48(Sub32(v2->y, v1->y));
      dxLower = SlopeMul(Sub32(v2->x, v1->x), r);
      steep = steep || !SlopeFits(Sub32(v2->x, v1->x), r);
    }
    int32_t spanMin = 0, spanMax = 0;
    if (steep) {
      spanMin = Ceil16(std::min(v0->x, std::min(v1->x, v2->x)));
      spanMax = Ceil16(std::max(v0->x, std::max(v1->x, v2->x)));
    }

    const int32_t pre0 = Sub32(Shl16(row0), v0->y);
    int32_t xLong = Add32(v0->x, FixMul16(dxLong, pre0));

    int32_t dLong[kCount > 0 ? kCount : 1];
    int32_t aLong[kCount > 0 ? kCount : 1];
    int32_t dX[kCount > 0 ? kCount : 1];
    const int64_t rWidth = Recip48(Sub32(v1->x, xMid));
    for (int k = 0; k < kCount; ++k) {
      const auto field = kAttributeFields[kFirst + k];
      const int32_t a0 = v0->*field, a1 = v1->*field, a2 = v2->*field;
      dLong[k] = SlopeMul(Sub32(a2, a0), rLong);
      aLong[k] = Add32(a0, FixMul16(dLong[k], pre0));
      const int64_t aMid = int64_t(a0) + ((int64_t(dLong[k]) * int64_t(dy01)) >> 16);
      const uint64_t p = static_cast<uint64_t>(int64_t(a1) - aMid) * static_cast<uint64_t>(rWidth);
      dX[k] = static_cast<int32_t>(static_cast<int64_t>(p) >> 32);
    }

    const int32_t rowStep = static_cast<int32_t>(static_cast<uint32_t>(pitch) & ~uint32_t(kSize - 1));
    uint8_t* row = static_cast<uint8_t*>(bits) + std::ptrdiff_t(row0) * rowStep;

    auto span = [&](int32_t xShort) __attribute__((always_inline)) {
      const int32_t xl = longLeft ? xLong : xShort;
      const int32_t xr = longLeft ? xShort : xLong;
      int32_t fl = FixedCeil(xl);
      const int32_t fr = FixedCeil(xr);
      int32_t first = fl >> 16;
      int32_t n = Sub32(fr, fl) >> 16;
      if (steep) {
        first = std::max(first, spanMin);
        n = std::min(fr >> 16, spanMax) - first;
        fl = Shl16(first);
      }
      if (n <= 0)
        return;
      const int32_t t = Sub32(fl, xLong);
      int32_t at[kCount > 0 ? kCount : 1];
      for (int k = 0; k < kCount; ++k)
        at[k] = Add32(aLong[k], FixMul16(dX[k], t));
      uint8_t* p = row + std::ptrdiff_t(first) * kSize;
      if constexpr (kTex)
        DrawSpan<K>(p, n, at, dX, kCount, ctx);
      else
        DrawPixels<K>(p, n, at, dX, kCount, ctx);
    };
    auto nextRow = [&]() __attribute__((always_inline)) {
      xLong = Add32(xLong, dxLong);
      for (int k = 0; k < kCount; ++k)
        aLong[k] = Add32(aLong[k], dLong[k]);
      row += rowStep;
    };

    if (row1 > row0) {
      int32_t xShort = Add32(v0->x, FixMul16(dxUpper, pre0));
      for (int32_t y = row0; y < row1; ++y) {
        span(xShort);
        xShort = Add32(xShort, dxUpper);
        nextRow();
      }
    }
    if (row2 > row1) {
      const int32_t pre1 = Sub32(Shl16(row1), v1->y);
      int32_t xShort = Add32(v1->x, FixMul16(dxLower, pre1));
      for (int32_t y = row1; y < row2; ++y) {
        span(xShort);
        xShort = Add32(xShort, dxLower);
        nextRow();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The table and the named members.

template <size_t... I>
constexpr std::array<TriangleFiller, 128> MakeFillerTable(std::index_sequence<I...>) {
  return {{&Fill<CanonicalKey(I)>...}};
}
inline constexpr std::array<TriangleFiller, 128> kFillerTable =
    MakeFillerTable(std::make_index_sequence<128>());

// X(name, format, flags) for every distinct member.
#define LUMO_FILLERS_OF_FORMAT(X, W, F)                                                          \
  X(FillTriangle##W##VertexColor, F, kFillVertexColor)                                         \
  X(FillTriangle##W##VertexColorTint, F, kFillVertexColor | kFillTint)                         \
  X(FillTriangle##W##TexTint, F, kFillTex | kFillTint)                                         \
  X(FillTriangle##W##TexTintBilinear, F, kFillTex | kFillTint | kFillBilinear)                 \
  X(FillTriangle##W##TexVertexColor, F, kFillTex | kFillVertexColor)                           \
  X(FillTriangle##W##TexVertexColorBilinear, F, kFillTex | kFillVertexColor | kFillBilinear)   \
  X(FillTriangle##W##TexVertexColorTint, F, kFillTex | kFillVertexColor | kFillTint)           \
  X(FillTriangle##W##TexVertexColorTintBilinear, F,                                            \
    kFillTex | kFillVertexColor | kFillTint | kFillBilinear)                                   \
  X(FillTriangle##W##TexBlend, F, kFillTex | kFillBlend)                                       \
  X(FillTriangle##W##TexBlendBilinear, F, kFillTex | kFillBlend | kFillBilinear)               \
  X(FillTriangle##W##TexBlendTint, F, kFillTex | kFillBlend | kFillTint)                       \
  X(FillTriangle##W##TexBlendTintBilinear, F, kFillTex | kFillBlend | kFillTint | kFillBilinear) \
  X(FillTriangle##W##TexBlendVertexColor, F, kFillTex | kFillBlend | kFillVertexColor)         \
  X(FillTriangle##W##TexBlendVertexColorBilinear, F,                                           \
    kFillTex | kFillBlend | kFillVertexColor | kFillBilinear)                                  \
  X(FillTriangle##W##TexBlendVertexColorTint, F,                                               \
    kFillTex | kFillBlend | kFillVertexColor | kFillTint)                                      \
  X(FillTriangle##W##TexBlendVertexColorTintBilinear, F,                                       \
    kFillTex | kFillBlend | kFillVertexColor | kFillTint | kFillBilinear)

#define LUMO_TRIANGLE_FILLERS(X)                                                                 \
  X(FillTriangleNone, k8888, 0)                                                                  \
  X(FillTriangle32Tex, k8888, kFillTex)                                                          \
  X(FillTriangle32TexBilinear, k8888, kFillTex | kFillBilinear)                                  \
  X(FillTriangle565Tex, k565, kFillTex)                                                          \
  X(FillTriangle565TexBilinear, k565, kFillTex | kFillBilinear)                                  \
  X(FillTriangle555Tex, k555, kFillTex)                                                          \
  X(FillTriangle555TexBilinear, k555, kFillTex | kFillBilinear)                                  \
  LUMO_FILLERS_OF_FORMAT(X, 8888, k8888)                                                         \
  LUMO_FILLERS_OF_FORMAT(X, 888, k888)                                                           \
  LUMO_FILLERS_OF_FORMAT(X, 565, k565)                                                           \
  LUMO_FILLERS_OF_FORMAT(X, 555, k555)

#define LUMO_DEFINE_FILLER(name, format, flags)                                                  \
  inline constexpr TriangleFiller name = &Fill<Key{Fmt::format, unsigned(flags)}>;
LUMO_TRIANGLE_FILLERS(LUMO_DEFINE_FILLER)
#undef LUMO_DEFINE_FILLER

} // namespace Lumo::Raster
