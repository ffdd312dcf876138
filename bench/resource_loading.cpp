// Loading a resource group of a few hundred small images: from "main.pak" against the
// same images as loose files. Both run the manager's whole path (manifest record,
// shared-image cache, image file decode, commit) and report images per second. The
// archive is read into memory once, when it is added; that read is measured on its
// own, so its cost is not hidden from the packed figures.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/Common.h"
#include "core/PakFormat.h"
#include "core/PakInterface.h"
#include "core/ResourceManager.h"
#include "graphics/DDImage.h"
#include "graphics/ImageLib.h"
#include "graphics/SharedImage.h"

namespace fs = std::filesystem;
using namespace Lumo;

namespace {

constexpr int kImageCount = 300;
constexpr int kImageSize = 24;

// The shared-image cache as the application keeps it, without a display.
class BenchServices : public ResourceServices {
public:
  SharedImageHandle AcquireSharedImage(const std::string& file, const std::string& variant,
                                       bool* isNew) override {
    auto [itr, inserted] = mImages.try_emplace({StringToUpper(file), StringToUpper(variant)});
    SharedImageHandle handle;
    handle = &itr->second;
    if (isNew)
      *isNew = inserted;
    if (inserted)
      itr->second.mImage = LoadImageFile(file, false);
    return handle;
  }
  DDImage* LoadImageFile(const std::string& path, bool commit) override {
    std::unique_ptr<ImageLib::Image> file(ImageLib::ReadImageFile(path, true));
    if (!file)
      return nullptr;
    auto* image = new DDImage(nullptr);
    image->mFilePath = path;
    image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
    return image;
  }
  // What the application does after an update: free images nobody holds.
  void ReleaseUnused() {
    for (auto itr = mImages.begin(); itr != mImages.end();) {
      if (itr->second.mRefCount.load() == 0) {
        delete itr->second.mImage;
        itr = mImages.erase(itr);
      } else {
        ++itr;
      }
    }
  }

  SharedImageMap mImages;
};

// A folder holding the manifest, the loose images under loose/ and the same images
// in main.pak under packed/. Made once per run.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/bench_resource_loading_XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "loose/images");
    fs::create_directories(root / "properties");

    std::vector<std::string> names;
    std::vector<std::string> blobs;
    for (int i = 0; i < kImageCount; ++i) {
      ImageLib::Image image;
      image.mWidth = kImageSize;
      image.mHeight = kImageSize;
      image.mBits = new uint32_t[kImageSize * kImageSize];
      for (int p = 0; p < kImageSize * kImageSize; ++p)
        image.mBits[p] = 0xFF000000u | uint32_t(i * 2654435761u + p * 40503u);
      std::string name = "img" + std::to_string(i) + ".png";
      std::string loose = (root / "loose/images" / name).string();
      ImageLib::SavePNG(loose, &image);
      std::ifstream in(loose, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      names.push_back("packed\\images\\" + name);
      blobs.push_back(bytes.str());
    }
    std::vector<PakFormat::SourceEntry> entries;
    for (int i = 0; i < kImageCount; ++i)
      entries.push_back({names[i], 0, blobs[i]});
    std::ofstream(root / "main.pak", std::ios::binary) << PakFormat::BuildArchive(entries);

    std::string xml = "<ResourceManifest>\n<Resources id=\"Loose\">\n"
                      "<SetDefaults path=\"loose/images\" idprefix=\"LOOSE_\"/>\n";
    for (int i = 0; i < kImageCount; ++i)
      xml += "<Image path=\"img" + std::to_string(i) + ".png\"/>\n";
    xml += "</Resources>\n<Resources id=\"Packed\">\n"
           "<SetDefaults path=\"packed/images\" idprefix=\"PACKED_\"/>\n";
    for (int i = 0; i < kImageCount; ++i)
      xml += "<Image path=\"img" + std::to_string(i) + ".png\"/>\n";
    xml += "</Resources>\n</ResourceManifest>\n";
    std::ofstream(root / "properties/resources.xml") << xml;

    fs::current_path(root);
    static PakInterface ownReader;
    PakInterface* reader = GetPakInterface() ? GetPakInterface() : &ownReader;
    packed = reader->AddPakFile("main.pak");
    manager.SetServices(&services);
    parsed = manager.ParseResourcesFile("properties\\resources.xml");
  }
  ~Fixture() { fs::remove_all(root); }

  fs::path root;
  BenchServices services;
  ResourceManager manager{nullptr};
  bool packed = false;
  bool parsed = false;
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

void LoadGroup(benchmark::State& state, const char* group) {
  Fixture& f = GetFixture();
  if (!f.packed || !f.parsed) {
    state.SkipWithError(f.manager.HadError() ? f.manager.GetErrorText().c_str()
                                             : "main.pak was refused");
    return;
  }
  for (auto _ : state) {
    if (!f.manager.LoadResources(group)) {
      state.SkipWithError(f.manager.GetErrorText().c_str());
      return;
    }
    state.PauseTiming();
    f.manager.DeleteResources(group);
    f.services.ReleaseUnused();
    state.ResumeTiming();
  }
  state.counters["files/s"] =
      benchmark::Counter(double(kImageCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadGroupFromPak(benchmark::State& state) { LoadGroup(state, "Packed"); }
void BM_LoadGroupFromLooseFiles(benchmark::State& state) { LoadGroup(state, "Loose"); }

// Adding the archive: its whole file read into private memory and its table parsed.
void BM_AddArchive(benchmark::State& state) {
  Fixture& f = GetFixture();
  if (!f.packed) {
    state.SkipWithError("main.pak was refused");
    return;
  }
  const auto bytes = static_cast<double>(fs::file_size(f.root / "main.pak"));
  for (auto _ : state) {
    PakInterface reader;
    if (!reader.AddPakFile("main.pak")) {
      state.SkipWithError("main.pak was refused");
      return;
    }
    benchmark::DoNotOptimize(reader.GetEntryCount());
  }
  state.counters["bytes/s"] = benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LoadGroupFromPak)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadGroupFromLooseFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
