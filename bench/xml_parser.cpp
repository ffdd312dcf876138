// XMLParser against expat on the same few megabytes of text shaped like the game's
// data files (puzzle tables, animation scripts, localised texts). Both sides hand
// out one record per element: name, attributes as a map plus their order, text with
// its white space folded, and the section path.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "SummaryReporter.h"
#include "core/XMLParser.h"

namespace {

// Builds the same text on each run, because the generator starts from a fixed seed. One parse
// meets 27964 elements: data, three section elements, 60 sets, 2400 puzzles, 1500 animations with
// 12 commands each, and 6000 texts. With a start and an end record per element and one record per
// text, ExpatBuilder counts 61928.
std::string MakeDocument() {
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n";
  uint32_t seed = 12345;
  // A linear congruential generator that wraps at 32 bits. The lowest bits of such a generator
  // repeat after very few steps, the last one simply alternating, so bits 8 to 23 are returned.
  // The grid below depends on this, as it tests a single bit.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  // puzzles.xml: one element per puzzle with its grid as text in attributes.
  xml += "  <puzzles>\n";
  for (int set = 0; set < 60; ++set) {
    xml += "    <set name=\"set_" + std::to_string(set) + "\" x=\"" + std::to_string(next() % 800) + "\" y=\"" +
           std::to_string(next() % 600) + "\" music=\"MUSIC_MAP\">\n";
    for (int p = 0; p < 40; ++p) {
      // Sides of 5, 10, 15 or 20 cells. A grid of side 5 gives 25 cells and 4 blanks, 29
      // characters; one of side 20 gives 419.
      int size = 5 * (1 + next() % 4);
      std::string grid;
      for (int i = 0; i < size * size; ++i) {
        grid += (next() & 1) ? '#' : '.';
        // A blank goes between rows but not after the last one.
        if (i % size == size - 1 && i + 1 < size * size)
          grid += ' ';
      }
      xml += "      <puzzle name=\"puzzle_" + std::to_string(set) + "_" + std::to_string(p) +
             "\" difficulty=\"" + std::to_string(next() % 5) + "\" tiles=\"" + grid + "\" art=\"" + grid + "\"/>\n";
    }
    xml += "    </set>\n";
  }
  xml += "  </puzzles>\n  <animations>\n";
  // animations.xml: scripts of short command elements.
  static const char* kCommands[] = {"move", "fade", "wait-for-animations", "play-sound", "scale", "signal"};
  for (int a = 0; a < 1500; ++a) {
    xml += "    <animation id=\"anim_" + std::to_string(a) + "\" loop=\"false\">\n";
    for (int c = 0; c < 12; ++c) {
      const char* cmd = kCommands[next() % 6];
      xml += std::string("      <") + cmd + " x=\"" + std::to_string(next() % 800) + "\" y=\"" +
             std::to_string(next() % 600) + "\" time=\"" + std::to_string(next() % 200) + "\" ease=\"in-out\"/>\n";
    }
    xml += "    </animation>\n";
  }
  xml += "  </animations>\n  <localization>\n";
  // localization.xml: keys with running text, entities and accented letters.
  for (int t = 0; t < 6000; ++t) {
    xml += "    <text key=\"quit_text_" + std::to_string(t) +
           "\">Are you sure you want to leave the\n      game? Your progress &amp; best times are "
           "kept. Caf\xC3\xA9 na\xC3\xAFve.</text>\n";
  }
  xml += "  </localization>\n</data>\n";
  return xml;
}

// Built on the first call and shared by the benchmarks, which ask for it before their loops start,
// so making the text isn't timed.
const std::string& Document() {
  static const std::string doc = MakeDocument();
  return doc;
}

// Writes the document to disk on the first call. The stream is a temporary, so it is flushed and
// closed before the path is returned. The process id in the name keeps two runs at the same time
// from sharing a file; main removes it.
const std::string& DocumentPath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("bench_xml_" + std::to_string(getpid()) + ".xml")).string();
    std::ofstream(p, std::ios::binary) << Document();
    return p;
  }();
  return path;
}

// Opens the file anew in each iteration, so that cost is part of the figure, while the expat
// benchmarks parse the text from memory.
void BM_XMLParser(benchmark::State& state) {
  const std::string& path = DocumentPath();
  size_t elements = 0;
  for (auto _ : state) {
    Lumo::XMLParser parser;
    if (!parser.OpenFile(path)) {
      state.SkipWithError("cannot open the document");
      return;
    }
    Lumo::XMLElement e;
    while (parser.NextElement(&e)) {
      benchmark::DoNotOptimize(e.mValue.data());
      ++elements;
    }
    // The loop above ends both at the end of the document and on an error; this tells the two
    // apart.
    if (parser.HasFailed()) {
      state.SkipWithError("parse failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
  state.counters["elements"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsRate);
}

// --- expat building the same records ------------------------------------------

struct Record {
  // 1 for a start tag, 2 for an end tag, 3 for text; 0 until the first record is filled.
  int mType = 0;
  std::u16string mSection;
  std::u16string mValue;
  std::map<std::u16string, std::u16string> mAttributes;
  // Names in document order, which the sorted map can't give back.
  std::vector<std::u16string> mAttributeOrder;
};

// Turns UTF-8 sequences of one to three bytes into one UTF-16 unit each. The bytes C3 A9 give
// (0x03 << 6) | 0x29 = 0xE9.
void AppendUTF8(std::u16string& out, const char* s, int len) {
  for (int i = 0; i < len;) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
    } else if (b < 0xE0 && i + 1 < len) {
      out += static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else if (i + 2 < len) {
      out += static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    } else {
      // A sequence cut short by len is dropped one byte at a time, so nothing is read past the
      // end.
      ++i;
    }
  }
}

// Collects expat's callbacks into one reused Record. The static handlers get the builder back
// through the user-data pointer. Text is held until the next tag, and both tag handlers flush it
// before they touch the record, so records come out in document order.
struct ExpatBuilder {
  // Map nodes are reused between elements, as XMLParser does, so that both sides
  // pay the same for their records.
  std::vector<std::map<std::u16string, std::u16string>::node_type> mSpare;

  // Nodes are extracted rather than erased, which keeps their allocation and their strings'
  // capacity for AddAttribute.
  void ClearAttributes() {
    auto& attrs = mRecord.mAttributes;
    while (!attrs.empty())
      mSpare.push_back(attrs.extract(attrs.begin()));
    mRecord.mAttributeOrder.clear();
  }

  void AddAttribute(const std::u16string& name, const std::u16string& value) {
    auto& attrs = mRecord.mAttributes;
    // One search serves two ends: it finds an attribute of the same name and otherwise gives the
    // insertion hint.
    auto it = attrs.lower_bound(name);
    if (it != attrs.end() && it->first == name) {
      it->second = value;
    } else if (!mSpare.empty()) {
      auto node = std::move(mSpare.back());
      mSpare.pop_back();
      // A key may be changed here because the node is outside any map; inside one it is const.
      node.key() = name;
      node.mapped() = value;
      attrs.insert(it, std::move(node));
    } else {
      attrs.emplace_hint(it, name, value);
    }
    mRecord.mAttributeOrder.push_back(name);
  }

  Record mRecord;
  // Path of the elements now open, joined by slashes. Start extends it and End cuts it back, so it
  // is empty again after the root closes.
  std::u16string mSection;
  std::u16string mText;
  // This string and the next two are scratch space for the handlers, kept as members so that their
  // capacity survives from call to call.
  std::u16string mName;
  std::u16string mValue;
  std::u16string mChunk;
  // White space was seen after some text but isn't written yet. It becomes one blank when another
  // character follows, and is dropped if a tag comes first.
  bool mPendingBlank = false;
  size_t mElements = 0;

  void Emit() { benchmark::DoNotOptimize(mRecord.mValue.data()); ++mElements; }

  void FlushText() {
    if (mText.empty())
      return;
    mRecord.mType = 3;
    mRecord.mSection = mSection;
    ClearAttributes();
    // The swap hands the text over without a copy and gives mText the record's old buffer, whose
    // stale contents the next line clears.
    mRecord.mValue.swap(mText);
    mText.clear();
    // Text that ended in white space leaves this set; kept, it would put a blank in front of the
    // next text.
    mPendingBlank = false;
    Emit();
  }

  static void Start(void* data, const char* name, const char** attrs) {
    auto* self = static_cast<ExpatBuilder*>(data);
    self->FlushText();
    Record& r = self->mRecord;
    r.mType = 1;
    // Copied before the element's own name is appended, so a start record carries its parent's
    // path: for a set element "data/puzzles", after which the path becomes "data/puzzles/set".
    r.mSection = self->mSection;
    r.mValue.clear();
    AppendUTF8(r.mValue, name, static_cast<int>(std::strlen(name)));
    self->ClearAttributes();
    std::u16string& n = self->mName;
    std::u16string& v = self->mValue;
    // expat passes names and values alternately in one array that ends with a null pointer.
    for (int i = 0; attrs[i]; i += 2) {
      n.clear();
      v.clear();
      AppendUTF8(n, attrs[i], static_cast<int>(std::strlen(attrs[i])));
      AppendUTF8(v, attrs[i + 1], static_cast<int>(std::strlen(attrs[i + 1])));
      self->AddAttribute(n, v);
    }
    if (!self->mSection.empty())
      self->mSection += u'/';
    self->mSection += r.mValue;
    self->Emit();
  }

  static void End(void* data, const char* name) {
    auto* self = static_cast<ExpatBuilder*>(data);
    self->FlushText();
    Record& r = self->mRecord;
    r.mType = 2;
    // Copied before the path is cut, so an end record's section still includes the element itself,
    // unlike that of its start record.
    r.mSection = self->mSection;
    r.mValue.clear();
    AppendUTF8(r.mValue, name, static_cast<int>(std::strlen(name)));
    self->ClearAttributes();
    size_t slash = self->mSection.rfind(u'/');
    // "data/puzzles/set" shrinks to "data/puzzles"; the root has no slash and leaves an empty
    // path.
    self->mSection.resize(slash == std::u16string::npos ? 0 : slash);
    self->Emit();
  }

  // expat may deliver one run of text in several calls, for instance around an entity or a line
  // break. The folding state therefore lives in members: "the", a line break and six blanks, then
  // "game?" give "the game?" however they are split.
  static void Text(void* data, const char* s, int len) {
    auto* self = static_cast<ExpatBuilder*>(data);
    std::u16string& chunk = self->mChunk;
    chunk.clear();
    AppendUTF8(chunk, s, len);
    for (char16_t c : chunk) {
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
        // Blanks before any text are ignored, so the indentation between elements makes no record.
        if (!self->mText.empty())
          self->mPendingBlank = true;
        continue;
      }
      if (self->mPendingBlank) {
        self->mText += u' ';
        self->mPendingBlank = false;
      }
      self->mText += c;
    }
  }
};

void BM_Expat(benchmark::State& state) {
  const std::string& doc = Document();
  size_t elements = 0;
  for (auto _ : state) {
    // A parser handles one document, so each iteration makes a new one. The builder is new as
    // well, and its spare nodes are reused only within one parse.
    XML_Parser p = XML_ParserCreate(nullptr);
    ExpatBuilder builder;
    XML_SetUserData(p, &builder);
    XML_SetElementHandler(p, &ExpatBuilder::Start, &ExpatBuilder::End);
    XML_SetCharacterDataHandler(p, &ExpatBuilder::Text);
    // The final 1 marks this as the last piece of input, which makes expat report an unfinished
    // document as an error.
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK) {
      XML_ParserFree(p);
      state.SkipWithError("expat failed");
      return;
    }
    XML_ParserFree(p);
    elements += builder.mElements;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["elements"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsRate);
}

// expat with handlers that keep nothing: its bare tokenising speed.
void BM_ExpatBare(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    // The lambdas capture nothing and so convert to the plain function pointers expat takes. The
    // callbacks are still made; they just do no work.
    XML_SetElementHandler(p, [](void*, const char*, const char**) {}, [](void*, const char*) {});
    XML_SetCharacterDataHandler(p, [](void*, const char*, int) {});
    XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1);
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_XMLParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatBare)->Unit(benchmark::kMillisecond);


// The ratio of XMLParser's throughput to expat's after the usual table.
void PrintSummary(const LumoBench::SummaryReporter& r) {
  // bytes_per_second is the counter the library derives from SetBytesProcessed.
  const double ours = r.Value("BM_XMLParser", "bytes_per_second");
  const double expat = r.Value("BM_Expat", "bytes_per_second");
  const double bare = r.Value("BM_ExpatBare", "bytes_per_second");
  std::printf("XMLParser %.1f MB/s, expat building records %.1f MB/s, expat bare %.1f MB/s\n", ours / 1e6,
              expat / 1e6, bare / 1e6);
  const LumoBench::RoundRatio toExpat = r.Ratio("BM_XMLParser", "BM_Expat", "bytes_per_second");
  const LumoBench::RoundRatio toBare = r.Ratio("BM_XMLParser", "BM_ExpatBare", "bytes_per_second");
  if (expat > 0 && bare > 0)
    std::printf("ratio XMLParser / expat: %.2f (rounds %.2f-%.2f; against bare expat: %.2f, rounds %.2f-%.2f)\n",
                toExpat.median, toExpat.low, toExpat.high, toBare.median, toBare.low, toBare.high);
}

} // namespace

int main(int argc, char** argv) {
  const int result = LumoBench::RunWithSummary(argc, argv, PrintSummary);
  // If no benchmark asked for the path, this call writes the file first and then removes it.
  std::remove(DocumentPath().c_str());
  return result;
}
