/*
 * Checks a lock that its holder may enter repeatedly and that ScopedLock enters and leaves by
 * scope. The probes run on a second thread, because TryEnter on the holding thread would succeed
 * and prove nothing. A probe that gets in leaves again before its thread ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/CriticalSection.h"

using Lumo::CriticalSection;
using Lumo::ScopedLock;

TEST(CriticalSectionTest, ReentrantAndExclusive) {
  CriticalSection section;
  std::atomic<bool> otherGotIt{false};
  {
    ScopedLock outer(&section);
    {
      ScopedLock inner(&section); // the holder may enter again
      std::thread other([&] { otherGotIt = section.TryEnter(); if (otherGotIt) section.Leave(); });
      other.join();
      EXPECT_FALSE(otherGotIt);
    }
    // Still held once.
    std::thread other([&] { otherGotIt = section.TryEnter(); if (otherGotIt) section.Leave(); });
    // The inner guard has left once, but two entries need two leaves.
    other.join();
    EXPECT_FALSE(otherGotIt);
  }
  std::thread other([&] { otherGotIt = section.TryEnter(); if (otherGotIt) section.Leave(); });
  other.join();
  EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSectionTest, ScopedLockLeavesOnEarlyExit) {
  CriticalSection section;
  auto body = [&](bool early) {
    ScopedLock lock(&section);
    if (early)
      return 1;
    return 2;
  };
  EXPECT_EQ(body(true), 1);
  std::atomic<bool> got{false};
  std::thread other([&] { got = section.TryEnter(); if (got) section.Leave(); });
  other.join();
  EXPECT_TRUE(got);
}
