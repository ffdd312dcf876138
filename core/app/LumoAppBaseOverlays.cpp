// The developer overlays in the bottom-right corner of the screen: frames per second
// or the mouse position (F3, Shift+F3), and the time left in a demo being played back.
#include <algorithm>
#include <map>
#include <memory>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "core/debug/PerfTimer.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/win32/WinBase.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

enum { FONT_FPS, FONT_MOUSE, FONT_DEMO, NUM_FONTS };

// The overlay state of one application object. The images are the display's: they go
// before it does (ReleaseOverlays).
struct Overlays {
  DDImage* image = nullptr;     // frames per second and mouse position share it
  DDImage* demoImage = nullptr; // time left in the demo
  std::unique_ptr<SysFont> fonts[NUM_FONTS];
  uint32_t lastDemoUpdate = 0;
  bool demoDrawn = false;
  ~Overlays() {
    delete image;
    delete demoImage;
  }
};

std::map<const LumoAppBase*, std::unique_ptr<Overlays>>& AllOverlays() {
  static std::map<const LumoAppBase*, std::unique_ptr<Overlays>> sAll;
  return sAll;
}

Overlays& OverlaysOf(const LumoAppBase* app) {
  auto& all = AllOverlays();
  auto it = all.find(app);
  if (it == all.end())
    it = all.emplace(app, std::make_unique<Overlays>()).first;
  return *it->second;
}

SysFont* FontOf(Overlays& o, int which) {
  if (!o.fonts[which])
    o.fonts[which] = std::make_unique<SysFont>("Tahoma", 8);
  return o.fonts[which].get();
}

// 50 pixels wide (or as wide as its widest text needs), the font's height and 4 more
// high; opaque, volatile, and in 2D kept in a display surface only.
DDImage* MakeOverlayImage(DDInterface* display, Font* font, const std::u16string& widest = u"") {
  auto* image = new DDImage(display);
  image->Create(std::max(50, font->StringWidth(widest) + 4), font->GetHeight() + 4);
  image->SetImageMode(false, false);
  image->SetVolatile(true);
  image->mPurgeBits = false;
  image->mWantDDSurface = true;
  image->PurgeBits();
  return image;
}

// Opaque black with the text in white at x = 2 on the font's baseline.
void WriteOverlay(DDImage* image, Font* font, const std::string& text) {
  Graphics g(image);
  g.SetColor(Color(0, 0, 0, 255));
  g.FillRect(0, 0, image->mWidth, image->mHeight);
  g.SetFont(font);
  g.SetColor(Color(255, 255, 255, 255));
  g.DrawString(StringToWString(text), 2, font->GetAscent());
  ++image->mBitsChangedCount;
}

} // namespace

void LumoAppBase::UpdateOverlays() {
  if (!mShowOverlay && !mPlayingDemoBuffer)
    return;
  Overlays& o = OverlaysOf(this);
  DDInterface* display = mDDInterface ? mDDInterface->GetDDInterface() : nullptr;
  if (mShowOverlay) {
    Font* font = FontOf(o, mOverlayKind == 0 ? FONT_FPS : FONT_MOUSE);
    bool made = !o.image;
    if (made)
      o.image = MakeOverlayImage(display, font);
    if (mOverlayKind == 0) {
      ++mOverlayFrames;
      double elapsed = gPerfTimer.GetDuration();
      if (elapsed >= 1000 || mOverlayReset || made) {
        gPerfTimer.Stop();
        if (mOverlayReset) {
          mOverlayFPS = 0;
          mOverlayReset = false;
        } else if (elapsed > 0) {
          mOverlayFPS = static_cast<int>(mOverlayFrames * 1000 / elapsed + 0.5);
        }
        gPerfTimer.Start();
        mOverlayFrames = 0;
        WriteOverlay(o.image, font, StrFormat("FPS: %d", mOverlayFPS));
      }
    } else {
      WriteOverlay(o.image, font, StrFormat("%d,%d", mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY));
    }
  }
  if (mPlayingDemoBuffer) {
    Font* font = FontOf(o, FONT_DEMO);
    if (!o.demoImage)
      o.demoImage = MakeOverlayImage(display, font, u"00:00:00"); // wider than 50 pixels in this font
    uint32_t now = GetTickCount();
    double period = mUpdateMultiplier > 0 ? 1000.0 / mUpdateMultiplier : 1000.0;
    if (!o.demoDrawn || static_cast<double>(now - o.lastDemoUpdate) >= period) {
      o.demoDrawn = true;
      o.lastDemoUpdate = now;
      int left = std::max(DemoRecorder::Of(this).GetDemoLength() - mUpdateCount, 0);
      int seconds = static_cast<int>(static_cast<int64_t>(left) * mUpdateInterval / 1000);
      WriteOverlay(o.demoImage, font,
                   StrFormat("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60));
    }
  }
}

void LumoAppBase::DrawOverlays() {
  if (!mShowOverlay || !mWidgetManager || !mWidgetManager->mImage)
    return;
  Overlays& o = OverlaysOf(this);
  if (!o.image)
    return;
  Image* screen = mWidgetManager->mImage;
  Graphics g(screen);
  int x = screen->mWidth - o.image->mWidth - 10;
  g.DrawImage(o.image, x, screen->mHeight - o.image->mHeight - 10);
  if (mPlayingDemoBuffer && o.demoImage)
    g.DrawImage(o.demoImage, screen->mWidth - o.demoImage->mWidth - 10,
                screen->mHeight - o.image->mHeight - o.demoImage->mHeight - 15);
}

void LumoAppBase::ReleaseOverlays() { AllOverlays().erase(this); }

} // namespace Lumo
