/*
 * Declares an AppDisplay whose state lives in the DDInterface it owns: the short getters read that
 * object's fields directly, and the remaining methods are defined in the source file. GetLock
 * returns the DDInterface's own critical section, the same one under which GetCursorPosition
 * reads. The 3D flag is kept there too, not in the base class's m3D.
 */
#pragma once
// The application's display over the DirectDraw display (DDInterface): it hands the
// display the application's requested mode and options and reports back.

#include <memory>

#include "core/app/AppDisplay.h"
#include "graphics/DDInterface.h"

namespace Lumo {

class LumoAppBase;

class DDInterfaceDisplay : public AppDisplay {
public:
  explicit DDInterfaceDisplay(LumoAppBase* app);
  ~DDInterfaceDisplay() override;

  int Init(HWND window, bool windowed) override;
  std::string GetErrorText() override { return mDisplay->mErrorString; }
  bool Redraw(Rect* clip) override { return mDisplay->Redraw(clip); }
  Image* GetScreenImage() override;
  bool SetCursorImage(Image* image) override { return mDisplay->SetCursorImage(image); }
  void SetCursorPosition(int x, int y) override { mDisplay->SetCursorPosition(x, y); }
  // Where the software cursor was last drawn.
  void GetCursorPosition(int& x, int& y) override;
  void SetCursorRequested(int x, int y) override { mDisplay->SetCursorRequested(x, y); }
  int GetRefreshRate() override { return mDisplay->mRefreshRate; }
  bool RefreshRateUnreliable() override;
  int GetMillisecondsPerFrame() override { return mDisplay->mMillisecondsPerFrame; }
  int GetDrawWidth() override { return mDisplay->mWidth; }
  int GetDrawHeight() override { return mDisplay->mHeight; }
  int GetDisplayWidth() override { return mDisplay->mDisplayWidth; }
  int GetDisplayHeight() override { return mDisplay->mDisplayHeight; }
  Rect GetPresentationRect() override { return mDisplay->mPresentationRect; }
  bool Is3D() override { return mDisplay->mIs3D; }
  // Sets the flag that Is3D reads and does no more.
  void Set3D(bool on) override { mDisplay->mIs3D = on; }
  bool HasDirectDraw() override { return mDisplay->mDD != nullptr; }
  void RestoreDisplayMode() override;
  void FlipToGDISurface() override;
  void Remove3DData(MemoryImage* image) override { mDisplay->Remove3DData(image); }
  bool RecoverBits(MemoryImage* image, uint32_t* bits) override;
  void Flush3D() override;
  bool HasTester() override { return mDisplay->mD3DTester != nullptr; }
  std::string TesterFailureReason() override;
  std::string TesterWarning() override;
  bool TesterHadNoValidStoredResult() override;
  void SetAlphaBlendingDisabled(bool on) override { mDisplay->SetAlphaBlendingDisabled(on); }
  // An atomic load, so the answer can be read without taking the display lock.
  bool InRedraw() override { return mDisplay->mInRedraw.load(); }
  CriticalSection& GetLock() override { return mDisplay->mCritSect; }
  void PresentPending() override;

  // Ownership stays here; the pointer is valid only as long as this object lives.
  DDInterface* GetDDInterface() override { return mDisplay.get(); }
  const NativeDisplay* GetNativeDisplay() override { return mDisplay.get(); }

private:
  // Only declared here, which keeps the application's type out of this header's needs.
  class Link;
  // Must stay declared above mDisplay: members are destroyed in reverse order, so the DDInterface
  // goes before the link it was given.
  std::unique_ptr<Link> mLink;
  std::unique_ptr<DDInterface> mDisplay;
};

} // namespace Lumo
