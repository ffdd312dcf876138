/*
 * Gives the data readers their image, sound, music and progress calls by forwarding to the
 * application object, with null results when there is none. Messages raised on the main thread are
 * shown at once; those from other threads wait in two queues under one mutex until the main thread
 * empties them. Another set of services can be put in place through an atomic pointer.
 */
#include "game/content/ContentServices.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

namespace {

AppContentServices gAppServices;
std::atomic<ContentServices*> gServices{nullptr};

std::mutex gErrorMutex;
std::vector<std::u16string> gQueuedErrors;
std::vector<std::u16string> gQueuedNotices;

// While the primary thread id is 0, every thread passes for the main one. Without an application
// object the answer is false, which is why ShowDataError may use gAppBase unchecked after this
// test.
bool OnMainThread() {
  return gAppBase && (gAppBase->mPrimaryThreadId == 0 || GetCurrentThreadId() == gAppBase->mPrimaryThreadId);
}

void ShowNoticeBox(const std::u16string& text) {
  if (gAppBase)
    gAppBase->ShowMessageBox(text, StringToWString(gAppBase->mProdName), MB_OK | MB_ICONWARNING);
}

} // namespace

Image* AppContentServices::LoadImageFile(const std::string& path, bool commit) {
  return gAppBase ? gAppBase->LoadImageFile(path, commit) : nullptr;
}

SoundManager* AppContentServices::GetSoundManager() {
  return gAppBase ? gAppBase->mSoundManager : nullptr;
}

MusicInterface* AppContentServices::GetMusicInterface() {
  return gAppBase ? gAppBase->mMusicInterface : nullptr;
}

void AppContentServices::AdvanceLoadingProgress() {
  if (gAppBase)
    gAppBase->mCompletedLoadingThreadTasks.fetch_add(1);
}

void AppContentServices::ShowDataError(const std::u16string& text) {
  if (OnMainThread()) {
    gAppBase->ShowFatalError(text);
    return;
  }
  std::string narrow = WStringToString(text);
  std::fprintf(stderr, "%s\n", narrow.empty() ? "Damaged data file" : narrow.c_str());
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gQueuedErrors.push_back(text);
}

void AppContentServices::ShowNotice(const std::u16string& text) {
  std::string narrow = WStringToString(text);
  std::fprintf(stderr, "%s\n", narrow.empty() ? "Notice" : narrow.c_str());
  if (OnMainThread()) {
    ShowNoticeBox(text);
    return;
  }
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gQueuedNotices.push_back(text);
}

ContentServices& GetContentServices() {
  // Pairs with the release store in SetContentServices: a thread that sees the new pointer also
  // sees what was written to the object before it was set.
  ContentServices* s = gServices.load(std::memory_order_acquire);
  return s ? *s : gAppServices;
}

void SetContentServices(ContentServices* services) {
  gServices.store(services, std::memory_order_release);
}

std::vector<std::u16string> TakeQueuedDataErrors() {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  std::vector<std::u16string> out;
  out.swap(gQueuedErrors);
  return out;
}

void ShowQueuedDataErrors() {
  for (const std::u16string& text : TakeQueuedDataErrors())
    if (gAppBase)
      gAppBase->ShowFatalError(text);
  // Moved to a local list first so that the mutex is not held while a box is open; a loading
  // thread reporting a message would otherwise block until the player closed it.
  std::vector<std::u16string> notices;
  {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    notices.swap(gQueuedNotices);
  }
  for (const std::u16string& text : notices)
    ShowNoticeBox(text);
}

} // namespace Lumo
