/*
 * Decodes JPEG 2000 images to 32-bit pixels through OpenJPEG, behind a handle-based C interface
 * that callers find by name in the in-process library table. Opening copies the caller's whole
 * stream into memory, picks the format from the leading bytes and decodes only the header, which
 * is enough for the size queries. Decoding then reads the image data through the memory callbacks
 * and converts each sample to 8 bits. A handle stays valid until it is closed, and failures leave
 * a code and a text per thread.
 */
#include "platform/j2k/J2KCodec.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <openjpeg.h>
#include <string>
#include <vector>

#include "platform/win32/WinBase.h"

namespace {

// The whole stream is read up front (capped), so OpenJPEG works on memory and its
// relative skips need no help from the caller's absolute seek.
constexpr size_t kMaxStreamBytes = size_t(256) << 20;

// One open image; its address is the handle callers hold. It is also the stream's user data, so it
// must not move or be freed while the stream exists.
struct Codec {
  std::vector<uint8_t> data;
  // Stays between 0 and data.size(), so the unsigned subtractions in the callbacks cannot wrap.
  size_t pos = 0;
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
};

thread_local int gLastError = J2K_OK;
thread_local std::string gLastMessage;

// Returns the code it stores, so a caller can record and return a failure in one statement. The
// text replaces whatever OnError left during the same call.
int Fail(int code, const char* text) {
  gLastError = code;
  gLastMessage = text;
  return code;
}

void OnError(const char* msg, void*) { gLastMessage = msg ? msg : ""; }
void OnQuiet(const char*, void*) {}

// Hands over what is left when less than the request remains: with 10 bytes left, a request for
// 100 yields 10. Only when nothing is left does it return -1, OpenJPEG's mark for the end of the
// stream.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* c = static_cast<Codec*>(user);
  size_t n = std::min<size_t>(bytes, c->data.size() - c->pos);
  if (n == 0)
    return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(buffer, c->data.data() + c->pos, n);
  c->pos += n;
  return n;
}

// Moves relative to pos, stops at either end and returns the signed distance really moved. With
// 120 bytes and pos 100, a skip of 50 returns 20, and a skip of -150 from pos 100 returns -100.
OPJ_OFF_T StreamSkip(OPJ_OFF_T bytes, void* user) {
  auto* c = static_cast<Codec*>(user);
  if (bytes < 0) {
    size_t back = std::min<size_t>(static_cast<size_t>(-bytes), c->pos);
    c->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  size_t n = std::min<size_t>(static_cast<size_t>(bytes), c->data.size() - c->pos);
  c->pos += n;
  return static_cast<OPJ_OFF_T>(n);
}

// The position just past the last byte is accepted; anything beyond it is refused and pos stays
// put.
OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
  auto* c = static_cast<Codec*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > c->data.size())
    return OPJ_FALSE;
  c->pos = static_cast<size_t>(position);
  return OPJ_TRUE;
}

// Also takes a half-built Codec, since each failing path of J2K_OpenCustom ends here; parts not
// yet created are null and skipped. The stream goes before the Codec that its callbacks point to.
void Destroy(Codec* c) {
  if (c->image)
    opj_image_destroy(c->image);
  if (c->codec)
    opj_destroy_codec(c->codec);
  if (c->stream)
    opj_stream_destroy(c->stream);
  delete c;
}

int J2K_getVersion() { return kJ2KCodecVersion; }

// Returns a handle to be released with J2K_Close, or null with the error recorded. The callbacks
// and user are used during this call only, because later decoding works on the copy.
void* J2K_OpenCustom(const J2K_Callbacks* callbacks, void* user) {
  if (!callbacks || !callbacks->read) {
    Fail(J2K_ERR_ARGUMENT, "no stream");
    return nullptr;
  }
  if (callbacks->seek)
    callbacks->seek(0, user);
  auto* c = new Codec;
  uint8_t chunk[65536];
  for (;;) {
    int n = callbacks->read(chunk, sizeof chunk, user);
    // Zero and negative counts both end the reading.
    if (n <= 0)
      break;
    // Checked before the insert, so the copy never grows past the cap; a stream of exactly the cap
    // still passes.
    if (c->data.size() + static_cast<size_t>(n) > kMaxStreamBytes) {
      Destroy(c);
      Fail(J2K_ERR_STREAM, "stream too long");
      return nullptr;
    }
    c->data.insert(c->data.end(), chunk, chunk + n);
  }
  static const uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
  static const uint8_t kJ2kSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
  OPJ_CODEC_FORMAT format;
  // The length test comes first so that a short or empty stream is not compared past its end.
  if (c->data.size() >= 8 && std::memcmp(c->data.data(), kJp2Signature, 8) == 0) {
    format = OPJ_CODEC_JP2;
  } else if (c->data.size() >= 4 && std::memcmp(c->data.data(), kJ2kSignature, 4) == 0) {
    format = OPJ_CODEC_J2K;
  } else {
    Destroy(c);
    Fail(J2K_ERR_FORMAT, "not a JPEG 2000 file");
    return nullptr;
  }

  // OPJ_TRUE makes this an input stream.
  c->stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  c->codec = opj_create_decompress(format);
  if (!c->stream || !c->codec) {
    Destroy(c);
    Fail(J2K_ERR_STREAM, "codec not created");
    return nullptr;
  }
  // No free function is given, because Destroy owns the Codec and deletes it itself.
  opj_stream_set_user_data(c->stream, c, nullptr);
  opj_stream_set_user_data_length(c->stream, c->data.size());
  opj_stream_set_read_function(c->stream, StreamRead);
  opj_stream_set_skip_function(c->stream, StreamSkip);
  opj_stream_set_seek_function(c->stream, StreamSeek);
  opj_set_error_handler(c->codec, OnError, nullptr);
  opj_set_warning_handler(c->codec, OnQuiet, nullptr);
  opj_set_info_handler(c->codec, OnQuiet, nullptr);

  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  // Refusing an empty or inverted area here lets the later functions compute x1 - x0 and h - 1
  // without wrapping.
  if (!opj_setup_decoder(c->codec, &params) ||
      !opj_read_header(c->stream, c->codec, &c->image) || !c->image ||
      c->image->x1 <= c->image->x0 || c->image->y1 <= c->image->y0 || c->image->numcomps == 0) {
    Destroy(c);
    Fail(J2K_ERR_HEADER, "header does not decode");
    return nullptr;
  }
  gLastError = J2K_OK;
  return c;
}

void* J2K_OpenFile(const char*) {
  Fail(J2K_ERR_UNSUPPORTED, "open by name is not supported");
  return nullptr;
}

int J2K_Close(void* handle) {
  if (handle)
    Destroy(static_cast<Codec*>(handle));
  return J2K_OK;
}

// Each output pointer may be null. The size is that of the image area, not its far corner: x0 = 10
// and x1 = 650 give a width of 640.
int J2K_GetInfo(void* handle, int* width, int* height, int* components) {
  auto* c = static_cast<Codec*>(handle);
  if (!c || !c->image)
    return Fail(J2K_ERR_ARGUMENT, "no image");
  if (width)
    *width = static_cast<int>(c->image->x1 - c->image->x0);
  if (height)
    *height = static_cast<int>(c->image->y1 - c->image->y0);
  if (components)
    *components = static_cast<int>(c->image->numcomps);
  return J2K_OK;
}

// Halves the full size level times, rounding up: a width of 641 at level 1 gives 321. Level 31 is
// the limit because a 32-bit shift by 32 is undefined. The number of levels the image really holds
// is not consulted.
int J2K_GetResolutionDimensions(void* handle, int level, int* width, int* height) {
  auto* c = static_cast<Codec*>(handle);
  if (!c || !c->image || level < 0 || level > 31)
    return Fail(J2K_ERR_ARGUMENT, "no image");
  uint32_t w = c->image->x1 - c->image->x0, h = c->image->y1 - c->image->y0;
  uint32_t scale = 1u << level;
  if (width)
    *width = static_cast<int>((w + scale - 1) / scale);
  if (height)
    *height = static_cast<int>((h + scale - 1) / scale);
  return J2K_OK;
}

// One component's sample at an image position, brought to 0..255.
inline int Sample(const opj_image_comp_t& comp, uint32_t x, uint32_t y) {
  // Components may be stored at lower resolution: with dx = 2, image column 5 reads sample 2. The
  // clamp to the last sample covers edges, and needs comp.w and comp.h above zero, which
  // J2K_Decode checks first.
  uint32_t cx = std::min<uint32_t>(x / std::max<uint32_t>(comp.dx, 1), comp.w - 1);
  uint32_t cy = std::min<uint32_t>(y / std::max<uint32_t>(comp.dy, 1), comp.h - 1);
  int64_t v = comp.data[size_t(cy) * comp.w + cx];
  // Signed samples are shifted to start at zero: at 8 bits, -128 becomes 0 and 127 becomes 255.
  if (comp.sgnd)
    v += int64_t(1) << (comp.prec - 1);
  int prec = static_cast<int>(comp.prec);
  // Deeper samples lose their low bits, so 4095 at 12 bits becomes 255. Shallower ones are
  // stretched over the full range, so 7 at 4 bits becomes 7 * 255 / 15 = 119.
  if (prec > 8)
    v >>= (prec - 8);
  else if (prec < 8)
    v = (v * 255) / ((int64_t(1) << prec) - 1);
  return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

int J2K_Decode(void* handle, unsigned char** buffer, int* size, const char* options, int* pitch) {
  auto* c = static_cast<Codec*>(handle);
  if (!c || !c->image || !buffer || !*buffer || !size || !pitch)
    return Fail(J2K_ERR_ARGUMENT, "bad arguments");
  if (options && !std::strstr(options, "bpp=4"))
    return Fail(J2K_ERR_UNSUPPORTED, "only 4 bytes per pixel");
  uint32_t w = c->image->x1 - c->image->x0, h = c->image->y1 - c->image->y0;
  // The last row needs only its pixels, not a full pitch: 100 by 10 pixels at pitch 512 need 512 *
  // 9 + 400 = 5008 bytes.
  if (*pitch < 0 || uint64_t(*pitch) < uint64_t(w) * 4 || *size < 0 ||
      uint64_t(*size) < uint64_t(*pitch) * (h - 1) + uint64_t(w) * 4)
    return Fail(J2K_ERR_ARGUMENT, "buffer too small");
  if (!opj_decode(c->codec, c->stream, c->image) || !opj_end_decompress(c->codec, c->stream))
    return Fail(J2K_ERR_DECODE, "image data do not decode");

  opj_image_t* img = c->image;
  int numcomps = static_cast<int>(img->numcomps);
  // Only the components that Sample will read are checked. The precision bounds keep its shifts
  // valid.
  for (int i = 0; i < std::min(numcomps, 3); i++) {
    const opj_image_comp_t& comp = img->comps[i];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31)
      return Fail(J2K_ERR_DECODE, "component missing");
  }
  // With one or two components the first is used as grey; a fourth or later one is ignored.
  bool colour = numcomps >= 3;
  bool sycc = colour && img->color_space == OPJ_CLRSPC_SYCC;
  for (uint32_t y = 0; y < h; y++) {
    auto* row = reinterpret_cast<uint32_t*>(*buffer + size_t(y) * size_t(*pitch));
    for (uint32_t x = 0; x < w; x++) {
      int r, g, b;
      if (!colour) {
        r = g = b = Sample(img->comps[0], x, y);
      } else {
        r = Sample(img->comps[0], x, y);
        g = Sample(img->comps[1], x, y);
        b = Sample(img->comps[2], x, y);
        if (sycc) {
          // Fixed-point conversion with 16 fractional bits; 91881 / 65536 is about 1.402. For yy =
          // 100, cb = 0 and cr = 50, red is 100 + 70 = 170, green 100 - 35 = 65 and blue stays
          // 100.
          int yy = r, cb = g - 128, cr = b - 128;
          r = std::clamp(yy + ((91881 * cr) >> 16), 0, 255);
          g = std::clamp(yy - ((22554 * cb + 46802 * cr) >> 16), 0, 255);
          b = std::clamp(yy + ((116130 * cb) >> 16), 0, 255);
        }
      }
      row[x] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
  }
  return J2K_OK;
}

int J2K_getLastError() { return gLastError; }

// The detailed text is given only for this thread's latest code; other codes get a fixed text. The
// detailed pointer lasts only until the stored message changes, so callers should copy it to keep
// it.
const char* J2K_getErrorStr(int code) {
  if (code == gLastError && !gLastMessage.empty())
    return gLastMessage.c_str();
  switch (code) {
  case J2K_OK: return "no error";
  case J2K_ERR_STREAM: return "the stream could not be read";
  case J2K_ERR_FORMAT: return "not a JPEG 2000 file";
  case J2K_ERR_HEADER: return "header does not decode";
  case J2K_ERR_DECODE: return "image data do not decode";
  case J2K_ERR_ARGUMENT: return "bad argument";
  default: return "unsupported";
  }
}

} // namespace

namespace Lumo {

void RegisterJ2KCodecLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The number after @ is the stdcall argument size, four bytes per argument: five arguments
    // make @20. It belongs to the name that is looked up, so it must match exactly.
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_getVersion@0", &J2K_getVersion);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_OpenCustom@8", &J2K_OpenCustom);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_OpenFile@4", &J2K_OpenFile);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_Close@4", &J2K_Close);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_GetInfo@16", &J2K_GetInfo);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_GetResolutionDimensions@16",
                            &J2K_GetResolutionDimensions);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_Decode@20", &J2K_Decode);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_getLastError@0", &J2K_getLastError);
    RegisterLibraryFunction(kJ2KCodecLibrary, "_J2K_getErrorStr@4", &J2K_getErrorStr);
  });
}

} // namespace Lumo
