/*
 * Draws one triangle with plain scalar fixed-point arithmetic, giving the pixels a filler table
 * entry is compared with. ReferenceFill sorts the corners by height, derives the slopes and
 * gradients once, then walks the rows above and below the middle corner. Both halves share the
 * running position and attributes of the long edge, which must advance once per row. A covered
 * pixel goes to the visitor if there is one, otherwise to Shade, which samples, modulates and
 * stores through Dest. Intermediates are widened and then wrapped explicitly, so overflow has a
 * defined result.
 */
#include "ReferenceFiller.h"

#include <algorithm>
#include <cstring>

using Lumo::FillColor;
using Lumo::FixedVertex;
using Lumo::TextureInfo;

namespace LumoTest {
namespace {

using i64 = int64_t;
using i128 = __int128;

// The low 32 bits of v read as a signed number.
int32_t Wrap32(i64 v) {
  uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  return low >= 0x80000000u ? static_cast<int32_t>(static_cast<i64>(low) - (i64(1) << 32))
                            : static_cast<int32_t>(low);
}
// The low 64 bits of v read as a signed number.
i64 Wrap64(i128 v) {
  const unsigned __int128 m = static_cast<unsigned __int128>(v);
  return static_cast<i64>(static_cast<uint64_t>(m));
}
// C++ division truncates toward zero, so negative inexact quotients are lowered by one: -1 / 65536
// gives -1 here, not 0. b must not be zero.
i64 FloorDiv(i64 a, i64 b) {
  i64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}
// The smallest whole number not below t: 0x10000 gives 1, 0x10001 gives 2 and -1 gives 0. The sum
// is 64-bit because adding 0xFFFF near the top of the range would overflow.
int32_t Ceil16(int32_t t) { return static_cast<int32_t>(FloorDiv(i64(t) + 0xFFFF, 65536)); }
// Scaled so that D * Recip(d) / 2^32 is D / d in 16.16: d = 2.0 gives 2^31, and D = 1.0 then
// yields 0x8000, a half. Callers must rule out d == 0.
i64 Recip(int32_t d) { return (i64(1) << 48) / d; } // truncates toward zero
int32_t Slope(int32_t D, i64 r) { return Wrap32(FloorDiv(Wrap64(i128(D) * r), i64(1) << 32)); }
bool SlopeOk(int32_t D, i64 r) {
  const i128 p = i128(D) * r;
  return p >= -(i128(1) << 63) && p < (i128(1) << 63);
}
int32_t Scaled(int32_t g, int32_t t) { return Wrap32(FloorDiv(i64(g) * t, 65536)); }
int32_t Plus(int32_t a, int32_t b) { return Wrap32(i64(a) + b); }
int32_t Minus(int32_t a, int32_t b) { return Wrap32(i64(a) - b); }

uint32_t Clamp(int32_t c) { return static_cast<uint32_t>(std::clamp<int32_t>(c, 0, 0xFFFFFF)); }

struct Rgb {
  uint32_t r, g, b;
};
Rgb Unpack(uint32_t c) { return {(c >> 16) & 255, (c >> 8) & 255, c & 255}; }

// The unsigned comparison also catches negative indices, so a tap before or after the texel array
// reads as transparent black, as does every tap when count is 0.
uint32_t Texel(const TextureInfo& t, uint32_t index) {
  return index < static_cast<uint32_t>(t.count) ? t.texels[index] : 0u;
}

// Destination formats: 0 = 0x8888, 1 = 0x888, 2 = 0x565, 3 = 0x555.
struct Dest {
  int format;
  uint8_t* p;

  uint32_t Read() const {
    if (format < 2) {
      uint32_t d;
      std::memcpy(&d, p, 4);
      return d;
    }
    uint16_t d;
    std::memcpy(&d, p, 2);
    return d;
  }
  void Write(uint32_t v) const {
    if (format < 2) {
      std::memcpy(p, &v, 4);
    } else {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
    }
  }
  // The pixel's colour fields: 8, 5/6/5 or 5/5/5 bits.
  Rgb Fields() const {
    const uint32_t d = Read();
    if (format < 2)
      return Unpack(d);
    if (format == 2)
      return {(d >> 11) & 31, (d >> 5) & 63, d & 31};
    return {(d >> 10) & 31, (d >> 5) & 31, d & 31};
  }
  void WriteFields(Rgb f) const {
    if (format < 2)
      Write(0xFF000000u | (f.r << 16) | (f.g << 8) | f.b);
    else if (format == 2)
      Write((f.r << 11) | (f.g << 5) | f.b);
    else
      Write((f.r << 10) | (f.g << 5) | f.b);
  }
  // A colour's 8-bit channels reduced to the format's fields.
  Rgb ToFields(Rgb c) const {
    if (format < 2)
      return c;
    if (format == 2)
      return {c.r >> 3, c.g >> 2, c.b >> 3};
    return {c.r >> 3, c.g >> 3, c.b >> 3};
  }

  void Opaque(Rgb c) const { WriteFields(ToFields(c)); }

  // Blend over a pixel whose alpha takes part; b holds the source terms.
  void BlendWithAlpha(Rgb b, uint32_t sa) const {
    const uint32_t d = Read();
    const uint32_t da = d >> 24;
    // Alphas act as weights out of 256. Over an empty pixel (da 0) with sa 128, l is 128, and a
    // channel of 200 arrives premultiplied as 100, so mix restores 100 * 256 / 128 = 200 and the
    // stored alpha is 127. Only da and sa both 0 give l = 0, which would divide by zero below.
    const uint32_t l = 256 - (((256 - da) * (256 - sa)) >> 8);
    if (l == 0)
      return;
    const Rgb dc = Unpack(d);
    auto mix = [&](uint32_t dch, uint32_t bch) {
      return ((((dch * da) >> 8) * (256 - sa) + bch * 256) / l) & 255;
    };
    Write(((l - 1) << 24) | (mix(dc.r, b.r) << 16) | (mix(dc.g, b.g) << 8) | mix(dc.b, b.b));
  }

  // The blend of a straight or premultiplied colour with sa.
  void Blend(Rgb c, uint32_t sa, bool premultiplied) const {
    const Rgb s = premultiplied ? c : Rgb{(c.r * sa) >> 8, (c.g * sa) >> 8, (c.b * sa) >> 8};
    if (format == 0) {
      BlendWithAlpha(s, sa);
      return;
    }
    const Rgb d = Fields();
    const Rgb sf = ToFields(s);
    if (format == 1) {
      const uint32_t k = 255 - sa;
      WriteFields({((d.r * k) >> 8) + sf.r, ((d.g * k) >> 8) + sf.g, ((d.b * k) >> 8) + sf.b});
    } else {
      // The 16-bit formats use a five-bit weight. With sa 128, k is 127 >> 3 = 15, so a red field
      // of 31 keeps 31 * 15 >> 5 = 14.
      const uint32_t k = (255 - sa) >> 3;
      WriteFields({((d.r * k) >> 5) + sf.r, ((d.g * k) >> 5) + sf.g, ((d.b * k) >> 5) + sf.b});
    }
  }
};

struct Variant {
  int format;
  bool tex, blend, color, tint, bilinear;
};

// The sample and store of one covered pixel; at = {a, r, g, b, u, v}.
void Shade(const Variant& k, const Dest& dst, const int32_t* at, const TextureInfo* texture,
           const FillColor* tint) {
  if (!k.tex) {
    const uint32_t a = Clamp(at[0]);
    const Rgb c{Clamp(at[1]) >> 16, Clamp(at[2]) >> 16, Clamp(at[3]) >> 16};
    // Strict limits on the unrounded alpha: exactly 240.0 still blends and exactly 8.0 draws
    // nothing. The textured path below differs, being opaque from 240 on.
    if (a > 0xF00000) {
      dst.Opaque(c);
    } else if (a > 0x80000) {
      const uint32_t sa = a >> 16;
      // Red keeps 16 fraction bits in its product, green 8 and blue none. A channel of 3.5 with sa
      // 80 gives 1 in red but 0 in blue, so the three expressions are not interchangeable.
      if (k.format == 0)
        dst.BlendWithAlpha({(Clamp(at[1]) * sa) >> 24, ((Clamp(at[2]) >> 8) * sa) >> 16,
                            ((Clamp(at[3]) >> 16) * sa) >> 8},
                           sa);
      else
        dst.Blend(c, sa, false);
    }
    return;
  }
  const uint32_t u = static_cast<uint32_t>(at[4]);
  const uint32_t v = static_cast<uint32_t>(at[5]);
  uint32_t sample;
  if (k.bilinear) {
    sample = ReferenceSampleBilinear(static_cast<int32_t>(u), static_cast<int32_t>(v), *texture);
  } else {
    // Only the final index is checked, not the column: with width 16, column 17 of row 0 reads
    // index 17, in row 1.
    const uint32_t index = static_cast<uint32_t>(texture->width) * (v >> 16) + (u >> 16);
    sample = Texel(*texture, index);
  }
  const uint32_t sampleAlpha = sample >> 24;
  const Rgb sc = Unpack(sample);
  if (!k.blend && !k.color && !k.tint) {
    dst.Opaque(sc);
    return;
  }
  // Tests the sample's own alpha before modulation; a pixel that only becomes faint through tint
  // or vertex alpha still reaches the blend.
  if (k.blend && sampleAlpha <= 8)
    return;
  Rgb colour = sc;
  uint32_t sa = sampleAlpha;
  if (k.color || k.tint) {
    uint32_t f[4];
    for (int i = 0; i < 4; ++i) {
      // Reads the tint as an array in a, r, g, b order, matching at[], so FillColor must keep its
      // fields in that order.
      const uint32_t t = k.tint ? static_cast<uint32_t>((&tint->a)[i]) : 0;
      if (k.color && k.tint)
        f[i] = static_cast<uint32_t>((uint64_t(t) * Clamp(at[i])) >> 24);
      else if (k.color)
        f[i] = Clamp(at[i]) >> 16;
      else
        f[i] = t;
    }
    colour = {(sc.r * f[1]) >> 8, (sc.g * f[2]) >> 8, (sc.b * f[3]) >> 8};
    // A bilinear sample is already multiplied by its alpha, so the extra alpha factor must go into
    // the colour too; for a nearest sample Blend multiplies by sa instead.
    if (k.bilinear)
      colour = {(colour.r * f[0]) >> 8, (colour.g * f[0]) >> 8, (colour.b * f[0]) >> 8};
    sa = ((k.blend ? sampleAlpha : 255) * f[0]) >> 8;
  }
  if (sa >= 240)
    dst.Opaque(colour);
  else
    dst.Blend(colour, sa, k.bilinear);
}

} // namespace

uint32_t ReferenceSampleBilinear(int32_t u, int32_t v, const TextureInfo& t) {
  const int32_t up = Minus(u, 0x8000), vp = Minus(v, 0x8000);
  const i64 col = FloorDiv(up, 65536), row = FloorDiv(vp, 65536);
  // Forcing the fraction odd keeps it in 1..0xFFFF. A zero in both directions would make the first
  // weight 0x10000 * 0x10000, which overflows 32 bits to 0.
  const uint32_t fx = static_cast<uint32_t>(((i64(up) - col * 65536) & 0xFFFE) + 1);
  const uint32_t fy = static_cast<uint32_t>(((i64(vp) - row * 65536) & 0xFFFE) + 1);
  const int32_t i = Wrap32(row * t.width + col);
  const uint32_t index[4] = {static_cast<uint32_t>(i), static_cast<uint32_t>(Plus(i, 1)),
                             static_cast<uint32_t>(Plus(i, t.width)),
                             static_cast<uint32_t>(Plus(Plus(i, t.width), 1))};
  const uint32_t w[4] = {((0x10000 - fx) * (0x10000 - fy)) >> 16, (fx * (0x10000 - fy)) >> 16,
                         ((0x10000 - fx) * fy) >> 16, (fx * fy) >> 16};
  uint32_t a = 0, r = 0, g = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t texel = Texel(t, index[k]);
    // Weights include the texel's alpha, so the result is premultiplied. On an exact texel centre
    // the first weight is 0xFFFE, and an alpha of 255 comes out as 254.
    const uint32_t wk = (w[k] * (texel >> 24)) >> 16;
    a += wk;
    r += ((texel >> 16) & 255) * wk;
    g += ((texel >> 8) & 255) * wk;
    b += (texel & 255) * wk;
  }
  return (a << 24) | ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
}

// Nothing is clipped to the destination, so the corners must lie within it. The texture and tint
// are read only when their flags call for them.
void ReferenceFill(int index, const FixedVertex* vertices, void* bits, int32_t pitch,
                   const TextureInfo* texture, const FillColor* tint, const PixelVisitor* visit) {
  const Variant k{index >> 5,
                  (index & Lumo::kFillTex) != 0,
                  (index & Lumo::kFillBlend) != 0,
                  (index & Lumo::kFillVertexColor) != 0,
                  (index & Lumo::kFillTint) != 0,
                  (index & Lumo::kFillBilinear) != 0};
  if (!k.tex && !k.color)
    return;
  const int size = k.format < 2 ? 4 : 2;

  struct Corner {
    int32_t x, y;
    int32_t at[6];
  };
  Corner c[3];
  for (int i = 0; i < 3; ++i) {
    const FixedVertex& s = vertices[i];
    c[i] = {s.x, s.y, {0, 0, 0, 0, 0, 0}};
    if (k.color) {
      int32_t ch[4] = {s.a, s.r, s.g, s.b};
      for (int j = 0; j < 4; ++j) {
        // Without a texture the tint is applied to the corners before interpolation; with one,
        // Shade applies it per pixel. The two round differently.
        if (!k.tex && k.tint)
          ch[j] = static_cast<int32_t>(
              static_cast<uint32_t>((uint64_t(static_cast<uint32_t>(ch[j])) *
                                     static_cast<uint32_t>((&tint->a)[j])) >>
                                    8));
        c[i].at[j] = ch[j];
      }
    }
    if (k.tex) {
      c[i].at[4] = s.u;
      c[i].at[5] = s.v;
    }
  }
  // Strict comparisons leave corners of equal height in their given order, which decides the top
  // and middle of a flat edge.
  int o[3] = {0, 1, 2};
  if (c[o[0]].y > c[o[1]].y)
    std::swap(o[0], o[1]);
  if (c[o[1]].y > c[o[2]].y)
    std::swap(o[1], o[2]);
  if (c[o[0]].y > c[o[1]].y)
    std::swap(o[0], o[1]);
  const Corner& top = c[o[0]];
  const Corner& mid = c[o[1]];
  const Corner& bot = c[o[2]];

  // Rows run from y0 up to but excluding y2. Corners at 1.25 and 1.75 both round up to 2 and draw
  // nothing; passing this test also proves the height is non-zero for Recip.
  const int32_t y0 = Ceil16(top.y), y1 = Ceil16(mid.y), y2 = Ceil16(bot.y);
  if (y0 == y2)
    return;
  const i64 rl = Recip(Minus(bot.y, top.y));
  const int32_t dxl = Slope(Minus(bot.x, top.x), rl);
  const int32_t dy = Minus(mid.y, top.y);
  // Where the long edge passes the middle corner's height. Equality with mid.x means no width, and
  // would make the divisor of rw zero.
  const int32_t xmid = Plus(top.x, Scaled(dxl, dy));
  if (xmid == mid.x)
    return;
  const bool longLeft = xmid < mid.x;
  const int32_t pre0 = Minus(Wrap32(i64(y0) * 65536), top.y);
  const i64 rw = Recip(Minus(mid.x, xmid));

  // A wrapped slope can send an edge anywhere, so steep triangles have their spans limited to the
  // corners' x range. The row tests also keep a zero height out of Recip.
  bool steep = !SlopeOk(Minus(bot.x, top.x), rl);
  if (y1 > y0)
    steep = steep || !SlopeOk(Minus(mid.x, top.x), Recip(dy));
  if (y2 > y1)
    steep = steep || !SlopeOk(Minus(bot.x, mid.x), Recip(Minus(bot.y, mid.y)));
  const int32_t lo = Ceil16(std::min({top.x, mid.x, bot.x}));
  const int32_t hi = Ceil16(std::max({top.x, mid.x, bot.x}));

  int32_t dal[6], al[6], dax[6];
  for (int j = 0; j < 6; ++j) {
    dal[j] = Slope(Minus(bot.at[j], top.at[j]), rl);
    al[j] = Plus(top.at[j], Scaled(dal[j], pre0));
    const i64 amid = i64(top.at[j]) + FloorDiv(i64(dal[j]) * dy, 65536);
    // The change per pixel to the right, from the long edge to the middle corner. Values 60 and
    // 100 across 8 pixels give 5; with the middle corner on the left, the negative width flips the
    // sign to suit.
    dax[j] = Wrap32(FloorDiv(Wrap64(i128(i64(mid.at[j]) - amid) * rw), i64(1) << 32));
  }
  int32_t xl = Plus(top.x, Scaled(dxl, pre0));

  // Rounds the pitch down to whole pixels: 83 bytes at 4 a pixel step 80, and -83 steps -84.
  const i64 rowStep = FloorDiv(pitch, size) * size;
  uint8_t* const base = static_cast<uint8_t*>(bits);

  auto row = [&](int32_t y, int32_t xs) {
    const int32_t left = longLeft ? xl : xs;
    const int32_t right = longLeft ? xs : xl;
    int32_t first = Ceil16(left);
    int32_t last = Ceil16(right); // exclusive
    if (steep) {
      first = std::max(first, lo);
      last = std::min(last, hi);
    }
    if (last <= first)
      return;
    // Attributes are known on the long edge, so the offset starts there even when that edge is on
    // the right: xl = 10.0 and first = 4 give -6.0.
    const int32_t t = Minus(Wrap32(i64(first) * 65536), xl);
    int32_t at[6];
    for (int j = 0; j < 6; ++j)
      at[j] = Plus(al[j], Scaled(dax[j], t));
    for (int32_t x = first; x < last; ++x) {
      if (visit)
        (*visit)(x, y, at);
      else
        Shade(k, Dest{k.format, base + i64(y) * rowStep + i64(x) * size}, at, texture, tint);
      for (int j = 0; j < 6; ++j)
        at[j] = Plus(at[j], dax[j]);
    }
  };
  auto advance = [&]() {
    xl = Plus(xl, dxl);
    for (int j = 0; j < 6; ++j)
      al[j] = Plus(al[j], dal[j]);
  };

  if (y1 > y0) {
    const int32_t dxs = Slope(Minus(mid.x, top.x), Recip(dy));
    int32_t xs = Plus(top.x, Scaled(dxs, pre0));
    for (int32_t y = y0; y < y1; ++y) {
      row(y, xs);
      xs = Plus(xs, dxs);
      advance();
    }
  }
  if (y2 > y1) {
    const int32_t dxs = Slope(Minus(bot.x, mid.x), Recip(Minus(bot.y, mid.y)));
    // The short edge restarts from the middle corner, moved down to the first whole row, while xl
    // and al carry on from the upper half.
    const int32_t pre1 = Minus(Wrap32(i64(y1) * 65536), mid.y);
    int32_t xs = Plus(mid.x, Scaled(dxs, pre1));
    for (int32_t y = y1; y < y2; ++y) {
      row(y, xs);
      xs = Plus(xs, dxs);
      advance();
    }
  }
}

} // namespace LumoTest
