// contentgen_vorbis: encodes a 16-bit PCM WAV file as Ogg Vorbis.
//
//   contentgen_vorbis <in.wav> <out.ogg> [quality]
//
// A program of its own so that the encoder's library never meets the decoder the
// framework links: both use the same function names with different arguments.
// The stream serial number is fixed, so the same input gives the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

// Turns 16-bit PCM samples into an Ogg Vorbis file in one pass. ReadWav loads the whole input and
// leaves interleaved samples, which main feeds to libvorbis in blocks of up to 4096 frames.
// Finished blocks become packets, packets become Ogg pages, and pages go to the output file. The
// input is read and the encoder set up before the output is opened, so a refused input leaves an
// existing output file untouched.
struct Wav {
  int channels = 0;
  long rate = 0;
  std::vector<int16_t> samples;
};

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool ReadWav(const char* path, Wav& wav) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f)
    return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return false;
  bool haveFormat = false;
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    const uint32_t size = Le32(&bytes[pos + 4]);
    const size_t body = pos + 8;
    // Compared against the bytes left rather than by adding to body, so a huge size cannot wrap.
    // The loop condition keeps body within the file.
    if (size > bytes.size() - body)
      return false;
    if (!std::memcmp(&bytes[pos], "fmt ", 4) && size >= 16) {
      // Format tag 1 is plain PCM; the field at offset 14 is the bits per sample.
      if (Le16(&bytes[body]) != 1 || Le16(&bytes[body + 14]) != 16)
        return false;
      wav.channels = Le16(&bytes[body + 2]);
      wav.rate = long(Le32(&bytes[body + 4]));
      haveFormat = wav.channels >= 1 && wav.channels <= 2 && wav.rate > 0;
    } else if (!std::memcmp(&bytes[pos], "data", 4) && haveFormat) {
      // Samples stay interleaved, and an odd last byte is dropped. A data chunk met before a
      // usable format chunk is skipped like an unknown one.
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = int16_t(Le16(&bytes[body + 2 * i]));
      return true;
    }
    // RIFF pads chunks to even length: a chunk of 5 bytes takes up 6.
    pos = body + size + (size & 1);
  }
  return false;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: contentgen_vorbis <in.wav> <out.ogg> [quality]\n");
    return 2;
  }
  Wav wav;
  if (!ReadWav(argv[1], wav)) {
    std::fprintf(stderr, "contentgen_vorbis: %s is not a 16-bit PCM WAV file\n", argv[1]);
    return 1;
  }
  const float quality = argc == 4 ? float(std::atof(argv[3])) : 0.3f;

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, wav.channels, wav.rate, quality) != 0) {
    std::fprintf(stderr, "contentgen_vorbis: the encoder refuses %d channels at %ld Hz\n", wav.channels, wav.rate);
    return 1;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "contentgen");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5eed);

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "contentgen_vorbis: cannot write %s\n", argv[2]);
    return 1;
  }
  bool ok = true;
  auto emit = [&](const ogg_page& page) {
    // After the first failed write nothing more is written; encoding runs on and the failure is
    // reported at the end.
    ok = ok && std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len);
    ok = ok && std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  // Flushing forces the three headers out now, because Vorbis audio data has to begin on a fresh
  // page.
  while (ogg_stream_flush(&os, &page))
    emit(page);

  const size_t frames = wav.samples.size() / size_t(wav.channels);
  bool eos = false;
  size_t pos = 0;
  while (!eos) {
    // 10000 frames go in as 4096, 4096 and 1808; the next round gets 0.
    const size_t n = std::min<size_t>(4096, frames - pos);
    if (n == 0) {
      // Zero frames tells the encoder that the input is over, which makes it mark the last packet
      // and so ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      // Splits the channels and scales to floats: -32768 becomes -1.0 and 16384 becomes 0.5.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < wav.channels; ++c)
          buffer[c][i] = wav.samples[(pos + i) * size_t(wav.channels) + size_t(c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page)) {
          emit(page);
          eos = ogg_page_eos(&page) != 0;
        }
      }
    }
  }
  // Cleared in reverse order of setup, since the block refers to the analysis state and that state
  // to vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. A partial
  // file is removed.
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "contentgen_vorbis: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
