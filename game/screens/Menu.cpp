/*
 * Gives the game's menus their shared behaviour on top of Dialog: size, child ownership,
 * activation, code words, button factories and screen snapshots. Children added before the menu
 * has a widget manager are queued and join in AddedToManager, which then takes the focus; GotFocus
 * reports the menu to the application as the active one. An inactive menu disables its children
 * and remembers their earlier states, so changes to a child's disabled state should go through
 * SetChildDisabled.
 */
#include "game/screens/Menu.h"

#include <algorithm>

#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/play/ActiveWidget.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectButton.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

int GameWidth() { return gAppBase ? gAppBase->mWidth : 800; }
int GameHeight() { return gAppBase ? gAppBase->mHeight : 600; }

} // namespace

// Takes a fresh widget id for each menu. Without a background the menu covers the whole game area;
// with one it takes the image's size, so an image 500 wide, centred in 800, starts at x 150.
Menu::Menu(Image* background, bool popup, bool centered)
    : Dialog(background, nullptr, gNextWidgetId++, true, u"", u"", u"", BUTTONS_NONE),
      mPopup(popup) {
  if (popup) {
    mHasAlpha = true;
    mHasTransparencies = true;
    mOverlayPriority = 2;
  }
  if (!background) {
    Resize(0, 0, GameWidth(), GameHeight());
  } else {
    int w = background->GetWidth();
    int h = background->GetHeight();
    if (centered)
      Resize(GameWidth() / 2 - w / 2, GameHeight() / 2 - h / 2, w, h);
    else
      Resize(0, 0, w, h);
  }
  if (gAppBase)
    gAppBase->SetCursorKind(CURSOR_POINTER);
}

Menu::~Menu() {
  delete mSnapshot;
  mSnapshot = nullptr;
  // RemoveWidget has to take the child out of mWidgets, or this loop would not end.
  while (!mWidgets.empty())
    Menu::RemoveWidget(mWidgets.front());
  // Queued children never joined the container, so they are deleted directly.
  for (Widget* w : mQueuedChildren)
    delete w;
  mQueuedChildren.clear();
  mSavedStates.clear();
}

bool Menu::CoversOpaquely() {
  // The backdrop is drawn first and fills the menu when it has the menu's size, no
  // insets and no pixel that is not wholly opaque; whatever is drawn over it then
  // leaves no gap.
  auto* backdrop = dynamic_cast<MemoryImage*>(mComponentImage);
  // A missing backdrop, or one that isn't a MemoryImage, gives false: the menu claims to cover
  // what is behind it only when that can be checked.
  const Insets& b = mBackgroundInsets;
  if (!backdrop || b.mLeft != 0 || b.mTop != 0 || b.mRight != 0 || b.mBottom != 0 ||
      backdrop->GetWidth() != mWidth || backdrop->GetHeight() != mHeight)
    return false;
  backdrop->CommitBits();
  return !backdrop->mHasTrans && !backdrop->mHasAlpha;
}

void Menu::AddWidget(Widget* widget) {
  // A listener the widget already has is kept; only one without gets this menu.
  if (auto* button = dynamic_cast<ButtonWidget*>(widget); button && !button->mListener)
    button->mListener = this;
  if (auto* sprite = dynamic_cast<AnimationWidget*>(widget); sprite && !sprite->mListener)
    sprite->mListener = this;
  if (mWidgetManager)
    WidgetContainer::AddWidget(widget);
  else
    mQueuedChildren.push_back(widget);
}

void Menu::RemoveWidget(Widget* widget) {
  // The saved state and the focus pointer are dropped before the child goes, so neither refers to
  // a deleted widget.
  mSavedStates.erase(widget);
  if (mFocusChild == widget)
    mFocusChild = nullptr;
  RemoveAndDeferDelete(this, widget);
}

void Menu::AddedToManager(WidgetManager* manager) {
  Dialog::AddedToManager(manager);
  while (!mQueuedChildren.empty()) {
    Widget* w = mQueuedChildren.front();
    mQueuedChildren.pop_front();
    // Goes straight to the container, since the listeners were set when the widget was queued.
    WidgetContainer::AddWidget(w);
  }
  if (mWidgetManager)
    mWidgetManager->SetFocus(this);
}

void Menu::GotFocus() {
  Widget::GotFocus();
  if (gGameApp)
    gGameApp->SetActiveMenu(this);
}

void Menu::Close() {
  // Set before the dialog is closed, so an Update that still runs can tell that the menu is
  // leaving.
  mClosing = true;
  if (gAppBase)
    gAppBase->CloseDialog(this);
}

void Menu::SetActive(bool active) {
  mActive = active;
  UpdateChildrenEnabled();
}

// Acts only when the state changes. Going inactive saves each child's flag and disables it; going
// active puts the flags back, so a child disabled beforehand stays disabled.
void Menu::UpdateChildrenEnabled() {
  bool wasInactive = mInactive;
  mInactive = !mActive;
  // The empty check protects flags already saved: saving again would record every child as
  // disabled.
  if (!wasInactive && mInactive && mSavedStates.empty()) {
    mFocusChild = nullptr;
    for (Widget* child : mWidgets) {
      if (child->mHasFocus)
        mFocusChild = child;
      mSavedStates[child] = child->mDisabled;
      child->SetDisabled(true);
    }
  } else if (wasInactive && !mInactive) {
    // Copied first: enabling a child may run code that changes the child list.
    std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
    for (Widget* child : children) {
      // A child added while the menu was inactive, or removed during this loop, has no saved state
      // and is left alone.
      auto it = mSavedStates.find(child);
      if (it != mSavedStates.end())
        child->SetDisabled(it->second);
    }
    mSavedStates.clear();
    // The focus goes back only to a child that is still in the menu.
    if (mWidgetManager && mFocusChild &&
        std::find(mWidgets.begin(), mWidgets.end(), mFocusChild) != mWidgets.end())
      mWidgetManager->SetFocus(mFocusChild);
  }
  Invalidate();
}

// While the menu is inactive the change goes into the saved state and takes effect on activation;
// applied directly, it would be overwritten then.
void Menu::SetChildDisabled(Widget* child, bool disabled) {
  auto it = mInactive ? mSavedStates.find(child) : mSavedStates.end();
  if (it != mSavedStates.end())
    it->second = disabled;
  else
    child->SetDisabled(disabled);
}

void Menu::MouseButtonDown(int x, int y, int button, int clickCount) {
  // Not the dialog's: a menu cannot be dragged.
  Widget::MouseButtonDown(x, y, button, clickCount);
  if (mInactive && mWidgetManager) {
    mWidgetManager->SetFocus(this);
    // Brings the children in line with mActive after the focus change; if that has already
    // happened, this only repaints.
    UpdateChildrenEnabled();
  }
}

void Menu::KeyChar(char16_t ch) {
  Widget::KeyChar(ch);
  bool letter = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
  if (!letter)
    return;
  // A capital C switches the custom cursors and still counts as a typed letter.
  if (ch == u'C' && gAppBase)
    gAppBase->SetCustomCursorsEnabled(!gAppBase->mCustomCursorsEnabled);
  mTypedLetters.push_back(ch);
  // Only the last eight letters are kept, and the whole buffer is compared, case included. An
  // eight-letter word therefore matches after any earlier typing, a shorter one only while the
  // buffer holds nothing else.
  if (mTypedLetters.size() > 8)
    mTypedLetters.erase(0, mTypedLetters.size() - 8);
  if (!gGameApp)
    return;
  // An empty word is switched off.
  if (!gGameApp->mUnlockWord.empty() && mTypedLetters == gGameApp->mUnlockWord)
    ApplyCodeWord(false);
  else if (!gGameApp->mCompleteWord.empty() && mTypedLetters == gGameApp->mCompleteWord)
    ApplyCodeWord(true);
}

void Menu::ApplyCodeWord(bool complete) {
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (!profile)
    return;
  for (int mode = 0; mode < 2; ++mode) {
    auto& sets = profile->mModes[static_cast<size_t>(mode)];
    int count = std::min(static_cast<int>(sets.size()), GetSetCount(mode));
    for (int set = 0; set < count; ++set) {
      SetProgress& progress = sets[static_cast<size_t>(set)];
      // The unlock count becomes the set's number of groups, which opens all of them; both words
      // do this, and complete also marks each puzzle as solved.
      progress.mUnlock = static_cast<int>(GetSetInfo(mode, set).mGroupSizes.size());
      if (complete)
        for (PuzzleProgress& puzzle : progress.mPuzzles)
          puzzle.mCompleted = true;
    }
  }
  ProfileManager::SaveProfiles();
}

// The menu owns the icon; the returned pointer is for the caller's use only, as with the button
// factories below.
Icon* Menu::AddIcon(int x, int y, Image* image) {
  auto* icon = new Icon(x, y, image, 0);
  AddWidget(icon);
  return icon;
}

// The label is shown as given, so it must already be localized; AddImageButton does the lookup for
// its callers.
Button* Menu::AddTextButton(const std::u16string& label, int centerX, int y, Image* up,
                            Image* down, Image* over, Image* disabled) {
  auto* button = new Button(static_cast<ButtonListener*>(this));
  button->SetFont(FONT_MEDIUM_LIGHT);
  button->mLabel = label;
  button->SetColor(ButtonWidget::COLOR_LABEL, GetColorConstant(u"medium_light"));
  button->SetColor(ButtonWidget::COLOR_LABEL_HILITE, GetColorConstant(u"medium_light_hover"));
  button->mButtonImage = up;
  button->mOverImage = over;
  button->mDownImage = down;
  button->mDisabledImage = disabled;
  SizeButtonToImages(button, centerX, y);
  AddWidget(button);
  return button;
}

Button* Menu::AddImageButton(int centerX, int y, const std::u16string& imagePrefix,
                             const std::u16string& labelKey) {
  // The prefix names four images: "Button" gives "ButtonUp", "ButtonDown", "ButtonOver" and
  // "ButtonDisabled".
  Image* up = ImageTable[imagePrefix + u"Up"];
  Image* down = ImageTable[imagePrefix + u"Down"];
  Image* over = ImageTable[imagePrefix + u"Over"];
  Image* disabled = ImageTable[imagePrefix + u"Disabled"];
  return AddTextButton(LocalizedText[labelKey], centerX, y, up, down, over, disabled);
}

Button* Menu::AddButton(int centerX, int y, const std::u16string& labelKey) {
  return AddImageButton(centerX, y, u"Button", labelKey);
}

// Replaces the old snapshot, either by drawing the manager's widgets into an image of the menu's
// size or by reading back the last frame.
void Menu::CaptureSnapshot(bool renderWidgets) {
  delete mSnapshot;
  DDInterface* display =
      gAppBase && gAppBase->mDDInterface ? gAppBase->mDDInterface->GetDDInterface() : nullptr;
  mSnapshot = new DDImage(display);
  if (renderWidgets) {
    mSnapshot->Create(mWidth, mHeight);
    mSnapshot->SetImageMode(false, false);
    if (gAppBase && gAppBase->mWidgetManager) {
      Graphics g(mSnapshot);
      gAppBase->mWidgetManager->DrawWidgetsTo(&g);
    }
    return;
  }
  // A copy of the last frame drawn: the display's drawing surface lent to the snapshot
  // while its pixels are read back. The display keeps its own reference throughout.
  IDirectDrawSurface* surface = display ? display->mDrawSurface : nullptr;
  if (!surface) {
    // With no surface to read, the snapshot is a new image of the game's size with nothing copied
    // into it.
    mSnapshot->Create(GameWidth(), GameHeight());
    return;
  }
  // A surface can only come from a display reached through gAppBase, so neither pointer is tested
  // again. The lock is held for the whole loan, and the pixels must be read before the surface is
  // given up.
  std::lock_guard<CriticalSection> lock(gAppBase->mDDInterface->GetLock());
  mSnapshot->SetSurface(surface);
  mSnapshot->GetBits();
  mSnapshot->DeleteSurface();
}

// The script name goes to the Animation template, which is built here on top of Menu.
InterpreterMenu::InterpreterMenu(const std::u16string& scriptName)
    : Animation<Menu>(scriptName) {}

} // namespace Lumo
