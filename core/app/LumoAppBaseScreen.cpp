// The main window, display initialisation, screen modes and cursors.
#include <cstring>

#include "core/Common.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/CrashCatcher.h"
#include "core/debug/DemoRecorder.h"
#include "platform/win32/WinBase.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// The two built-in cursors, 32 x 32: '#' black, '.' white, anything else clear.
const char* const kHandCursor[32] = {
    "           ##                   ",
    "          #..#                  ",
    "          #..#                  ",
    "          #..#                  ",
    "          #..#                  ",
    "          #..###                ",
    "          #..#..###             ",
    "          #..#..#..##           ",
    "          #..#..#..#.#          ",
    "       ## #..#..#..#..#         ",
    "      #..##........#..#         ",
    "      #...#...........#         ",
    "       #..............#         ",
    "        #.............#         ",
    "        #.............#         ",
    "         #...........#          ",
    "         #...........#          ",
    "          #.........#           ",
    "          #.........#           ",
    "          ###########           ",
    "", "", "", "", "", "", "", "", "", "", "", ""};

// Rows may be shorter than 32 characters, since MakeCursor stops at the terminator and leaves the
// rest clear. There must still be 32 strings, because a missing one would be a null pointer.
const char* const kDragCursor[32] = {
    "",
    "",
    "",
    "",
    "            ## ## ##            ",
    "           #..#..#..#           ",
    "           #..#..#..# ##        ",
    "           #..#..#..##..#       ",
    "        ## #..#..#..#...#       ",
    "       #..##..#..#..#..#        ",
    "       #...#..........#         ",
    "        #..............#        ",
    "         #.............#        ",
    "         #.............#        ",
    "          #...........#         ",
    "          #...........#         ",
    "           #.........#          ",
    "           #.........#          ",
    "           ###########          ",
    "", "", "", "", "", "", "", "", "", "", "", "", ""};

// Builds the two one-bit planes of a Windows cursor, 4 bytes to a row. AND 1 with XOR 0 leaves the
// screen as it is, AND 0 with XOR 0 gives black, and AND 0 with XOR 1 gives white.
HCURSOR MakeCursor(const char* const rows[32], int hotX, int hotY) {
  uint8_t andPlane[128], xorPlane[128];
  // The planes start out fully clear, so only '#' and '.' need any work below.
  std::memset(andPlane, 0xFF, sizeof andPlane);
  std::memset(xorPlane, 0x00, sizeof xorPlane);
  for (int y = 0; y < 32; ++y) {
    const char* row = rows[y];
    for (int x = 0; x < 32 && row[x]; ++x) {
      // The highest bit is the leftmost pixel: x = 11, y = 4 is byte 17, bit 0x10.
      int byte = y * 4 + x / 8;
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      if (row[x] == '#') {
        andPlane[byte] &= static_cast<uint8_t>(~bit);
      } else if (row[x] == '.') {
        andPlane[byte] &= static_cast<uint8_t>(~bit);
        xorPlane[byte] |= bit;
      }
    }
  }
  return CreateCursor(nullptr, hotX, hotY, 32, 32, andPlane, xorPlane);
}

} // namespace

// Can be called again: an existing cursor is kept, and one that could not be created is tried once
// more.
void LumoAppBase::MakeBuiltInCursors() {
  if (!mHandCursor)
    mHandCursor = MakeCursor(kHandCursor, 11, 4);
  if (!mDraggingCursor)
    mDraggingCursor = MakeCursor(kDragCursor, 15, 10);
}

// A preferredX of -1 alone means that no place was saved; preferredY is then ignored. An 806 x 629
// window in a 1920 x 1040 work area at the origin goes to x = 557, y = 157, a little above the
// middle.
POINT LumoAppBase::PlaceWindow(const RECT& work, int w, int h, int preferredX, int preferredY) {
  POINT p;
  int workW = work.right - work.left, workH = work.bottom - work.top;
  if (preferredX == -1) {
    p.x = work.left + (workW - w) / 2;
    p.y = work.top + static_cast<int>(0.382 * (workH - h));
    return p;
  }
  p.x = preferredX;
  p.y = preferredY;
  if (p.x < work.left + 4)
    p.x = work.left + 4;
  if (p.y < work.top + 4)
    p.y = work.top + 4;
  // The right and bottom limits come last and win: a window wider than the work area keeps its
  // right edge inside and runs out at the left. With a work area ending at 1920, an 806 wide
  // window wanted at 1800 moves to 1110.
  if (p.x + w >= work.right - 4)
    p.x = work.right - 4 - w;
  if (p.y + h >= work.bottom - 4)
    p.y = work.bottom - 4 - h;
  return p;
}

void LumoAppBase::DestroyMainWindow() {
  if (!mHWnd)
    return;
  // Cleared first, so messages sent during DestroyWindow no longer find this object through the
  // window.
  SetWindowLongPtrW(mHWnd, GWLP_USERDATA, 0);
  DestroyWindow(mHWnd);
  mHWnd = nullptr;
}

// Replaces the window and initialises the display for it. A failed mode is retried through
// SetWindowedMode, which comes back here by way of ChangeScreenMode; mForceWindowed and
// mForceFullscreen keep the two modes from being tried in turn forever.
void LumoAppBase::CreateMainWindow() {
  DestroyMainWindow();
  // No screen image is available until the display is ready again; DrawOverlays, for one, draws
  // nothing while this is null.
  mWidgetManager->mImage = nullptr;

  // A demo plays in a window whatever the setting is. mIsPhysWindowed holds what was really
  // created, mIsWindowed what was asked for.
  bool windowed = mPlayingDemoBuffer || mIsWindowed;
  DWORD style, exStyle = 0;
  int x, y, w, h;
  if (windowed) {
    style = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, mWidth, mHeight};
    // Grows the rectangle by caption and borders, so that the client area is exactly mWidth x
    // mHeight.
    AdjustWindowRect(&r, style, FALSE);
    w = r.right - r.left;
    h = r.bottom - r.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    POINT p = PlaceWindow(work, w, h, mPreferredX, mPreferredY);
    x = p.x;
    y = p.y;
    mIsPhysWindowed = true;
  } else {
    exStyle = WS_EX_TOPMOST;
    style = WS_POPUP | WS_VISIBLE;
    x = y = 0;
    w = mWidth;
    h = mHeight;
    mIsPhysWindowed = false;
  }
  mHWnd = CreateWindowExW(exStyle, u"MainWindow", mWindowTitle.c_str(), style, x, y, w, h, nullptr, nullptr,
                          nullptr, nullptr);
  // Messages sent while CreateWindowExW runs, WM_CREATE among them, arrive before this pointer is
  // set.
  if (mHWnd)
    SetWindowLongPtrW(mHWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // The display object outlives the window, so the stored 3D choice is read only the first time.
  if (!mDDInterface) {
    mDDInterface = MakeDisplay();
    bool is3D = false;
    // A stored choice, on or off, ends the automatic one. With mAutoEnable3D set and a stored
    // "off", 3D is still marked for testing but stays off.
    if (ReadRegistryBool("Is3D", &is3D)) {
      if (mAutoEnable3D || is3D)
        mTest3D = true;
      mAutoEnable3D = false;
      mDDInterface->Set3D(is3D);
    }
  }

  int r = DisplayInit();
  if (mDDInterface->TesterHadNoValidStoredResult())
    EraseRegistryValue("Is3D");

  // Callers return right after this, so nothing below runs on a failed display even if
  // ExitWithCode comes back.
  auto fatal = [&](int code) {
    ShowFatalError(LookupString("FAILED_INIT_DIRECTDRAW", u"Failed to initialize DirectDraw: ") +
                   StringToWString(AppDisplay::ResultName(code) + " " + mDDInterface->GetErrorText()));
    ExitWithCode(1);
  };

  if (r != AppDisplay::RESULT_OK) {
    if (mIsWindowed && r == AppDisplay::RESULT_INVALID_COLORDEPTH) {
      if (mForceWindowed) {
        ShowFatalError(LookupString("PLEASE_SET_COLOR_DEPTH", u"Please set your desktop color depth to 16 bit."));
        ExitWithCode(1);
        return;
      }
      // Set before the nested attempt, which then cannot return to a window. That call finishes
      // its own window, so this one leaves at once.
      mForceFullscreen = true;
      SetWindowedMode(false);
      return;
    }
    if (!mIsWindowed && (r == AppDisplay::RESULT_EXCLUSIVE_FAIL || r == AppDisplay::RESULT_DISPCHANGE_FAIL)) {
      // Full screen failed where a window was already impossible: nothing is left.
      if (mForceFullscreen) {
        fatal(r);
        return;
      }
      // If the window then fails over the colour depth, the branch above reports it instead of
      // going back to full screen.
      mForceWindowed = true;
      SetWindowedMode(true);
    } else if (r == AppDisplay::RESULT_3D_FAIL || mDDInterface->Is3D()) {
      Set3DOn(false, true);
      if (mShutdown)
        return;
      // 2D works: the window gets its timer and focus state like any other.
    } else {
      fatal(r);
      return;
    }
  }

  // Finish.
  bool wasActive = mActive;
  // GetActiveWindow returns null when no window of this thread is active, which would match a
  // window that could not be created; hence the second test.
  mActive = GetActiveWindow() == mHWnd && mHWnd != nullptr;
  mPhysMinimized = false;
  if (mMinimized) {
    if (mMuteOnLostFocus)
      Unmute(true);
    mMinimized = false;
    UpdateFocusState();
  }
  if (mActive != wasActive)
    UpdateFocusState();
  // DisplayInit dropped the images' native data, so they are set up again before the new screen
  // image is handed out and everything is redrawn.
  ReinitAllImages();
  mWidgetManager->mImage = mDDInterface->GetScreenImage();
  mWidgetManager->InvalidateAll();
  // A timer dies with its window, so each new window needs its own.
  SetTimer(mHWnd, 100, static_cast<UINT>(mUpdateInterval), nullptr);
}

// Native image data goes before Init, since it belongs to the previous display state. On failure
// the screen bounds, the widget manager's size and OnAfterDisplayInit are skipped.
int LumoAppBase::DisplayInit() {
  OnBeforeDisplayInit();
  DeleteAllImagesNativeData();
  int r = mDDInterface->Init(mHWnd, mIsPhysWindowed);
  mSyncRefreshRate = mDDInterface->GetRefreshRate();
  if (mDDInterface->RefreshRateUnreliable())
    mVSyncBroken = true;
  // Comes before the result is checked, so a failed attempt is recorded too.
  if (mRecordingDemoBuffer)
    DemoRecorder::Of(this).RecordDisplay(mIsWindowed, mSyncRefreshRate);
  if (r != AppDisplay::RESULT_OK)
    return r;
  int dw = mDDInterface->GetDrawWidth(), dh = mDDInterface->GetDrawHeight();
  // Centres the drawn area on the game area: a draw width of 1066 for a game 800 wide starts at x
  // = -133.
  mScreenBounds = Rect((mWidth - dw) / 2, (mHeight - dh) / 2, dw, dh);
  mWidgetManager->Resize(mDDInterface->GetPresentationRect(), mScreenBounds);
  OnAfterDisplayInit();
  return AppDisplay::RESULT_OK;
}

// With the mode unchanged and no force, only the 3D setting is applied and the window stays.
// Otherwise the 3D choice and mIsWindowed have to be set before CreateMainWindow, which works from
// them.
void LumoAppBase::ChangeScreenMode(bool windowed, bool use3D, bool force) {
  if (mForceFullscreen)
    windowed = false;
  if (windowed == mIsWindowed && !force) {
    Set3DOn(use3D, true);
    return;
  }
  Set3DOn(use3D, false);
  mIsWindowed = windowed;
  CreateMainWindow();
  CrashCatcher::UpdateApplicationSnapshot(); // the mode a crash report names
  // CreateMainWindow may have shut the application down or produced no window.
  if (mShutdown || !mHWnd)
    return;
  // While a URL is being opened, the window appears without taking the focus.
  if (mIsOpeningURL) {
    ShowWindow(mHWnd, SW_SHOWNOACTIVATE);
  } else {
    ShowWindow(mHWnd, SW_SHOWNORMAL);
    SetForegroundWindow(mHWnd);
  }
  // The sound manager was tied to the old window, whose handle is no longer valid.
  if (mSoundManager)
    mSoundManager->SetCooperativeWindow(mHWnd, mIsWindowed);
  mLastModeChangeTime = GetTickCount();
}

void LumoAppBase::SetWindowedMode(bool windowed) { ChangeScreenMode(windowed, Is3DOn(), false); }

// Forces a full rebuild of window and display with the settings unchanged.
void LumoAppBase::ReapplyScreenMode() { ChangeScreenMode(mIsWindowed, Is3DOn(), true); }

// Chooses between a system cursor and an image drawn by the display. It has to run again whenever
// something it depends on changes, as the setters below do.
void LumoAppBase::ApplyCursor() {
  if (!mDDInterface)
    return;
  if (mCrashed || !mMouseIn) {
    ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  int kind = mCursorNum;
  bool inRange = kind >= 0 && kind < NUM_CURSORS;
  Image* image = inRange ? mCursorImages[kind] : nullptr;
  // CURSOR_CUSTOM uses its image even with custom cursors switched off. A kind without an image
  // falls through to the system cursors.
  if (image && (mPlayingDemoBuffer || mCustomCursorsEnabled || kind == CURSOR_CUSTOM)) {
    if (mDDInterface->SetCursorImage(image))
      mCursorImageChanged = true;
    // In playback the system cursor stays visible besides the image: a "no" sign over the game
    // area, an arrow outside it.
    if (mPlayingDemoBuffer) {
      int x = mMouseClientX, y = mMouseClientY;
      bool inside = x >= 0 && y >= 0 && x < mWidth && y < mHeight;
      ::SetCursor(LoadCursorW(nullptr, inside ? IDC_NO : IDC_ARROW));
    } else {
      ::SetCursor(nullptr);
    }
    return;
  }
  HCURSOR c = nullptr;
  // A number out of range counts as the pointer and ends in the default case, the arrow.
  switch (inRange ? kind : CURSOR_POINTER) {
  // Null until MakeBuiltInCursors has run, and a null cursor hides the pointer.
  case CURSOR_HAND: c = mHandCursor; break;
  case CURSOR_DRAGGING: c = mDraggingCursor; break;
  case CURSOR_TEXT: c = LoadCursorW(nullptr, IDC_IBEAM); break;
  case CURSOR_CIRCLE_SLASH: c = LoadCursorW(nullptr, IDC_NO); break;
  case CURSOR_SIZEALL: c = LoadCursorW(nullptr, IDC_SIZEALL); break;
  case CURSOR_SIZENESW: c = LoadCursorW(nullptr, IDC_SIZENESW); break;
  case CURSOR_SIZENS: c = LoadCursorW(nullptr, IDC_SIZENS); break;
  case CURSOR_SIZENWSE: c = LoadCursorW(nullptr, IDC_SIZENWSE); break;
  case CURSOR_SIZEWE: c = LoadCursorW(nullptr, IDC_SIZEWE); break;
  case CURSOR_WAIT: c = LoadCursorW(nullptr, IDC_WAIT); break;
  case CURSOR_NONE:
  case CURSOR_CUSTOM: c = nullptr; break;
  default: c = LoadCursorW(nullptr, IDC_ARROW); break;
  }
  ::SetCursor(c);
  // Takes the image away, or it would show along with the system cursor.
  if (mDDInterface->SetCursorImage(nullptr))
    mCursorImageChanged = true;
}

void LumoAppBase::SetCursorKind(CursorKind kind) {
  mCursorNum = kind;
  ApplyCursor();
}

void LumoAppBase::SetCustomCursorsEnabled(bool on) {
  mCustomCursorsEnabled = on;
  ApplyCursor();
}

// Keeps the pointer, not a copy, so the image must stay valid until it is replaced. Null removes
// it.
void LumoAppBase::SetSoftwareCursorImage(int kind, Image* image) {
  if (kind < 0 || kind >= NUM_CURSORS)
    return;
  mCursorImages[kind] = image;
  ApplyCursor();
}

} // namespace Lumo
