/*
 * Fills, copies, narrows and blends rows of 32-bit ARGB and 16-bit pixels, with a scalar and an
 * AVX2 way for nearly every job. The public functions at the end read one shared atomic flag per
 * call and pick a way; rectangles are then walked row by row, with pitches counted in pixels, not
 * bytes. The vector blends and blits take eight pixels per step and hand the rest of the row to
 * the scalar form, so one row can mix both. The scalar arithmetic is the rule: a change to its
 * rounding has to be made in the vector twin too, or a seam appears inside a row.
 */
#include "graphics/MemoryImageKernels.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

#include "graphics/PixelArgb.h"

namespace Lumo::Kernels {

namespace {

// The flag below is set during static initialisation, when the data behind __builtin_cpu_supports
// may not be filled in yet, so __builtin_cpu_init has to run first.
bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Shared by all the public functions and changed only through SetSimdEnabled, which keeps it false
// on a CPU without AVX2.
std::atomic<bool> gSimd{CpuHasAvx2()};

using namespace Argb;

// ---------------------------------------------------------------- plain forms

void FillOverPlain(uint32_t* row, int count, int cr, int cg, int cb, int as) {
  for (int x = 0; x < count; x++) {
    uint32_t d = row[x];
    int ad = int(d >> 24);
    // The as value must lie in 1..255: with as 0 over a pixel of alpha 0, a would be 0 and the
    // next line would divide by it.
    int a = ad + Div255((255 - ad) * as);
    // The weights sum to 256, so the blend ends in a shift by 8. Over an opaque pixel w is simply
    // as: with as 128, colour 200 over 100 gives (200 x 128 + 100 x 128) >> 8 = 150. Over a pixel
    // of alpha 0, w is 255 and colour 200 lands as 199.
    int w = 255 * as / a, iw = 256 - w;
    row[x] = Pack(a, (cr * w + int((d >> 16) & 0xFF) * iw) >> 8,
                  (cg * w + int((d >> 8) & 0xFF) * iw) >> 8, (cb * w + int(d & 0xFF) * iw) >> 8);
  }
}

void BlitOverWhitePlain(uint32_t* dest, const uint32_t* src, int count) {
  for (int i = 0; i < count; i++) {
    uint32_t s = src[i];
    int as = int(s >> 24);
    // Besides leaving the destination as it is, this keeps the division below from meeting a = 0
    // when both alphas are 0.
    if (as == 0)
      continue;
    uint32_t d = dest[i];
    int ad = int(d >> 24);
    int a = ad + Div255((255 - ad) * as);
    int w = 255 * as / a, iw = 256 - w;
    // Blue is shifted in two parts and then added, so it can come out one lower than red or green.
    // With w 128 and both inputs 255, red gives 65280 >> 8 = 255 while blue gives 127 + 127 = 254.
    // The vector form repeats this difference.
    dest[i] = Pack(a, (int((s >> 16) & 0xFF) * w + int((d >> 16) & 0xFF) * iw) >> 8,
                   (int((s >> 8) & 0xFF) * w + int((d >> 8) & 0xFF) * iw) >> 8,
                   ((int(s & 0xFF) * w) >> 8) + ((int(d & 0xFF) * iw) >> 8));
  }
}

void BlitAddWhitePlain(uint32_t* dest, const uint32_t* src, int count, bool srcAlpha) {
  for (int i = 0; i < count; i++) {
    uint32_t s = src[i], d = dest[i];
    int as = int(s >> 24);
    int tr = int((s >> 16) & 0xFF), tg = int((s >> 8) & 0xFF), tb = int(s & 0xFF);
    // The scaling divides by 256, not 255, so alpha 255 turns a channel of 255 into 254. Without
    // srcAlpha the source alpha has no effect.
    if (srcAlpha) {
      tr = (tr * as) >> 8;
      tg = (tg * as) >> 8;
      tb = (tb * as) >> 8;
    }
    // The destination keeps its own alpha, and each colour sum stops at 255: 180 plus a term of
    // 100 stores 255 instead of carrying into the next channel.
    dest[i] = (d & 0xFF000000u) | (uint32_t(std::min(255, int((d >> 16) & 0xFF) + tr)) << 16) |
              (uint32_t(std::min(255, int((d >> 8) & 0xFF) + tg)) << 8) |
              uint32_t(std::min(255, int(d & 0xFF) + tb));
  }
}

// ---------------------------------------------------------------- AVX2 forms
// Eight pixels at a time, one channel per 32-bit lane.

#define LUMO_AVX2 __attribute__((target("avx2")))

// LUMO_AVX2 builds single functions for AVX2 while the rest keeps the baseline target, so marked
// functions may be entered only after the SIMD flag has been checked.
LUMO_AVX2 inline __m256i Channel(__m256i p, int shift) {
  return _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF));
}

// The lanes are joined by OR without masking, so each must already be within 0..255; a larger
// value would spill into the channel above.
LUMO_AVX2 inline __m256i PackLanes(__m256i a, __m256i r, __m256i g, __m256i b) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                         _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
}

// (c x w + cd x iw) >> 8 per lane.
LUMO_AVX2 inline __m256i Mix(__m256i c, __m256i w, __m256i cd, __m256i iw) {
  // A 16-bit multiply is enough here: the factors are at most 255 and 256, so a product is at most
  // 65280 and the upper half of each lane stays zero.
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_mullo_epi16(c, w), _mm256_mullo_epi16(cd, iw)), 8);
}

// Result alpha and weight of the over rule for lanes with as >= 1.
// Lanes with an opaque destination or an opaque source need no division:
// A = 255 and w = As there (transparent source lanes are not used).
LUMO_AVX2 inline void OverWeights(__m256i ad, __m256i as, __m256i& a, __m256i& w) {
  const __m256i k255 = _mm256_set1_epi32(255);
  // A lane with as 0 counts as easy although its result is wrong for it; the caller has to put the
  // old pixel back there.
  __m256i easy = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi32(ad, k255), _mm256_cmpeq_epi32(as, k255)),
      _mm256_cmpeq_epi32(as, _mm256_setzero_si256()));
  // The shortcut needs all eight lanes to be easy. Otherwise the whole group takes the division,
  // which also gives the right values for the opaque lanes.
  if (_mm256_movemask_epi8(easy) == -1) {
    a = k255;
    w = as;
    return;
  }
  __m256i t = _mm256_mullo_epi16(_mm256_sub_epi32(k255, ad), as);
  // t <= 65025 sits in the low 16 bits of each lane; x / 255 = (x * 0x8081) >> 23.
  __m256i div = _mm256_srli_epi32(_mm256_mulhi_epu16(t, _mm256_set1_epi32(0x8081)), 7);
  // With ad 100 and as 50, t is 155 x 50 = 7750, div is 30 and a becomes 130.
  a = _mm256_add_epi32(ad, div);
  // w = floor(n / A) for n = 255 x As: an estimate from the reciprocal is within
  // one of it, and one step on the remainder makes it exact.
  __m256i safeA = _mm256_max_epi32(a, _mm256_set1_epi32(1));
  // At most 65025, so it fits the low 16 bits. Lanes where a is 0 divide by 1 instead, and as n is
  // 0 there too, the weight is 0.
  __m256i n = _mm256_mullo_epi16(as, k255);
  __m256i q = _mm256_cvttps_epi32(
      _mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_rcp_ps(_mm256_cvtepi32_ps(safeA))));
  // The remainder shows which way the estimate missed. For n 12750 and A 130 the exact weight is
  // 98: an estimate of 99 leaves r = -120, one of 97 leaves r = 140, and 98 leaves 10.
  __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi16(q, safeA));
  // A true comparison is -1 in its lane, so adding it lowers q by one where r is negative, and
  // subtracting it on the next line raises q by one where r is at least A.
  q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
  q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(safeA, _mm256_set1_epi32(1))));
  w = q;
}

// Eight pixels all of alpha 255?
LUMO_AVX2 inline bool AllOpaque(__m256i p) {
  // Setting all colour bits first means a lane equals all ones only if its alpha byte was 255.
  const __m256i ones = _mm256_set1_epi32(-1);
  return _mm256_movemask_epi8(
             _mm256_cmpeq_epi32(_mm256_or_si256(p, _mm256_set1_epi32(0x00FFFFFF)), ones)) == -1;
}

// The fill over an opaque destination keeps alpha 255 and weighs every pixel
// alike: (c x As + cd x (256 - As)) >> 8 per channel, whose sum stays below
// 2^16, so a channel takes one 16-bit lane.
LUMO_AVX2 inline __m256i FillOverOpaque(__m256i d, __m256i sourceTerm, __m256i inverse) {
  // Unpacking and packing both work inside each 128-bit half, so the pixels return in their old
  // order without a permute. The alpha lane holds a meaningless product, which the final OR
  // overwrites with 255.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(sourceTerm, _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverse)), 8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(sourceTerm, _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverse)), 8);
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi),
                         _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

LUMO_AVX2 void FillOverAvx2(uint32_t* row, int count, int cr, int cg, int cb, int as) {
  const __m256i vas = _mm256_set1_epi32(as);
  const __m256i vr = _mm256_set1_epi32(cr), vg = _mm256_set1_epi32(cg), vb = _mm256_set1_epi32(cb);
  const __m256i k256 = _mm256_set1_epi32(256);
  // Channels as 16-bit lanes b, g, r, a of each pixel.
  const __m256i sourceTerm = _mm256_set1_epi64x(static_cast<long long>(
      (uint64_t(uint32_t(cr * as)) << 32) | (uint64_t(uint32_t(cg * as)) << 16) |
      uint64_t(uint32_t(cb * as))));
  // Runs from 255 at as 1 down to 1 at as 255, in step with the 256 - w of the scalar form over an
  // opaque pixel.
  const __m256i inverse = _mm256_set1_epi16(static_cast<short>(256 - as));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    // Only the destination is tested, since the fill has one alpha for the whole row. A single
    // pixel below alpha 255 sends the group through the general path.
    if (AllOpaque(d)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                          FillOverOpaque(d, sourceTerm, inverse));
      continue;
    }
    __m256i a, w;
    OverWeights(_mm256_srli_epi32(d, 24), vas, a, w);
    __m256i iw = _mm256_sub_epi32(k256, w);
    __m256i out = PackLanes(a, Mix(vr, w, Channel(d, 16), iw), Mix(vg, w, Channel(d, 8), iw),
                            Mix(vb, w, Channel(d, 0), iw));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), out);
  }
  // Fewer than eight pixels remain, and the scalar form takes them so that nothing past the row is
  // read or written.
  FillOverPlain(row + x, count - x, cr, cg, cb, as);
}

// An opaque source pixel over anything: alpha 255 and weight 255, so each
// channel is (c x 255 + cd) >> 8 and blue, rounded apart, (c x 255) >> 8.
LUMO_AVX2 inline __m256i OverOpaqueSource(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k255 = _mm256_set1_epi16(255);
  // The lambda needs its own LUMO_AVX2, because the target attribute of the enclosing function
  // does not extend to it.
  auto half = [&](__m256i sh, __m256i dh) LUMO_AVX2 {
    const __m256i t = _mm256_mullo_epi16(sh, k255);
    const __m256i rgb = _mm256_srli_epi16(_mm256_add_epi16(t, dh), 8);
    // Mask 0x11 selects 16-bit lanes 0 and 4 of each half, the blue of its two pixels. There the
    // destination drops out, as (cd x 1) >> 8 is 0: with source and destination 255, red gives
    // 65280 >> 8 = 255 and blue 65025 >> 8 = 254.
    return _mm256_blend_epi16(rgb, _mm256_srli_epi16(t, 8), 0x11);
  };
  const __m256i lo = half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
  const __m256i hi = half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi),
                         _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

LUMO_AVX2 void BlitOverWhiteAvx2(uint32_t* dest, const uint32_t* src, int count) {
  const __m256i k256 = _mm256_set1_epi32(256);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i as = _mm256_srli_epi32(s, 24);
    __m256i skip = _mm256_cmpeq_epi32(as, zero);
    // Eight transparent pixels change nothing, so the destination is not even loaded.
    if (_mm256_movemask_epi8(skip) == -1)
      continue;
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
    // With all source alphas 255 the result no longer depends on the destination alpha, so the
    // weights need not be worked out.
    if (AllOpaque(s)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), OverOpaqueSource(s, d));
      continue;
    }
    __m256i a, w;
    OverWeights(_mm256_srli_epi32(d, 24), as, a, w);
    __m256i iw = _mm256_sub_epi32(k256, w);
    // Each product is shifted before the sum, unlike in Mix, to keep the scalar rounding of blue.
    __m256i blue =
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi16(Channel(s, 0), w), 8),
                         _mm256_srli_epi32(_mm256_mullo_epi16(Channel(d, 0), iw), 8));
    __m256i out = PackLanes(a, Mix(Channel(s, 16), w, Channel(d, 16), iw),
                            Mix(Channel(s, 8), w, Channel(d, 8), iw), blue);
    // Puts the old pixel back in lanes with source alpha 0. Without it, the shortcut in
    // OverWeights would give such a pixel alpha 255.
    out = _mm256_blendv_epi8(out, d, skip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), out);
  }
  BlitOverWhitePlain(dest + i, src + i, count - i);
}

LUMO_AVX2 void BlitAddWhiteAvx2(uint32_t* dest, const uint32_t* src, int count, bool srcAlpha) {
  // Clears the alpha byte of what is added, so the saturating add leaves the destination alpha
  // alone.
  const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
  int i = 0;
  if (!srcAlpha) {
    for (; i + 8 <= count; i += 8) {
      __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                          _mm256_adds_epu8(d, _mm256_and_si256(s, colourMask)));
    }
  } else {
    // Per byte (c x a) >> 8 = (c x 256a) >> 16 in 16-bit lanes: the alpha byte of
    // each pixel goes to the high byte of its lanes straight from the source.
    const __m256i alphaLo = _mm256_setr_epi8(-1, 3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7,
                                             -1, 3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7);
    // The indices pick the alpha bytes of pixels 2 and 3 in each half, matching unpackhi, as
    // alphaLo matches unpacklo; -1 writes a zero low byte. For colour 200 and alpha 128 the lane
    // holds 32768, and (200 x 32768) >> 16 = 100, the same as (200 x 128) >> 8.
    const __m256i alphaHi =
        _mm256_setr_epi8(-1, 11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                         11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15);
    for (; i + 8 <= count; i += 8) {
      // No test for transparent pixels, which add nothing: on sprites whose alpha
      // changes every few pixels the branch costs more than the arithmetic.
      __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
      __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, _mm256_setzero_si256()),
                                      _mm256_shuffle_epi8(s, alphaLo));
      __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, _mm256_setzero_si256()),
                                      _mm256_shuffle_epi8(s, alphaHi));
      // The alpha byte has been multiplied by itself here, and the mask removes that product
      // before the add.
      __m256i term = _mm256_and_si256(_mm256_packus_epi16(lo, hi), colourMask);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), _mm256_adds_epu8(d, term));
    }
  }
  BlitAddWhitePlain(dest + i, src + i, count - i, srcAlpha);
}

// Sprite-wide rows go in 32-byte moves without a call per row; the last move of a
// row overlaps the one before. Long rows are left to memcpy.
constexpr int kInlineCopyMax = 512;

// The count must be at least 8, because the last move starts at count - 8; CopyRows sees to that.
// For 20 pixels the loop moves 0 to 15 and the last move covers 12 to 19. For 16 the loop does not
// run: the single move takes 0 to 7 and the last one 8 to 15.
LUMO_AVX2 inline void CopyRowAvx2(uint32_t* dest, const uint32_t* src, int count) {
  int x = 0;
  for (; x + 16 < count; x += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x + 8), b);
  }
  if (x + 8 < count) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + count - 8),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + count - 8)));
}

LUMO_AVX2 void NarrowRow16Avx2(uint16_t* dest, const uint32_t* src, int count) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    // Masked to 16 bits, the unsigned saturating pack keeps every value as it is.
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), low);
    const __m256i b =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 8)), low);
    // The pack works per 128-bit half and leaves the quarters in the order a low, b low, a high, b
    // high. 0xD8 swaps the middle two to restore pixel order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), packed);
  }
  for (; x < count; x++)
    dest[x] = static_cast<uint16_t>(src[x]);
}

inline uint16_t BlendPixel16White(uint16_t d, uint32_t n, uint32_t k) {
  // The pixel is doubled into both halves and k keeps each channel in one of them, with gaps
  // between, so one multiply scales all channels. The weight reaches 32, so k must leave its top
  // five bits clear.
  const uint32_t spread = ((uint32_t(d) << 16) | d) & k;
  // The weight has 33 steps: alpha 0 gives 32 and keeps the pixel, 249 and above give 0. With k
  // 0x07E0F81F, d 0xFFFF and alpha 128, the weight is 16 and the folded result is 0x7BEF, half of
  // each channel.
  const uint32_t q = ((spread * ((256 - (n >> 24)) >> 3)) >> 5) & k;
  // The low 16 bits of n are added as they are, without a clamp, so the source colour must already
  // be scaled by its alpha; otherwise a channel carries into its neighbour.
  return static_cast<uint16_t>((((q | (q >> 16)) & 0xFFFF) + (n & 0xFFFF)) & 0xFFFF);
}

void BlendRow16WhitePlain(uint16_t* dest, const uint32_t* src, int count, uint32_t k) {
  for (int x = 0; x < count; x++)
    dest[x] = BlendPixel16White(dest[x], src[x], k);
}

LUMO_AVX2 void BlendRow16WhiteAvx2(uint16_t* dest, const uint32_t* src, int count, uint32_t k) {
  const __m256i vk = _mm256_set1_epi32(static_cast<int>(k));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i k256 = _mm256_set1_epi32(256);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    // Only eight 16-bit pixels are read, then widened so that each shares a 32-bit lane position
    // with its source value.
    const __m256i d =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + x)));
    const __m256i spread = _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(d, 16), d), vk);
    const __m256i weight = _mm256_srli_epi32(_mm256_sub_epi32(k256, _mm256_srli_epi32(n, 24)), 3);
    // This needs the full 32-bit multiply, as the spread pixel has channels in both halves of the
    // lane.
    const __m256i q = _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(spread, weight), 5), vk);
    const __m256i folded = _mm256_and_si256(_mm256_or_si256(q, _mm256_srli_epi32(q, 16)), low);
    const __m256i out = _mm256_and_si256(_mm256_add_epi32(folded, _mm256_and_si256(n, low)), low);
    // Packing out with itself puts the eight results in quarters 0 and 2; 0x08 brings these
    // together in the low 128 bits, the part that is stored.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x), _mm256_castsi256_si128(packed));
  }
  BlendRow16WhitePlain(dest + x, src + x, count - x, k);
}

inline uint32_t BlendPixel32White(uint32_t d, uint32_t n) {
  // Alpha 0 gives 256, which keeps the destination colour exactly. With alpha 64 the weight is
  // 192, so a channel of 200 becomes 150 before the source is added.
  const uint32_t w = 256 - (n >> 24);
  // Red and blue share one multiply, since blue x 256 ends below bit 16 where red starts. The
  // destination alpha is masked away and the result takes that of n. The add has no clamp, so n
  // must hold colour already scaled by its alpha, or a sum above 255 carries into the next
  // channel.
  return (((d & 0xFF00FF) * w >> 8) & 0xFF00FF) + (((d & 0xFF00) * w >> 8) & 0xFF00) + n;
}

void BlendRow32WhitePlain(uint32_t* dest, const uint32_t* src, int count) {
  for (int x = 0; x < count; x++)
    dest[x] = BlendPixel32White(dest[x], src[x]);
}

LUMO_AVX2 void BlendRow32WhiteAvx2(uint32_t* dest, const uint32_t* src, int count) {
  const __m256i rbMask = _mm256_set1_epi32(0xFF00FF);
  const __m256i gMask = _mm256_set1_epi32(0xFF00);
  const __m256i k256 = _mm256_set1_epi32(256);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + x));
    const __m256i w = _mm256_sub_epi32(k256, _mm256_srli_epi32(n, 24));
    // (d & 0xFF00FF) * w stays below 2^32: the red term is at most 0xFF0000 x 256.
    const __m256i rb =
        _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, rbMask), w), 8), rbMask);
    const __m256i g =
        _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, gMask), w), 8), gMask);
    // A plain 32-bit add rather than a saturating byte add, so that any carry falls as in the
    // scalar form.
    const __m256i out = _mm256_add_epi32(_mm256_add_epi32(rb, g), n);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), out);
  }
  BlendRow32WhitePlain(dest + x, src + x, count - x);
}

LUMO_AVX2 void FillSolidAvx2(uint32_t* row, int count, uint32_t value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  // The lower bound keeps count - 8 inside the row. For 20 pixels the stores start at 0, 8 and 12.
  // Rows under eight pixels fall through to the scalar loops below.
  if (count >= 8 && count <= 256) {
    // Short rows: unaligned stores, the last one overlapping the one before.
    for (int x = 0; x + 8 < count; x += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + count - 8), v);
    return;
  }
  int x = 0;
  // Steps one pixel at a time to a 32-byte boundary, which the aligned store below requires; it
  // would fault on any other address.
  for (; x < count && (reinterpret_cast<uintptr_t>(row + x) & 31) != 0; x++)
    row[x] = value;
  for (; x + 8 <= count; x += 8)
    _mm256_store_si256(reinterpret_cast<__m256i*>(row + x), v);
  for (; x < count; x++)
    row[x] = value;
}

} // namespace

// Asking for SIMD on a CPU without AVX2 leaves it off, so no caller can send execution into
// unsupported instructions.
void SetSimdEnabled(bool enabled) { gSimd.store(enabled && CpuHasAvx2()); }
// Relaxed order is enough because the flag guards no other data. The public functions read it once
// per call, so a change made meanwhile takes effect from the next call.
bool IsSimdEnabled() { return gSimd.load(std::memory_order_relaxed); }

namespace {

// Rows one after another; rows that follow each other in memory go as one.
template <typename RowFn>
void ForRows(uint32_t* dest, int destPitch, int width, int height, RowFn row) {
  if (width <= 0 || height <= 0)
    return;
  // With no gap between rows, the rectangle is one run with row index 0, and the leftover pixels
  // are handled once instead of once per row. The product width x height must fit an int.
  if (destPitch == width) {
    row(dest, 0, width * height);
    return;
  }
  for (int y = 0; y < height; y++)
    row(dest + size_t(y) * size_t(destPitch), y, width);
}

LUMO_AVX2 void FillSolidRectAvx2(uint32_t* dest, int destPitch, int width, int height,
                                 uint32_t value) {
  ForRows(dest, destPitch, width, height,
          [value](uint32_t* row, int, int n) LUMO_AVX2 { FillSolidAvx2(row, n, value); });
}

// The loop over rows is itself built for AVX2 so that CopyRowAvx2 can be inlined into it, which a
// baseline caller would not allow.
LUMO_AVX2 void CopyRowsAvx2(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch,
                            int width, int height) {
  for (int y = 0; y < height; y++)
    CopyRowAvx2(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch), width);
}

LUMO_AVX2 void FillOverRectAvx2(uint32_t* dest, int destPitch, int width, int height, int r,
                                int g, int b, int a) {
  ForRows(dest, destPitch, width, height,
          [=](uint32_t* row, int, int n) LUMO_AVX2 { FillOverAvx2(row, n, r, g, b, a); });
}

LUMO_AVX2 void BlitOverWhiteRectAvx2(uint32_t* dest, int destPitch, const uint32_t* src,
                                     int srcPitch, int width, int height) {
  for (int y = 0; y < height; y++)
    BlitOverWhiteAvx2(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch),
                      width);
}

LUMO_AVX2 void BlitAddWhiteRectAvx2(uint32_t* dest, int destPitch, const uint32_t* src,
                                    int srcPitch, int width, int height, bool srcAlpha) {
  for (int y = 0; y < height; y++)
    BlitAddWhiteAvx2(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch),
                     width, srcAlpha);
}

} // namespace

void CopyRows(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
              int height) {
  // Turned into size_t, a negative width would become a huge byte count for memcpy.
  if (width <= 0 || height <= 0)
    return;
  // The lower limit is what the overlapping last move of CopyRowAvx2 needs; above the upper one
  // memcpy takes over.
  if (IsSimdEnabled() && width >= 8 && width <= kInlineCopyMax) {
    CopyRowsAvx2(dest, destPitch, src, srcPitch, width, height);
    return;
  }
  // Both pitches must equal the width, as a gap on either side would shift every row after the
  // first.
  if (destPitch == width && srcPitch == width) {
    std::memcpy(dest, src, sizeof(uint32_t) * size_t(width) * size_t(height));
    return;
  }
  for (int y = 0; y < height; y++)
    std::memcpy(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch),
                sizeof(uint32_t) * size_t(width));
}

void NarrowRow16(uint16_t* dest, const uint32_t* src, int count) {
  if (IsSimdEnabled()) {
    NarrowRow16Avx2(dest, src, count);
    return;
  }
  for (int x = 0; x < count; x++)
    dest[x] = static_cast<uint16_t>(src[x]);
}

void BlendRow16White(uint16_t* dest, const uint32_t* src, int count, uint32_t k) {
  if (IsSimdEnabled())
    BlendRow16WhiteAvx2(dest, src, count, k);
  else
    BlendRow16WhitePlain(dest, src, count, k);
}

void BlendRow32White(uint32_t* dest, const uint32_t* src, int count) {
  if (IsSimdEnabled())
    BlendRow32WhiteAvx2(dest, src, count);
  else
    BlendRow32WhitePlain(dest, src, count);
}

void FillSolid(uint32_t* dest, int destPitch, int width, int height, uint32_t value) {
  if (IsSimdEnabled())
    FillSolidRectAvx2(dest, destPitch, width, height, value);
  else
    ForRows(dest, destPitch, width, height,
            [value](uint32_t* row, int, int n) { std::fill_n(row, n, value); });
}

// The alpha is passed on unchecked and must be 1..255, since both forms rely on a source that is
// not fully transparent.
void FillOver(uint32_t* dest, int destPitch, int width, int height, int red, int green, int blue,
              int alpha) {
  // The vector forms hold a channel in 16 bits and saturate; a colour channel
  // outside 0..255 spills into its neighbours in the plain form, which stays the rule.
  auto inByte = [](int c) { return c >= 0 && c <= 255; };
  if (IsSimdEnabled() && inByte(red) && inByte(green) && inByte(blue))
    FillOverRectAvx2(dest, destPitch, width, height, red, green, blue, alpha);
  else
    ForRows(dest, destPitch, width, height, [=](uint32_t* row, int, int n) {
      FillOverPlain(row, n, red, green, blue, alpha);
    });
}

void BlitOverWhite(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
                   int height) {
  if (IsSimdEnabled()) {
    BlitOverWhiteRectAvx2(dest, destPitch, src, srcPitch, width, height);
    return;
  }
  // The rows are not merged even when they touch. A zero or negative width or height draws
  // nothing, because the loops never start.
  for (int y = 0; y < height; y++)
    BlitOverWhitePlain(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch),
                       width);
}

void BlitAddWhite(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
                  int height, bool srcAlpha) {
  // The choice is made once for the whole rectangle, so all its rows take the same path.
  if (IsSimdEnabled()) {
    BlitAddWhiteRectAvx2(dest, destPitch, src, srcPitch, width, height, srcAlpha);
    return;
  }
  for (int y = 0; y < height; y++)
    BlitAddWhitePlain(dest + size_t(y) * size_t(destPitch), src + size_t(y) * size_t(srcPitch),
                      width, srcAlpha);
}

} // namespace Lumo::Kernels
