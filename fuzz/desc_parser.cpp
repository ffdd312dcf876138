// Reads arbitrary bytes as a font descriptor, then builds the font and measures and
// draws a text with it. Nothing may crash, hang or grow without bound.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"

namespace {

const std::string& DescriptorPath() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_desc_parser_" + std::to_string(getpid()) +
           ".txt";
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = DescriptorPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  Lumo::ImageFont font(path, nullptr);
  (void)font.mFontData->GetFirstErrorText();
  (void)font.GetDefineText(u"A");
  std::u16string text = u"Ab \u0410\u0411^FF0000^x";
  (void)font.StringWidth(text);
  font.AddTag(u"bold");
  font.SetPointSize(font.GetPointSize() + 3);
  (void)font.StringWidth(text);
  Lumo::Graphics g; // draws nowhere
  g.SetFont(&font);
  g.DrawTextWrapped(Lumo::Rect(0, 0, 60, 100), text);
  return 0;
}
