#pragma once
// A display in 3D over the Direct3D stand-in's software back-end on the fake host, with
// an application that has a registry key, for the renderer and 3D test tests.

#include <cstring>
#include <string>

#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "platform/d3d/D3DHost.h"
#include "platform/win32/WinReg.h"
#include "tests/graphics/DisplayFixture.h"

namespace LumoTest {

struct D3DTestApp : TestDisplayApp {
  std::string key = "Vorlin\\D3D Test";
  bool minimized = false;
  bool playing = false;
  bool wantsTest = false, autoEnable = false;
  int minMB = 6, recMB = 14;
  std::string demoFailure, demoWarning;
  bool demoTestRan = false;
  std::string DisplayRegistryKey() override { return key; }
  bool DisplayMinimized() override { return minimized; }
  bool DisplayPlayingDemo() override { return playing; }
  bool DisplayWantsTest3D() override { return wantsTest; }
  bool DisplayAutoEnable3D() override { return autoEnable; }
  int DisplayMinVidMemory3D() override { return minMB; }
  int DisplayRecVidMemory3D() override { return recMB; }
  void DisplayDemoCaptureString(std::string& s) override {
    // Playing back: the recorded failure reason, then the recorded warning.
    if (playing) s = captureCount++ == 0 ? demoFailure : demoWarning;
  }
  void DisplayDemoCaptureBool(bool& b) override {
    if (playing) b = demoTestRan;
  }
  int captureCount = 0;
};

// The image owner of the application: textures are dropped through the display and
// read back from it.
struct D3DTestOwner : Lumo::ImageOwner {
  std::unique_ptr<Lumo::DDInterface>* display = nullptr; // the fixture's, while it lives
  Lumo::DDInterface* Display() { return display ? display->get() : nullptr; }
  void Remove3DData(Lumo::MemoryImage* image) override {
    if (Display()) Display()->Remove3DData(image);
  }
  bool Is3DOn() override { return Display() && Display()->mIs3D; }
  const Lumo::NativeDisplay* GetNativeDisplay() override { return Display(); }
  bool RecoverBits(Lumo::MemoryImage* image, uint32_t* bits) override {
    return Display() && Display()->mD3DInterface->RecoverBits(image, bits);
  }
};

class D3DFixture : public DisplayFixture {
protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    mOwner.display = &mDisplay;
    Lumo::SetImageOwner(&mOwner);
    Lumo::RegistryReload();
    Lumo::D3DTest::UseBackend("soft");
    Lumo::D3DTest::Reset();
    Lumo::D3DLastError.clear();
    Lumo::gD3DRenderTargetFailed = false;
  }
  void TearDown() override {
    mDisplay.reset();
    EXPECT_EQ(Lumo::D3DTest::LiveDevices(), 0);
    Lumo::D3DTest::Reset();
    mOwner.display = nullptr;
    DisplayFixture::TearDown();
    Lumo::SetImageOwner(nullptr);
  }
  // A display made for the 3D app (not initialised).
  Lumo::DDInterface& Make3D(Desk d = Desk::X8888) {
    UseDesktop(d);
    mDisplay = std::make_unique<Lumo::DDInterface>(nullptr, &m3DApp);
    mDisplay->mIs3D = true;
    return *mDisplay;
  }
  // Initialised in a window with 3D on.
  Lumo::DDInterface& Init3D(Desk d = Desk::X8888) {
    Make3D(d);
    EXPECT_EQ(mDisplay->Init(kWindow, true), 0) << mDisplay->mErrorString;
    return *mDisplay;
  }
  Lumo::D3DInterface& Renderer() { return *mDisplay->mD3DInterface; }

  // A string or DWORD value under the app's "Test3D" key; false when absent.
  bool ReadTest3D(const char* name, std::string* text, DWORD* number = nullptr) {
    HKEY k = nullptr;
    std::string path = "SOFTWARE\\" + m3DApp.key + "\\Test3D";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != 0) return false;
    char buffer[4096] = {};
    DWORD type = 0, size = sizeof buffer;
    bool ok =
        RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == 0;
    RegCloseKey(k);
    if (ok && text) *text = std::string(buffer, strnlen(buffer, size));
    if (ok && number) std::memcpy(number, buffer, sizeof(DWORD));
    return ok;
  }

  D3DTestOwner mOwner;
  D3DTestApp m3DApp;
};

} // namespace LumoTest
