/*
 * The Make functions take pixel data and return a finished file as a byte vector; they share no
 * state and do not check the number of samples against the dimensions. TGA and GIF bytes are put
 * together by hand, and the GIF path runs from indices through the LZW encoder and its bit writer
 * to the sub-block splitter. The other formats hand rows or planes to a library whose output is
 * collected in memory. The options vary header fields and block layout so that a reader meets the
 * less common forms too.
 */
#pragma once
// Image files made by code for the reader tests and the fuzz corpora: TGA and GIF
// writers of our own (the GIF one with an LZW encoder and its options), PNG files
// of every colour type through libpng, JPEG through libjpeg and JPEG 2000 through
// OpenJPEG's encoder.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace Fixtures {

using Bytes = std::vector<uint8_t>;

// Low byte first, as TGA and GIF store their numbers: 300 becomes 2C 01. Bits above the sixteenth
// are dropped.
inline void Put16(Bytes& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

// ---------------------------------------------------------------- TGA

struct TgaOptions {
  // Type, depth and descriptor go into the header as given and do not change the pixel data:
  // MakeTga writes four uncompressed bytes per pixel whatever they say. A caller that changes them
  // gets a header that may no longer match its data.
  int imageType = 2;
  int depth = 32;
  // In TGA the low four bits give the number of alpha bits, here 8, and bit 0x20 says that the
  // first row is the top one.
  int descriptor = 0x28;
  int idLength = 0;
  int colorMapLength = 0; // 24-bit entries
};

// The header is 18 bytes, followed by the id text, the colour map and the pixels, in the order the
// format demands. The pixels are written as many as were passed in, so a shorter vector gives a
// truncated file.
inline Bytes MakeTga(int w, int h, const std::vector<uint32_t>& argb, TgaOptions o = {}) {
  Bytes b;
  b.push_back(uint8_t(o.idLength));
  b.push_back(o.colorMapLength ? 1 : 0);
  b.push_back(uint8_t(o.imageType));
  Put16(b, 0);
  Put16(b, o.colorMapLength);
  b.push_back(o.colorMapLength ? 24 : 0);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b.push_back(uint8_t(o.depth));
  b.push_back(uint8_t(o.descriptor));
  for (int i = 0; i < o.idLength; i++)
    b.push_back(uint8_t('A' + i % 26));
  // Filler of three bytes per entry. A reader that does not skip it exactly takes its pixels from
  // the wrong place.
  for (int i = 0; i < o.colorMapLength * 3; i++)
    b.push_back(0x55);
  // Lowest byte first gives the blue, green, red, alpha order of TGA: 0xFF112233 becomes 33 22 11
  // FF.
  for (uint32_t p : argb)
    for (int k = 0; k < 4; k++)
      b.push_back(uint8_t(p >> (8 * k)));
  return b;
}

// ---------------------------------------------------------------- GIF

struct GifOptions {
  // Indices must be below 2^minCodeSize; from that value on the codes mean clear, end and
  // dictionary entries.
  int minCodeSize = 8;
  bool interlace = false;
  bool localTable = false; // the colours go in a local table (the global one is grey)
  // Drops just the global table; localTable still writes its own.
  bool noTable = false;
  // Palette index to mark as transparent; a negative value writes no control block.
  int transparent = -1;
  bool extras = false;      // comment and application blocks before the image
  bool secondImage = false; // another image after the first
  bool deferredClear = false; // a full table keeps going with 12-bit codes
  bool clearFirst = true;
  // Needs at least six characters, because MakeGif copies exactly six.
  const char* signature = "GIF89a";
};

class BitWriter {
public:
  Bytes bytes;
  // Packs codes from the lowest bit up, as GIF wants. Fewer than 8 bits wait between calls, so a
  // 12-bit code makes at most 19 and fits the accumulator. Put(256, 9) emits 00 and keeps one set
  // bit; Put(5, 9) then emits 0B. A code must fit its size, or its upper bits would run into the
  // next one.
  void Put(int code, int size) {
    acc |= uint32_t(code) << count;
    count += size;
    while (count >= 8) {
      bytes.push_back(uint8_t(acc & 0xFF));
      acc >>= 8;
      count -= 8;
    }
  }
  void Flush() {
    // The last partial byte is filled up with zero bits; when nothing is waiting no byte is added.
    if (count > 0)
      bytes.push_back(uint8_t(acc & 0xFF));
    acc = 0;
    count = 0;
  }

private:
  uint32_t acc = 0;
  int count = 0;
};

// Greedy LZW: w is the code of the longest string matched so far, and the dictionary maps a code
// plus the next index to a longer string. With minCodeSize 2, clear is 4, end is 5 and new entries
// start at 6, so the indices 1 1 1 1 give the codes 4, 1, 6, 1, 5. Empty input gives clear, if
// asked for, and end.
inline Bytes LzwEncode(const std::vector<uint8_t>& indices, int minCodeSize, bool deferredClear,
                       bool clearFirst) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  BitWriter out;
  int size = minCodeSize + 1;
  int next = clear + 2;
  std::map<std::pair<int, int>, int> dict;
  if (clearFirst)
    out.Put(clear, size);
  int w = -1;
  for (uint8_t k : indices) {
    if (w < 0) {
      w = k;
      continue;
    }
    auto it = dict.find({w, k});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    out.Put(w, size);
    if (next < 4096) {
      dict[{w, k}] = next++;
      // The width grows once an entry exists that does not fit the old one: with 9 bits, adding
      // entry 512 makes next 513 and the size 10. A decoder adds the same entry one code later, so
      // growing earlier would put the two out of step. GIF codes stop at 12 bits.
      if (next > (1 << size) && size < 12)
        size++;
    }
    if (!deferredClear && next >= 4095) {
      // Reset before the last entry, as common encoders do.
      out.Put(clear, size);
      dict.clear();
      size = minCodeSize + 1;
      next = clear + 2;
    }
    // The new string starts with the single index k, whose code needs no dictionary entry, so it
    // stays valid right after a clear.
    w = k;
  }
  if (w >= 0)
    out.Put(w, size);
  out.Put(end, size);
  out.Flush();
  return out.bytes;
}

inline void PutSubBlocks(Bytes& b, const Bytes& data) {
  // A length byte allows 255 at most, so 600 bytes become blocks of 255, 255 and 90. The zero
  // length after the loop ends the chain, and is the sole byte written for empty data.
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  b.push_back(0);
}

// indices are row-major in display order; the palette has 2^minCodeSize entries.
inline Bytes MakeGif(int w, int h, const std::vector<uint8_t>& indices,
                     const std::vector<uint32_t>& palette, GifOptions o = {}) {
  Bytes b(o.signature, o.signature + 6);
  int tableBits = 0;
  // GIF stores the table size as a power of two, 2^(tableBits + 1): 4 colours give 1, and 5 give
  // 2, that is 8 entries with the rest black. The header field has three bits, so the palette must
  // not exceed 256 colours.
  while ((1 << (tableBits + 1)) < int(palette.size()))
    tableBits++;
  Put16(b, w);
  Put16(b, h);
  bool global = !o.noTable;
  b.push_back(uint8_t((global ? 0x80 : 0) | tableBits));
  b.push_back(0);
  b.push_back(0);
  auto putTable = [&](bool grey) {
    for (size_t i = 0; i < (size_t(2) << tableBits); i++) {
      uint32_t c = grey ? 0x808080 : (i < palette.size() ? palette[i] : 0);
      b.push_back(uint8_t(c >> 16));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c));
    }
  };
  // With a local table the global one is grey, so a reader that picks the wrong table shows it in
  // the colours.
  if (global)
    putTable(o.localTable);
  if (o.extras) {
    b.push_back('!');
    b.push_back(0xFE);
    PutSubBlocks(b, Bytes{'h', 'i'});
    b.push_back('!');
    b.push_back(0xFF);
    PutSubBlocks(b, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 1, 0, 0});
    b.push_back(0x42); // a stray byte between blocks is ignored
  }
  // This block applies to the image that follows it, so it must be written before putImage; a
  // second image gets none.
  if (o.transparent >= 0) {
    b.push_back('!');
    b.push_back(0xF9);
    PutSubBlocks(b, Bytes{1, 0, 0, uint8_t(o.transparent)});
  }
  auto putImage = [&](const std::vector<uint8_t>& idx) {
    b.push_back(',');
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    b.push_back(uint8_t((o.localTable ? 0x80 | tableBits : 0) | (o.interlace ? 0x40 : 0)));
    if (o.localTable)
      putTable(false);
    std::vector<uint8_t> stream;
    // The rows are reordered before encoding, since the LZW stream carries them in file order. For
    // h = 8 the order is 0, 4, 2, 6, 1, 3, 5, 7.
    if (o.interlace) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; p++)
        for (int y = start[p]; y < h; y += step[p])
          stream.insert(stream.end(), idx.begin() + long(y) * w, idx.begin() + long(y + 1) * w);
    } else {
      stream = idx;
    }
    b.push_back(uint8_t(o.minCodeSize));
    PutSubBlocks(b, LzwEncode(stream, o.minCodeSize, o.deferredClear, o.clearFirst));
  };
  putImage(indices);
  if (o.secondImage) {
    // The second picture is all index 0, so a reader that wrongly keeps the last image gives a
    // plain area.
    std::vector<uint8_t> other(indices.size(), 0);
    putImage(other);
  }
  b.push_back(';');
  return b;
}

// ---------------------------------------------------------------- PNG

struct PngSpec {
  int colorType;
  int bitDepth;
  bool interlace = false;
  // Works for palette images, which take the alpha of each palette entry, and for plain grey,
  // where sample 0 becomes transparent. Other colour types ignore it.
  bool trns = false;
};

// Samples are given per pixel as 16-bit values (grey, or r g b, with alpha last when the
// type has it; palette: the index). They are scaled down to the bit depth.
inline Bytes MakePng(int w, int h, const PngSpec& spec, const std::vector<uint16_t>& samples,
                     const std::vector<uint32_t>& palette = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error in the calls below by jumping back here,
  // and the result is an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        // A lambda without captures is needed for the C callback, so the output vector travels as
        // the io pointer.
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), spec.bitDepth, spec.colorType,
               spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  std::vector<png_byte> alphas;
  for (uint32_t c : palette) {
    pal.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    alphas.push_back(png_byte(c >> 24));
  }
  if (spec.colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (spec.trns && spec.colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  if (spec.trns && spec.colorType == PNG_COLOR_TYPE_GRAY) {
    png_color_16 t{};
    t.gray = 0;
    png_set_tRNS(png, info, nullptr, 0, &t);
  }
  png_write_info(png, info);
  int channels = spec.colorType == PNG_COLOR_TYPE_GRAY         ? 1
                 : spec.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                 : spec.colorType == PNG_COLOR_TYPE_RGB        ? 3
                 : spec.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                : 1;
  // Rows are rounded up to whole bytes: five 1-bit pixels take 1 byte, three 4-bit pixels take 2.
  size_t rowBytes = (size_t(w) * channels * spec.bitDepth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(size_t(h), std::vector<png_byte>(rowBytes, 0));
  for (int y = 0; y < h; y++) {
    size_t bit = 0;
    for (int x = 0; x < w; x++)
      for (int c = 0; c < channels; c++) {
        uint32_t v = samples[(size_t(y) * w + x) * channels + c];
        // Keeps the top bits of the sample: 0xFFFF becomes 15 at depth 4. Palette indices are not
        // scaled and must fit the depth, or they would spill into the neighbouring pixel.
        if (spec.colorType != PNG_COLOR_TYPE_PALETTE)
          v >>= (16 - spec.bitDepth);
        if (spec.bitDepth == 16) {
          rows[size_t(y)][bit / 8] = png_byte(v >> 8);
          rows[size_t(y)][bit / 8 + 1] = png_byte(v);
        } else if (spec.bitDepth == 8) {
          rows[size_t(y)][bit / 8] = png_byte(v);
        } else {
          // PNG packs the leftmost pixel into the highest bits: at depth 2 the second pixel has
          // bit % 8 = 2 and is shifted by 4.
          int shift = 8 - spec.bitDepth - int(bit % 8);
          rows[size_t(y)][bit / 8] |= png_byte(v << shift);
        }
        bit += size_t(spec.bitDepth);
      }
  }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows)
    ptrs.push_back(r.data());
  // libpng runs the Adam7 passes itself here, going over the rows more than once, so the whole
  // picture has to be ready first.
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---------------------------------------------------------------- JPEG

// components 1 (grey samples) or 3 (rgb) or 4 (cmyk, for refusal).
inline Bytes MakeJpeg(int w, int h, int components, const std::vector<uint8_t>& samples,
                      int quality = 90, bool progressive = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handler ends the process on an error, so there is no failure result to look for.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer, and may replace it as it grows. The pointer and size are final
  // after jpeg_finish_compress, and the buffer is then ours to free.
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on the input colour space, so that must be set first; quality and
  // progressive mode come after, or the defaults would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive)
    jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(&samples[size_t(cinfo.next_scanline) * w * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

// ---------------------------------------------------------------- JPEG 2000

// Lossless, 8-bit; planes[c] holds w x h samples of component c.
inline Bytes MakeJ2k(int w, int h, const std::vector<std::vector<uint8_t>>& planes, bool jp2) {
  int n = int(planes.size());
  std::vector<opj_image_cmptparm_t> params(static_cast<size_t>(n));
  for (auto& p : params) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(w);
    p.h = OPJ_UINT32(h);
    p.prec = 8;
    p.sgnd = 0;
  }
  opj_image_t* image =
      opj_image_create(OPJ_UINT32(n), params.data(), n >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(w);
  image->y1 = OPJ_UINT32(h);
  for (int c = 0; c < n; c++)
    for (size_t i = 0; i < size_t(w) * h; i++)
      image->comps[c].data[i] = planes[size_t(c)][i];
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  // In OpenJPEG a rate of 0 means no size limit, which keeps the single layer lossless.
  cp.tcp_rates[0] = 0;
  cp.cp_disto_alloc = 1;
  // Two resolutions ask for one halving, which a very small picture can still provide.
  cp.numresolution = 2;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, image);
  // The write position is kept apart from the size because the encoder may go back and fill in
  // lengths it did not know before. Writing 4 bytes at position 20 of 100 overwrites them and
  // leaves the size at 100.
  struct Out {
    Bytes bytes;
    size_t pos = 0;
  } out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
    auto* o = static_cast<Out*>(u);
    if (o->bytes.size() < o->pos + n)
      o->bytes.resize(o->pos + n);
    std::memcpy(o->bytes.data() + o->pos, buf, n);
    o->pos += n;
    return n;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
    auto* o = static_cast<Out*>(u);
    o->pos = size_t(OPJ_OFF_T(o->pos) + n);
    if (o->bytes.size() < o->pos)
      o->bytes.resize(o->pos);
    return n;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_BOOL {
    auto* o = static_cast<Out*>(u);
    o->pos = size_t(n);
    if (o->bytes.size() < o->pos)
      o->bytes.resize(o->pos);
    return OPJ_TRUE;
  });
  // The steps stop at the first failure, but the three objects are destroyed either way, and a
  // partial file is not returned.
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
            opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok ? out.bytes : Bytes{};
}

} // namespace Fixtures
