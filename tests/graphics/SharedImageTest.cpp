/*
 * Checks how handles count references on a shared record and when the installed owner is told that
 * the last one has let go. Each test installs a counting owner, puts a bare record on the stack
 * and attaches handles to it; between them they read the record's count, the handles' own fields
 * and the number of notices. The handles are declared last, so they are destroyed first, while the
 * record and the owner still exist.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/SharedImage.h"

using namespace Lumo;

namespace {

// Installs an owner that counts the "shared images changed" notices.
class CountingOwner : public ImageOwner {
public:
  std::atomic<int> changed{0};
  void SetSharedImagesChanged() override { changed++; }
};

// Registers the owner by address. The destructor body runs before the member is destroyed, so the
// global pointer is cleared while the owner is still alive.
struct OwnerScope {
  CountingOwner owner;
  OwnerScope() { SetImageOwner(&owner); }
  ~OwnerScope() { SetImageOwner(nullptr); }
};

TEST(SharedImageTest, CountsAndTheLastReleaseNotifies) {
  OwnerScope scope;
  SharedImage record;
  {
    SharedImageHandle a;
    a = &record;
    SharedImageHandle b(a);
    EXPECT_EQ(record.mRefCount, 2);
    b.Release();
    EXPECT_EQ(record.mRefCount, 1);
    EXPECT_EQ(b.mSharedImage, nullptr);
    EXPECT_EQ(scope.owner.changed, 0);
    b.Release(); // a second release of an empty handle does nothing
    EXPECT_EQ(record.mRefCount, 1);
  }
  // Only a still held a reference here: its destructor takes the count from 1 to 0 and sends the
  // single notice, while the already empty b adds nothing.
  EXPECT_EQ(record.mRefCount, 0);
  EXPECT_EQ(scope.owner.changed, 1);
}

TEST(SharedImageTest, SelfAssignmentKeepsTheReference) {
  OwnerScope scope;
  SharedImage record;
  SharedImageHandle h;
  h = &record;
  auto* image = new MemoryImage();
  h.mUnsharedImage = image;
  h.mOwnsUnshared = true;
  SharedImageHandle& same = h;
  // Releasing before attaching would delete the owned image and drop the count to 0, so the handle
  // has to recognise itself.
  h = same;
  EXPECT_EQ(h.mSharedImage, &record);
  EXPECT_EQ(h.GetImage(), image);
  EXPECT_EQ(record.mRefCount, 1);
  h = &record; // re-attaching to the same record never passes through 0
  EXPECT_EQ(record.mRefCount, 1);
  EXPECT_EQ(scope.owner.changed, 0);
  EXPECT_EQ(h.mUnsharedImage, nullptr); // the owned image went with the release
}

TEST(SharedImageTest, UnsharedImageIsPreferredAndOnlyOwnedByItsFirstHandle) {
  OwnerScope scope;
  SharedImage record;
  SharedImageHandle h;
  h = &record;
  MemoryImage image;
  h.mUnsharedImage = &image;
  EXPECT_EQ(h.GetImage(), &image);
  EXPECT_EQ(static_cast<MemoryImage*>(h), &image);
  EXPECT_EQ(h.GetDDImage(), nullptr);

  SharedImageHandle copy(h);
  EXPECT_EQ(copy.mUnsharedImage, &image);
  EXPECT_FALSE(copy.mOwnsUnshared);
  // Copy construction carries the unshared pointer over without ownership; assignment attaches to
  // the record alone. The count of 3 is h, copy and assigned.
  SharedImageHandle assigned;
  assigned = h;
  EXPECT_EQ(assigned.mUnsharedImage, nullptr);
  EXPECT_EQ(assigned.mSharedImage, &record);
  EXPECT_EQ(record.mRefCount, 3);

  SharedImageHandle empty;
  EXPECT_EQ(empty.GetImage(), nullptr);
  EXPECT_EQ(empty.GetDDImage(), nullptr);
}

TEST(SharedImageTest, CountsStayExactAcrossThreads) {
  OwnerScope scope;
  SharedImage record;
  SharedImageHandle root;
  root = &record;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      // Each pass takes two references and drops both, while root keeps its own. A lost update
      // would show as a final count other than 1 or as an early notice.
      for (int i = 0; i < 20000; i++) {
        SharedImageHandle copy(root);
        SharedImageHandle other;
        other = copy;
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(record.mRefCount, 1);
  EXPECT_EQ(scope.owner.changed, 0);
}

} // namespace
