// JPEG through libjpeg: our own source manager over the byte source, and the
// fatal-error exit replaced by a longjmp back to the reader or writer. The
// functions holding setjmp keep their state in a record of the caller's.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "core/FileSystem.h"
#include "graphics/ImageLibReaders.h"
#include "platform/win32/WinBase.h"

namespace Lumo::ImageLib {

namespace {

// Reads and writes JPEG files as 32-bit pixels with alpha in the top byte. DecodeJPEG and SaveJPEG
// own a state record and all cleanup, while DecodeJpegInto and EncodeJpeg make the libjpeg calls
// and return false after a fatal error. While decoding, libjpeg asks FillInputBuffer for more
// data, which comes from the ImageSource in blocks of up to this many bytes. Both directions
// install the same error handlers, and these must be in place before the first library call that
// can fail.
constexpr size_t kInputBufferSize = 4096;

// The libjpeg struct has to stay the first member, since JpegErrorExit casts its address back to
// the whole record.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  // The size passed is the room left after the text, less one for the terminator, so a full-length
  // message cannot overrun the buffer.
  std::strncat(text, "\r\n", sizeof text - std::strlen(text) - 1);
  OutputDebugStringA(text);
}

// libjpeg requires that this handler does not return. The jump lands in the setjmp of
// DecodeJpegInto or EncodeJpeg and skips destructors on the way.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

struct JpegSource {
  jpeg_source_mgr pub;
  ImageSource* source;
  JOCTET* buffer;
  // Tells an empty input, which is fatal, from one that merely ends early.
  boolean startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t n = src->source->Read(src->buffer, kInputBufferSize);
  if (n == 0) {
    if (src->startOfFile)
      ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // Input that ends early is given an end-of-image marker, so libjpeg finishes with the rows it
    // has instead of waiting for more data.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0)
    return;
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  // With 10 bytes buffered, skipping 5000 leaves 4990, then 894 after one full block, and the next
  // block is entered at offset 894. Past the end each refill still supplies two bytes, so the loop
  // ends.
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

// Kept outside the function that calls setjmp, because locals changed after setjmp have no
// reliable value once longjmp returns there.
struct JpegReadState {
  ImageSource* source = nullptr;
  jpeg_decompress_struct cinfo;
  JpegError error;
  // Set once jpeg_create_decompress has returned; until then cinfo is not fit to be destroyed.
  bool created = false;
  Image* image = nullptr;
};

bool DecodeJpegInto(JpegReadState& s) {
  // jpeg_std_error fills in the default handlers, so the two replacements must follow it.
  s.cinfo.err = jpeg_std_error(&s.error.pub);
  s.error.pub.error_exit = JpegErrorExit;
  s.error.pub.output_message = JpegOutputMessage;
  if (setjmp(s.error.jump))
    return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;

  // Source record and buffer come from the permanent pool and go away with
  // jpeg_destroy_decompress; they must not be freed separately.
  auto* src = static_cast<JpegSource*>((*s.cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
  src->buffer = static_cast<JOCTET*>((*s.cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_PERMANENT, kInputBufferSize));
  src->source = s.source;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  // An empty buffer makes the first read call FillInputBuffer.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  s.cinfo.src = &src->pub;

  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
    return false;
  // Grey and colour files only: four-component (CMYK) files are refused rather
  // than read as garbage.
  if (s.cinfo.num_components == 1)
    s.cinfo.out_color_space = JCS_GRAYSCALE;
  else if (s.cinfo.num_components == 3)
    s.cinfo.out_color_space = JCS_RGB;
  else
    return false;
  // Checked before decompression starts, so an oversized header is turned away before the decoder
  // sets up its working memory. The 64-bit product cannot overflow.
  if (s.cinfo.image_width > unsigned(kMaxImageSide) ||
      s.cinfo.image_height > unsigned(kMaxImageSide) ||
      int64_t(s.cinfo.image_width) * s.cinfo.image_height > kMaxImagePixels)
    return false;
  jpeg_start_decompress(&s.cinfo);
  int components = s.cinfo.output_components;
  if (components != 1 && components != 3)
    return false;
  s.image = NewImage(s.cinfo.output_width, s.cinfo.output_height);
  if (!s.image)
    return false;
  JSAMPARRAY line = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo),
                                                 JPOOL_IMAGE,
                                                 s.cinfo.output_width * JDIMENSION(components), 1);
  size_t width = s.cinfo.output_width;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    // Taken before the read, which advances output_scanline.
    size_t y = s.cinfo.output_scanline;
    if (jpeg_read_scanlines(&s.cinfo, line, 1) != 1)
      return false;
    uint32_t* out = s.image->mBits + y * width;
    const JSAMPLE* in = line[0];
    // The multiplication copies grey into all three channels: 0x80 gives 0xFF808080.
    if (components == 1) {
      for (size_t x = 0; x < width; x++)
        out[x] = 0xFF000000u | (uint32_t(in[x]) * 0x010101u);
    } else {
      for (size_t x = 0; x < width; x++, in += 3)
        out[x] = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    }
  }
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

struct JpegWriteState {
  FILE* file = nullptr;
  const Image* image = nullptr;
  jpeg_compress_struct cinfo;
  JpegError error;
  bool created = false;
  // Points into the vector owned by SaveJPEG, three samples per pixel.
  JSAMPLE* row = nullptr;
};

bool EncodeJpeg(JpegWriteState& s) {
  s.cinfo.err = jpeg_std_error(&s.error.pub);
  s.error.pub.error_exit = JpegErrorExit;
  s.error.pub.output_message = JpegOutputMessage;
  if (setjmp(s.error.jump))
    return false;
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  jpeg_stdio_dest(&s.cinfo, s.file);
  s.cinfo.image_width = JDIMENSION(s.image->mWidth);
  s.cinfo.image_height = JDIMENSION(s.image->mHeight);
  // The input format must be known before jpeg_set_defaults, which derives the file's colour space
  // from it. Quality comes after, as the defaults would replace its tables.
  s.cinfo.input_components = 3;
  s.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, 80, TRUE);
  jpeg_start_compress(&s.cinfo, TRUE);
  size_t width = size_t(s.image->mWidth);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    const uint32_t* in = s.image->mBits + size_t(s.cinfo.next_scanline) * width;
    for (size_t x = 0; x < width; x++) {
      // Alpha is dropped: 0xFF102030 is written as 0x10, 0x20, 0x30.
      s.row[x * 3] = JSAMPLE((in[x] >> 16) & 0xFF);
      s.row[x * 3 + 1] = JSAMPLE((in[x] >> 8) & 0xFF);
      s.row[x * 3 + 2] = JSAMPLE(in[x] & 0xFF);
    }
    JSAMPROW rows[1] = {s.row};
    jpeg_write_scanlines(&s.cinfo, rows, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  return true;
}

} // namespace

Image* DecodeJPEG(ImageSource& source) {
  auto* state = new JpegReadState;
  state->source = &source;
  bool ok = DecodeJpegInto(*state);
  if (state->created)
    jpeg_destroy_decompress(&state->cinfo);
  Image* image = state->image;
  delete state;
  // A failure part way through can leave an allocated image, so it is deleted here.
  if (!ok) {
    delete image;
    return nullptr;
  }
  return image;
}

bool SaveJPEG(const std::string& path, const Image* image) {
  if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
    return false;
  auto* state = new JpegWriteState;
  state->image = image;
  // The row lives here and not in EncodeJpeg, where a longjmp would skip its destructor.
  std::vector<JSAMPLE> row(size_t(image->mWidth) * 3);
  state->row = row.data();
  state->file = OpenFileNoCase(path, "wb");
  bool ok = false;
  if (state->file) {
    ok = EncodeJpeg(*state);
    if (state->created)
      jpeg_destroy_compress(&state->cinfo);
    // fclose stands first so that it runs even after a failed encode; buffered data that cannot be
    // written also makes the save fail.
    ok = (std::fclose(state->file) == 0) && ok;
  }
  delete state;
  return ok;
}

} // namespace Lumo::ImageLib
