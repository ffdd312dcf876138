// The two dialogs of demo playback: "Marker List" (the l key) jumps to a marker of the
// demo, "Jump To Time" (the j key) to a time before its end. They run modally over the
// stopped game, from the framework's own widgets; live input reaches them even though
// the playback otherwise takes only recorded input.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Common.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/DemoRecorder.h"
#include "graphics/Font.h"
#include "graphics/SysFont.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "widgets/Dialog.h"
#include "widgets/EditListener.h"
#include "widgets/EditWidget.h"
#include "widgets/ListListener.h"
#include "widgets/ListWidget.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// Screen places of the two dialogs (the top-left corner of the game area).
constexpr int kDialogX = 15, kDialogY = 15;
constexpr int kMarkerListWidth = 320, kMarkerListHeight = 360;
constexpr int kJumpToTimeWidth = 320, kJumpToTimeHeight = 170;
constexpr int kContentInset = 24; // the dialog's frame and content insets
constexpr int kListId = 100, kEditId = 100;

// Ends the dialog it belongs to: a chosen marker, or the time typed and entered.
class DialogEnder : public ListListener, public EditListener {
public:
  explicit DialogEnder(Dialog* dialog) : mDialog(dialog) {}
  void ListClicked(int, int index, int clickCount) override {
    // A double click, or Return on the selected entry.
    if (clickCount == 2 || clickCount == 0) {
      mChosen = index;
      mDialog->mResult = Dialog::ID_OK;
    }
  }
  void EditTextEntered(int, const std::u16string&) override { mDialog->mResult = Dialog::ID_OK; }
  Dialog* mDialog;
  int mChosen = -1;
};

std::string TimeText(int ms) {
  int seconds = std::max(ms, 0) / 1000;
  return StrFormat("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

Dialog* NewPlaybackDialog(int id, const std::u16string& caption, int buttonMode, const std::u16string& footer,
                          int width, int height) {
  Dialog* dialog = new (std::nothrow) Dialog(nullptr, nullptr, id, true, caption, u"", footer, buttonMode);
  if (!dialog)
    return nullptr;
  dialog->mDialogListener = nullptr; // its buttons end it, nothing else
  dialog->Resize(kDialogX, kDialogY, width, height);
  return dialog;
}

// The top of the area under the dialog's caption.
int ClientTop(Dialog* dialog) {
  dialog->EnsureFonts();
  return kContentInset + dialog->mHeaderFont->GetHeight() + dialog->mHeaderGap;
}

} // namespace

std::string LumoAppBase::MarkerListEntry(const std::string& name, int markerCount, int demoLength,
                                         int updateInterval) {
  // A marker's count comes from the file and may lie anywhere.
  const int64_t ms = (int64_t{demoLength} - markerCount) * updateInterval;
  return name + " (" + TimeText(static_cast<int>(std::clamp<int64_t>(ms, INT_MIN, INT_MAX))) + ")";
}

int LumoAppBase::JumpTargetForTime(const std::string& text, int demoLength, int updateInterval) {
  // Fields separated by ":" from the left: hours, minutes and seconds, or minutes and
  // seconds, or seconds alone.
  int64_t t = 0;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    std::string field = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    t = std::clamp<int64_t>(t * 60 + std::atoi(field.c_str()), INT_MIN / 1000, INT_MAX / 1000);
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  const int64_t target = int64_t{demoLength} - (t + 1) * 1000 / std::max(updateInterval, 1);
  return static_cast<int>(std::clamp<int64_t>(target, INT_MIN, INT_MAX));
}

bool LumoAppBase::RoutePlaybackDialogInput(UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* dialog = mPlaybackDialog;
  int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  auto point = [&] {
    mWidgetManager->MapMousePoint(x, y);
    return true;
  };
  switch (msg) {
  case WM_MOUSEMOVE: return point() && (mWidgetManager->MouseMove(x, y), true);
  case WM_LBUTTONDOWN: return point() && (mWidgetManager->MouseDown(x, y, 1), true);
  case WM_LBUTTONDBLCLK: return point() && (mWidgetManager->MouseDown(x, y, 2), true);
  case WM_LBUTTONUP: return point() && (mWidgetManager->MouseUp(x, y, 1), true);
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP: return true;
  case WM_MOUSEWHEEL:
    mWidgetManager->MouseWheel(static_cast<int16_t>(HIWORD(wp)) / WHEEL_DELTA);
    return true;
  case WM_KEYDOWN:
    if (wp == VK_ESCAPE)
      dialog->mResult = Dialog::ID_CANCEL;
    else
      mWidgetManager->KeyDown(static_cast<int>(wp));
    return true;
  case WM_KEYUP: mWidgetManager->KeyUp(static_cast<int>(wp)); return true;
  case WM_CHAR:
    if (wp != 0x1B)
      mWidgetManager->KeyChar(static_cast<char16_t>(wp));
    return true;
  case WM_CLOSE:
    dialog->mResult = Dialog::ID_CANCEL; // the window's close box ends the dialog first
    return false;
  default: return false;
  }
}

int LumoAppBase::RunPlaybackDialog(Dialog* dialog, Widget* focus) {
  mPlaybackDialog = dialog;
  mWidgetManager->AddWidget(dialog);
  mWidgetManager->AddModalLayer(dialog);
  if (focus)
    mWidgetManager->SetFocus(focus);
  // The game stands still: no updates, only the screen is drawn.
  while (dialog->mResult == INT_MAX && !mShutdown) {
    MSG m;
    while (dialog->mResult == INT_MAX && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (dialog->mResult != INT_MAX)
      break;
    mInDraw = true;
    bool drawn = mWidgetManager->DrawScreen();
    mInDraw = false;
    if (drawn)
      PresentScreen(nullptr);
    LoopSleep(static_cast<DWORD>(std::max(mUpdateInterval, 1)));
  }
  int result = dialog->mResult;
  mWidgetManager->RemoveModalLayer(dialog);
  mWidgetManager->RemoveWidget(dialog);
  mPlaybackDialog = nullptr;
  mWidgetManager->InvalidateAll();
  ResetTiming();
  return result;
}

int LumoAppBase::ShowMarkerList() {
  if (!mPlayingDemoBuffer || mPlaybackDialog)
    return -1;
  DemoRecorder& demo = DemoRecorder::Of(this);
  Dialog* dialog = NewPlaybackDialog(0x7F01, u"Marker List", Dialog::BUTTONS_FOOTER, u"Close",
                                     kMarkerListWidth, kMarkerListHeight);
  if (!dialog)
    return -1;
  DialogEnder ender(dialog);
  auto* list = new ListWidget(kListId, &ender);
  SysFont font("Tahoma", 8); // the dialogs' font
  list->SetFont(&font);
  // 10 pixels inside the area between the caption and the button.
  int top = ClientTop(dialog);
  int bottom = kMarkerListHeight - kContentInset - dialog->mButtonHeight - 10;
  list->Resize(kContentInset, top, kMarkerListWidth - 2 * kContentInset, std::max(bottom - top, 0));
  for (const DemoMarker& marker : demo.GetMarkers())
    if (marker.mUpdateCount > mUpdateCount)
      list->AddLine(StringToWString(MarkerListEntry(marker.mName, marker.mUpdateCount, demo.GetDemoLength(),
                                                    mUpdateInterval)),
                    marker.mUpdateCount);
  dialog->AddWidget(list);
  RunPlaybackDialog(dialog, list);
  // The "Close" button ends it too; only an entry still ahead of the game is a place
  // to jump to.
  bool chosen = ender.mChosen >= 0 && list->GetLineData(ender.mChosen) > mUpdateCount;
  if (chosen)
    demo.SetJumpTarget(list->GetLineData(ender.mChosen));
  dialog->RemoveWidget(list);
  delete list;
  delete dialog;
  return chosen ? IDOK : IDCANCEL;
}

int LumoAppBase::ShowJumpToTime() {
  if (!mPlayingDemoBuffer || mPlaybackDialog)
    return -1;
  DemoRecorder& demo = DemoRecorder::Of(this);
  Dialog* dialog = NewPlaybackDialog(0x7F02, u"Jump To Time", Dialog::BUTTONS_OK_CANCEL, u"", kJumpToTimeWidth,
                                     kJumpToTimeHeight);
  if (!dialog)
    return -1;
  DialogEnder ender(dialog);
  auto* edit = new EditWidget(kEditId, &ender);
  edit->mMaxChars = 500;
  SysFont font("Tahoma", 8); // the dialogs' font
  edit->SetFont(&font);
  int top = ClientTop(dialog);
  edit->Resize(kContentInset, top, kJumpToTimeWidth - 2 * kContentInset, 24);

  // The last time asked for, straight from the registry (not a demo's recording).
  const std::string keyName = "SOFTWARE\\" + mRegKey;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char text[1001] = {};
    DWORD type = 0, size = 1000;
    if (RegQueryValueExA(key, "DemoJumpTime", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
      edit->SetText(StringToWString(std::string(text, strnlen(text, std::min<size_t>(size, 1000)))));
    RegCloseKey(key);
  }
  edit->mSelectionAnchor = 0;
  edit->mCursorPos = static_cast<int>(edit->mText.size());
  dialog->AddWidget(edit);
  int result = RunPlaybackDialog(dialog, edit);
  if (result == Dialog::ID_OK) {
    std::string text = WStringToString(edit->mText.substr(0, 500));
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExA(key, "DemoJumpTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
      RegCloseKey(key);
    }
    demo.SetJumpTarget(JumpTargetForTime(text, demo.GetDemoLength(), mUpdateInterval));
  }
  dialog->RemoveWidget(edit);
  delete edit;
  delete dialog;
  return result == Dialog::ID_OK ? IDOK : IDCANCEL;
}

} // namespace Lumo
