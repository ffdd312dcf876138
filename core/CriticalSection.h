#pragma once
// A re-entrant lock: the holding thread may enter again and must leave as often
// as it entered.

#include <mutex>

namespace Lumo {

class CriticalSection {
public:
  CriticalSection() = default;
  ~CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mMutex.lock(); }
  bool TryEnter() { return mMutex.try_lock(); }
  void Leave() { mMutex.unlock(); }

  // For std::lock_guard and friends.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

private:
  std::recursive_mutex mMutex;
};

// Enters a section for the lifetime of a block.
class ScopedLock {
public:
  explicit ScopedLock(CriticalSection* section) : mSection(section) { mSection->Enter(); }
  explicit ScopedLock(CriticalSection& section) : ScopedLock(&section) {}
  ~ScopedLock() { mSection->Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  CriticalSection* mSection;
};

} // namespace Lumo
