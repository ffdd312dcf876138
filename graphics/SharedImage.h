#pragma once
// Images loaded from files are shared: the application's shared-image map holds
// one SharedImage per (upper-cased file, upper-cased variant), and callers keep
// counted SharedImageHandles to it. A record whose count fell to 0 is freed by
// the application after the next update, under the image lock, unless it was
// acquired again in between.
//
// Counts are atomic: handles are copied and released on the main thread and on
// the loading thread.

#include <atomic>
#include <map>
#include <string>
#include <utility>

namespace Lumo {

class DDImage;
class MemoryImage;

struct SharedImage {
  DDImage* mImage = nullptr; // owned by the map entry
  std::atomic<int> mRefCount{0};

  SharedImage() = default;
  SharedImage(const SharedImage& other)
      : mImage(other.mImage), mRefCount(other.mRefCount.load()) {}
  SharedImage& operator=(const SharedImage&) = delete;
};

// Keyed by (upper-cased file name, upper-cased variant). Node-based, so
// records stay where they are while others come and go.
using SharedImageMap = std::map<std::pair<std::string, std::string>, SharedImage>;

class SharedImageHandle {
public:
  SharedImage* mSharedImage = nullptr;
  MemoryImage* mUnsharedImage = nullptr;
  bool mOwnsUnshared = false; // Release deletes the unshared image

  SharedImageHandle() = default;
  // Attaches to the same record; takes the unshared image without owning it.
  SharedImageHandle(const SharedImageHandle& other);
  ~SharedImageHandle();

  // Drops the owned unshared image and the reference; when the count reaches 0
  // the owner is told that shared images changed.
  void Release();
  // Attaches to the other's record (its unshared image is not taken over).
  // Assigning a handle to itself keeps it as it is.
  SharedImageHandle& operator=(const SharedImageHandle& other);
  // Attaches to the record, which must not be null.
  SharedImageHandle& operator=(SharedImage* sharedImage);

  // The unshared image when set, else the shared record's image, else null.
  MemoryImage* GetImage() const;
  operator MemoryImage*() const { return GetImage(); }
  // The shared record's image or null (the unshared image is ignored).
  DDImage* GetDDImage() const;
};

} // namespace Lumo
