// PNG through libpng. Library errors come back by longjmp, so the functions
// holding setjmp keep no objects with destructors; what they make lives in a
// record of the caller's.

#include <csetjmp>
#include <cstdio>
#include <png.h>

#include "core/FileSystem.h"
#include "graphics/ImageLibReaders.h"

namespace Lumo::ImageLib {

namespace {

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<ImageSource*>(png_get_io_ptr(png));
  if (source->Read(data, length) != length)
    png_error(png, "Read Error");
}

struct PngReadState {
  ImageSource* source = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  Image* image = nullptr;
  png_bytep* rows = nullptr;
};

// True with state.image filled; false after any library error or failed check.
bool DecodePngInto(PngReadState& state) {
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!state.png)
    return false;
  state.info = png_create_info_struct(state.png);
  if (!state.info)
    return false;
  if (setjmp(png_jmpbuf(state.png)))
    return false;
  png_set_read_fn(state.png, state.source, PngRead);
#ifdef LUMO_FUZZ_IGNORE_CHECKSUMS
  // Fuzzing build only: chunk and zlib checksums are not checked, so that mutated
  // files reach the transforms below instead of failing at the first chunk.
  png_set_crc_action(state.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(state.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
  png_set_user_limits(state.png, kMaxImageSide, kMaxImageSide);
  // Chunks the reader makes no use of are skipped unread: for these libpng would
  // first allocate whatever length a damaged file claims (up to 2 GiB).
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
  png_read_info(state.png, state.info);

  png_set_expand(state.png);
  png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
  png_set_expand(state.png);
  png_set_gray_to_rgb(state.png);
  png_set_bgr(state.png);
  // 16-bit samples are reduced to 8 and interlaced files read whole, so that
  // every row is exactly width x 4 bytes.
  png_set_strip_16(state.png);
  png_set_interlace_handling(state.png);
  png_read_update_info(state.png, state.info);

  png_uint_32 width = png_get_image_width(state.png, state.info);
  png_uint_32 height = png_get_image_height(state.png, state.info);
  if (png_get_rowbytes(state.png, state.info) != size_t(width) * 4)
    return false;
  state.image = NewImage(width, height);
  if (!state.image)
    return false;
  state.rows = new png_bytep[height];
  for (png_uint_32 y = 0; y < height; y++)
    state.rows[y] = reinterpret_cast<png_bytep>(state.image->mBits + size_t(y) * width);
  png_read_image(state.png, state.rows);
  png_read_end(state.png, nullptr);
  return true;
}

struct PngWriteState {
  FILE* file = nullptr;
  const Image* image = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

bool EncodePng(PngWriteState& state) {
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!state.png)
    return false;
  state.info = png_create_info_struct(state.png);
  if (!state.info)
    return false;
  if (setjmp(png_jmpbuf(state.png)))
    return false;
  png_init_io(state.png, state.file);
  png_color_8 sigBits;
  sigBits.red = sigBits.green = sigBits.blue = sigBits.alpha = 8;
  sigBits.gray = 0;
  png_set_sBIT(state.png, state.info, &sigBits);
  png_set_bgr(state.png);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(state.image->mWidth),
               static_cast<png_uint_32>(state.image->mHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  for (int y = 0; y < state.image->mHeight; y++)
    png_write_row(state.png, reinterpret_cast<png_const_bytep>(
                                 state.image->mBits + size_t(y) * size_t(state.image->mWidth)));
  png_write_end(state.png, state.info);
  return true;
}

} // namespace

Image* DecodePNG(ImageSource& source) {
  PngReadState state;
  state.source = &source;
  bool ok = DecodePngInto(state);
  png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
  delete[] state.rows;
  if (!ok) {
    delete state.image;
    return nullptr;
  }
  return state.image;
}

bool SavePNG(const std::string& path, const Image* image) {
  if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
    return false;
  PngWriteState state;
  state.image = image;
  state.file = OpenFileNoCase(path, "wb");
  if (!state.file)
    return false;
  bool ok = EncodePng(state);
  png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
  bool closed = std::fclose(state.file) == 0;
  return ok && closed;
}

} // namespace Lumo::ImageLib
