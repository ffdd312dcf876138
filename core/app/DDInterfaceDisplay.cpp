/*
 * Adapts the DirectDraw display to the application in both directions: the application's calls go
 * down to mDisplay, while mDisplay asks its questions back through Link, which reads the
 * application's fields at the moment of each call. The constructor registers the window helpers
 * before it makes the DDInterface. The DirectDraw object, the 3D interface and the 3D tester may
 * each be absent, so the methods here that reach into them test the pointer first and otherwise do
 * nothing or return false or an empty string.
 */
#include "core/app/DDInterfaceDisplay.h"

#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "graphics/DDImage.h"
#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

namespace {
// On failure width and height keep the values the caller gave them.
bool ClientSizeOf(HWND hwnd, int& width, int& height) {
  RECT r;
  if (!GetClientRect(hwnd, &r))
    return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}
} // namespace

// What the display reads of the application and reports to it.
class DDInterfaceDisplay::Link : public DisplayApp {
public:
  explicit Link(LumoAppBase* app) : mApp(app) {}
  int DisplayWidth() override { return mApp->mWidth; }
  int DisplayHeight() override { return mApp->mHeight; }
  bool DisplayAllowFlip() override { return mApp->mFlipAllowed; }
  bool DisplaySystemPopupActive() override { return mApp->mSysPopupActive.load(); }
  bool DisplayWantsTest3D() override { return mApp->mTest3D; }
  bool DisplayAutoEnable3D() override { return mApp->mAutoEnable3D; }
  int DisplayMinVidMemory3D() override { return mApp->mMinVidMemory3D; }
  int DisplayRecVidMemory3D() override { return mApp->mRecommendedVidMemory3D; }
  // Stays set until the next Init clears it; RefreshRateUnreliable reads it back.
  void DisplaySetRefreshUnreliable() override { mUnreliable = true; }
  void OnFresh3DTest() override { mApp->OnFresh3DTest(); }
  // The renderer and the 3D test: the registry key, the window state, the demo.
  std::string DisplayRegistryKey() override { return mApp->mRegKey; }
  bool DisplayMinimized() override { return mApp->mMinimized; }
  bool DisplayPlayingDemo() override { return mApp->mPlayingDemoBuffer; }
  void DisplayDemoCaptureString(std::string& text) override { DemoRecorder::Of(mApp).DemoCaptureString(text); }
  void DisplayDemoCaptureBool(bool& value) override { DemoRecorder::Of(mApp).DemoCaptureBool(value); }
  void DisplayWriteRegistryString(const std::string& name, const std::string& text) override {
    mApp->WriteRegistryString(name, text);
  }

  // Borrowed: the link does not own the application.
  LumoAppBase* mApp;
  bool mUnreliable = false;
};

// The link is made first because the DDInterface is handed its raw pointer.
DDInterfaceDisplay::DDInterfaceDisplay(LumoAppBase* app) : mLink(std::make_unique<Link>(app)) {
  DDrawWindowLink link;
  link.hostWindow = &HostWindowOf;
  link.clientSize = &ClientSizeOf;
  SetDDrawWindowLink(link);
  mDisplay = std::make_unique<DDInterface>(app, mLink.get());
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Link type to
// delete it.
DDInterfaceDisplay::~DDInterfaceDisplay() = default;

int DDInterfaceDisplay::Init(HWND window, bool windowed) {
  // Cleared before the display's Init, so that a report made during it survives and one left by an
  // earlier Init does not.
  mLink->mUnreliable = false;
  return mDisplay->Init(window, windowed);
}

void DDInterfaceDisplay::GetCursorPosition(int& x, int& y) {
  // Both coordinates are read under one lock, so x and y belong to the same position.
  ScopedLock lock(mDisplay->mCritSect);
  x = mDisplay->mCursorX;
  y = mDisplay->mCursorY;
}

Image* DDInterfaceDisplay::GetScreenImage() { return mDisplay->GetScreenImage(); }

bool DDInterfaceDisplay::RefreshRateUnreliable() { return mLink->mUnreliable; }

void DDInterfaceDisplay::RestoreDisplayMode() {
  if (mDisplay->mDD)
    mDisplay->mDD->RestoreDisplayMode();
}

void DDInterfaceDisplay::FlipToGDISurface() {
  if (mDisplay->mDD)
    mDisplay->mDD->FlipToGDISurface();
}

bool DDInterfaceDisplay::RecoverBits(MemoryImage* image, uint32_t* bits) {
  // Without a 3D interface the && stops before the call, and bits is left unwritten.
  return mDisplay->mD3DInterface && mDisplay->mD3DInterface->RecoverBits(image, bits);
}

void DDInterfaceDisplay::Flush3D() {
  if (mDisplay->mD3DInterface)
    mDisplay->mD3DInterface->Flush();
}

std::string DDInterfaceDisplay::TesterFailureReason() {
  return mDisplay->mD3DTester ? mDisplay->mD3DTester->mFailureReason : std::string();
}

std::string DDInterfaceDisplay::TesterWarning() {
  return mDisplay->mD3DTester ? mDisplay->mD3DTester->mWarning : std::string();
}

// The verdict did not come from a complete stored entry: the test ran afresh.
bool DDInterfaceDisplay::TesterHadNoValidStoredResult() {
  return mDisplay->mD3DTester && mDisplay->mD3DTester->mTestRan;
}

// Through the display, which takes its lock: a cursor move is shown whole or not at all.
void DDInterfaceDisplay::PresentPending() { mDisplay->PresentPending(); }

} // namespace Lumo
