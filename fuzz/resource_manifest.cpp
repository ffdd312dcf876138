// Reads arbitrary bytes as a resource manifest, then counts and looks up what was read.
// Nothing may crash, hang or grow without bound.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/ResourceManager.h"

namespace {

// Writes the input to a file named after the process, parses it, and then walks the groups that
// came out. Each entry is requested by its id through the getter for its type, and its group is
// deleted after that.
const std::string& ManifestPath() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_resource_manifest_" +
           std::to_string(getpid()) + ".xml";
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ManifestPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  Lumo::ResourceManager manager(nullptr);
  manager.ParseResourcesFile(path);
  // The file is needed only for the parse, so it goes before the lookups start.
  std::remove(path.c_str());
  (void)manager.GetErrorText();
  for (const auto& [name, list] : manager.GetGroups()) {
    (void)manager.GetNumResources(name);
    for (auto* res : list) {
      // A manager exception is an accepted outcome for an entry, so the walk goes on; an exception
      // of another type would escape and end the run.
      try {
        if (res->mType == Lumo::ResourceManager::BaseRes::TypeImage)
          manager.GetImageThrow(res->mId);
        else if (res->mType == Lumo::ResourceManager::BaseRes::TypeSound)
          manager.GetSoundThrow(res->mId);
        else
          manager.GetFontThrow(res->mId);
      } catch (const Lumo::ResourceManagerException&) {
      }
    }
    manager.DeleteResources(name);
  }
  (void)manager.GetNumResources("");
  return 0;
}
