// The crash catcher's three windows on screen, in the report process: the report
// ("Fatal Error!"), the details the user adds ("Error Details") and the upload's
// progress ("Submitting Report"). Each is a host window of its own showing a widget
// tree of the framework drawn into an image; nothing of the crashed game is used.
#include <algorithm>
#include <climits>
#include <memory>
#include <thread>

#include "core/Common.h"
#include "core/debug/CrashCatcher.h"
#include "core/debug/DebugBox.h"
#include "core/debug/HTTPTransfer.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/host/Host.h"
#include "platform/win32/WinUser.h"
#include "widgets/ButtonListener.h"
#include "widgets/ButtonWidget.h"
#include "widgets/TextAreaWidget.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// The dialog face of the windows.
const Color kFace(212, 208, 200);

// The window's dialog face under its controls.
class Face : public Widget {
public:
  void Draw(Graphics* g) override {
    g->SetColor(kFace);
    g->FillRect(0, 0, mWidth, mHeight);
  }
};

// One window: a host window, a widget manager of its own drawing into an image of the
// client size, and the events of the host handed to it. Input goes to the window that
// is open: the catcher shows one at a time.
class CrashWindow : public ButtonListener {
public:
  CrashWindow(const std::u16string& caption, int x, int y, int width, int height)
      : mWidgets(nullptr), mScreen(nullptr) {
    mScreen.Create(width, height);
    mWidgets.mImage = &mScreen;
    mWidgets.Resize(Rect(0, 0, width, height), Rect(0, 0, width, height));
    auto* face = new Face();
    face->Resize(0, 0, width, height);
    face->mMouseVisible = false;
    Own(face);
    HostWindowDesc desc;
    desc.title = caption;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.visible = true;
    mHost = GetHost().CreateWindow(desc);
    if (mHost) {
      GetHost().ShowWindow(mHost, true);
      GetHost().RaiseWindow(mHost);
      GetHost().SetCursor(GetHost().CreateSystemCursor(HostCursor::Arrow));
    }
  }
  ~CrashWindow() override {
    for (Widget* w : mOwned) {
      mWidgets.RemoveWidget(w);
      delete w;
    }
    if (mHost)
      GetHost().DestroyWindow(mHost);
  }
  CrashWindow(const CrashWindow&) = delete;
  CrashWindow& operator=(const CrashWindow&) = delete;

  bool IsOpen() const { return mHost != 0; }

  TextAreaWidget* AddText(int x, int y, int w, int h, Font* font, const std::string& text, bool readOnly,
                          bool framed) {
    auto* t = new TextAreaWidget(static_cast<int>(mOwned.size()));
    t->mReadOnly = readOnly;
    t->mBorder = framed;
    t->mScrollBar = framed;
    t->SetFont(font);
    if (!framed)
      t->SetColor(TextAreaWidget::COLOR_BKG, kFace);
    t->SetText(StringToWString(text));
    t->mTopLine = 0;
    t->Resize(x, y, w, h);
    Own(t);
    return t;
  }

  ButtonWidget* AddButton(int id, int x, int y, int w, int h, Font* font, const std::u16string& label) {
    auto* b = new ButtonWidget(id, this);
    b->mLabel = label;
    b->SetFont(font);
    b->Resize(x, y, w, h);
    Own(b);
    return b;
  }

  // Hands the waiting events to the widgets, one at a time, until one ends the wait;
  // then updates and draws. False once the wait is over.
  bool Pump() {
    if (Done())
      return false;
    // Drawn before it takes input: nobody clicks on a window not yet seen.
    mWidgets.UpdateFrame();
    if (mWidgets.DrawScreen() || !mShown) {
      mShown = true;
      if (const uint32_t* bits = mScreen.GetBits())
        GetHost().PresentFrame(mHost, bits, mScreen.mWidth, mScreen.mHeight, mScreen.mWidth * 4,
                               RECT{0, 0, mScreen.mWidth, mScreen.mHeight});
    }
    HostEvent e;
    while (!Done() && GetHost().NextEvent(e))
      Handle(e);
    if (Done())
      return false;
    GetHost().Sleep(10);
    return true;
  }

  void ButtonClicked(int id) override { mClicked = id; }

  bool Done() const { return mClicked != 0 || mCloseBox; }

  WidgetManager mWidgets;
  int mClicked = 0;      // the id of the button that was clicked
  bool mCloseBox = false; // the window's close box

private:
  void Own(Widget* w) {
    mOwned.push_back(w);
    mWidgets.AddWidget(w);
  }

  void Handle(const HostEvent& e) {
    switch (e.type) {
    case HostEvent::MouseMove: mWidgets.MouseMove(e.x, e.y); break;
    case HostEvent::MouseDown:
      if (e.button == 1)
        mWidgets.MouseDown(e.x, e.y, std::max(e.clicks, 1));
      break;
    case HostEvent::MouseUp:
      if (e.button == 1)
        mWidgets.MouseUp(e.x, e.y, 1);
      break;
    case HostEvent::MouseWheel: mWidgets.MouseWheel(e.wheel / WHEEL_DELTA); break;
    case HostEvent::KeyDown:
      mWidgets.KeyDown(e.vk);
      // The characters that come with keys rather than as typed text.
      if (e.vk == VK_RETURN)
        mWidgets.KeyChar(u'\r');
      else if (e.vk == VK_BACK)
        mWidgets.KeyChar(0x08);
      break;
    case HostEvent::KeyUp: mWidgets.KeyUp(e.vk); break;
    case HostEvent::Text:
      for (char16_t c : e.text)
        mWidgets.KeyChar(c);
      break;
    case HostEvent::CloseRequested:
    case HostEvent::SessionEnd: mCloseBox = true; break;
    case HostEvent::Exposed: mShown = false; break;
    default: break;
    }
  }

  MemoryImage mScreen;
  uint32_t mHost = 0;
  bool mShown = false;
  std::vector<Widget*> mOwned;
};

// The fonts of the windows, at 96 dots per inch; the widgets take copies.
struct CrashFonts {
  SysFont tahoma8{"Tahoma", 8};
  SysFont tahoma10Bold{"Tahoma", 10, true};
  SysFont arial9Bold{"Arial", 9, true};
  SysFont courier8{"Courier New", 8};
  Font* Tahoma8() { return &tahoma8; }
  Font* Tahoma10Bold() { return &tahoma10Bold; }
  Font* Arial9Bold() { return &arial9Bold; }
  Font* Courier8() { return &courier8; }
};

enum { ID_SEND = 1, ID_CLOSE, ID_CONTINUE, ID_ABORT };

// What the user typed, as the form's bytes: line ends CR LF, characters the narrow
// text cannot hold as '?', at most 8191 bytes.
std::string UserTextOf(const std::u16string& typed) {
  std::string out;
  for (char16_t c : typed) {
    if (c == u'\n')
      out += "\r\n";
    else
      out += c < 256 ? static_cast<char>(c) : '?';
  }
  return out.substr(0, 8191);
}

enum class ReportChoice { Close, Send, NoWindow };

ReportChoice RunReportWindow(const CrashCatcher::ReportState& st) {
  CrashFonts fonts;
  CrashWindow w(u"Fatal Error!", 64, 64, 400, 300);
  if (!w.IsOpen())
    return ReportChoice::NoWindow;
  w.AddText(8, 8, 384, 84, fonts.Arial9Bold(), CrashCatcher::kReportHeader, true, false);
  TextAreaWidget* report = w.AddText(8, 92, 384, 168, fonts.Courier8(), st.report, true, true);
  w.mWidgets.SetFocus(report); // the wheel and the arrow keys scroll it
  if (!st.server.empty()) {
    ButtonWidget* send = w.AddButton(ID_SEND, 8, 268, 188, 24, fonts.Arial9Bold(), u"Send Report");
    send->SetDisabled(!st.hasApp);
    w.AddButton(ID_CLOSE, 204, 268, 188, 24, fonts.Arial9Bold(), u"Close Now");
  } else {
    w.AddButton(ID_CLOSE, 8, 268, 384, 24, fonts.Arial9Bold(), u"Close Now");
  }
  while (w.Pump()) {
  }
  return w.mClicked == ID_SEND ? ReportChoice::Send : ReportChoice::Close;
}

// The details window: false when the user aborts.
bool RunDetailsWindow(const CrashCatcher::ReportState& st, std::string& userText) {
  CrashFonts fonts;
  CrashWindow w(u"Error Details", 80, 80, 400, 300);
  if (!w.IsOpen())
    return false;
  std::string header = CrashCatcher::kDetailsHeader;
  if (st.attach)
    header += "\r\n\r\nThe recording of this run is sent with the report.";
  w.AddText(8, 8, 384, 84, fonts.Arial9Bold(), header, true, false);
  TextAreaWidget* details = w.AddText(8, 92, 384, 168, fonts.Tahoma8(), "", false, true);
  details->mMaxChars = 8191;
  w.mWidgets.SetFocus(details);
  w.AddButton(ID_CONTINUE, 8, 268, 188, 24, fonts.Arial9Bold(), u"Continue")->SetDisabled(!st.hasApp);
  w.AddButton(ID_ABORT, 204, 268, 188, 24, fonts.Arial9Bold(), u"Abort");
  while (w.Pump()) {
  }
  if (w.mClicked != ID_CONTINUE)
    return false;
  userText = UserTextOf(details->GetText());
  return true;
}

// The progress window over one upload and its retries.
void RunProgressWindow(const CrashCatcher::ReportState& st, HTTPTransfer& transfer) {
  CrashFonts fonts;
  CrashWindow w(u"Submitting Report", 64, 64, 240, 64);
  if (!w.IsOpen())
    return;
  TextAreaWidget* text = w.AddText(24, 10, 224, 24, fonts.Tahoma10Bold(), "Please Wait", true, false);
  w.AddButton(ID_ABORT, 72, 36, 96, 22, fonts.Tahoma8(), u"Abort");
  auto start = [&] {
    // The submit thread only builds the request and starts the transfer.
    std::thread submit([&] { transfer.Start(CrashCatcher::BuildSubmitRequest(st)); });
    submit.join();
  };
  Lumo::SetReportServerAddress(st.server); // the transfer copies it when it starts
  start();
  uint32_t lastPoll = GetHost().Ticks(), lastDots = lastPoll;
  int counter = 0;
  for (;;) {
    if (!w.Pump()) {
      // "Abort" or the close box: the transfer ends aborted and the next poll closes.
      transfer.Abort();
      w.mClicked = 0;
      w.mCloseBox = false;
    }
    uint32_t now = GetHost().Ticks();
    if (now - lastDots >= 1000) {
      lastDots = now;
      ++counter;
      std::string dots = "Please Wait";
      for (int i = 0; i < counter % 10; ++i)
        dots += " .";
      text->SetText(StringToWString(dots));
    }
    if (now - lastPoll < 20)
      continue;
    lastPoll = now;
    int result = transfer.GetResult();
    if (result == HTTPTransfer::RESULT_NOT_STARTED || result == HTTPTransfer::RESULT_NOT_COMPLETED)
      continue;
    // A server that closed without a "200" has not taken the report.
    if (result == HTTPTransfer::RESULT_ABORTED || (result == HTTPTransfer::RESULT_DONE && transfer.GotOkStatus()))
      return;
    transfer.Reset();
    if (ShowDebugBox(std::string(CrashCatcher::kConnectFailed) + "\r\n\r\nOK: Retry    Cancel: Close",
                     "Connection Failed", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return;
    start();
  }
}

} // namespace

bool CrashCatcher::ShowReportWindowsOnScreen(ReportState st, HTTPTransfer& transfer) {
  ReportChoice choice = RunReportWindow(st);
  if (choice == ReportChoice::NoWindow)
    return false;
  if (choice != ReportChoice::Send || st.server.empty() || !st.hasApp)
    return true;
  if (!RunDetailsWindow(st, st.userText))
    return true;
  RunProgressWindow(st, transfer);
  return true;
}

} // namespace Lumo
