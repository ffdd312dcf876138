/*
 * Builds the options dialog from the current settings and carries changes back to the application
 * and the profile. The constructor reads volumes, display state and profile flags into the
 * widgets; the listener methods then compare the id they receive with each widget's id to find
 * what changed. Volumes and profile flags are stored as they change, while the display boxes are
 * only read in ButtonClicked. The application and the profile may both be null, so each use of
 * them is tested first.
 */
#include "game/screens/OptionsMenu.h"

#include <utility>

#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmPuzzleSelectMenu.h"
#include "game/screens/FancyCheckbox.h"
#include "game/screens/GameApp.h"
#include "game/screens/NoticeMenu.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/Slider.h"

namespace Lumo {

namespace {

// A missing image counts as size 0, so the layout still works and the widget merely has no extent.
int WidthOf(Image* image) { return image ? image->GetWidth() : 0; }
int HeightOf(Image* image) { return image ? image->GetHeight() : 0; }

void ShowNotice(const std::u16string& titleKey, const std::u16string& textKey) {
  ShowMenu(new NoticeMenu(titleKey, textKey));
}

} // namespace

OptionsMenu::OptionsMenu(const std::u16string& context, int mode, int set)
    : DialogMenu(LocalizedText[u"options_title"]), mMode(mode), mSet(set) {
  const int h = mWidth / 2;
  Image* track = ImageTable[u"Slider"];
  Image* thumb = ImageTable[u"Slider_Thumb"];
  const int s = WidthOf(track);

  // The fresh id is what SliderValueChanged later uses to tell the two sliders apart.
  mMusicSlider = new Slider(track, thumb, gNextWidgetId++, this);
  mMusicSlider->SetValue(gAppBase ? gAppBase->GetMusicVolume() : 0);
  // Centred on the dialog by the track's width, but as high as the thumb: with a track 200 wide, x
  // is h - 100.
  mMusicSlider->Resize(h - s / 2, 120, WidthOf(track), HeightOf(thumb));
  AddWidget(mMusicSlider);
  mSoundSlider = new Slider(track, thumb, gNextWidgetId++, this);
  mSoundSlider->SetValue(gAppBase ? gAppBase->GetSfxVolume() : 0);
  mSoundSlider->Resize(h - s / 2, 167, mMusicSlider->mWidth, mMusicSlider->mHeight);
  AddWidget(mSoundSlider);

  ProfileState* profile = ProfileManager::GetCurrentProfile();
  Image* box = ImageTable[u"Checkbox"];
  auto addBox = [&](int x, int y, bool checked) {
    auto* checkbox = new FancyCheckbox(this);
    checkbox->mChecked = checked;
    checkbox->Resize(x, y, WidthOf(box), HeightOf(box));
    AddWidget(checkbox);
    return checkbox;
  };
  int toggleY = 205, threeDY = 271;
  int toggleX = 150, threeDX = 330;
  // The longer of the two labels gets the place at (150, 205), a row with no second box beside it.
  // By default that is toggle mode; if its text is shorter than the 3D text, both coordinates are
  // swapped and toggle mode moves to (330, 271). Equal lengths keep the default.
  if (LocalizedText[u"toggle_mode"].size() < LocalizedText[u"3d_mode"].size()) {
    std::swap(toggleX, threeDX);
    std::swap(toggleY, threeDY);
  }
  mToggleModeCheckbox = addBox(toggleX, toggleY, profile && profile->mToggleMode);
  mFullScreenCheckbox = addBox(150, 238, gAppBase && !gAppBase->mIsWindowed);
  mCustomCursorsCheckbox = addBox(150, 271, gAppBase && gAppBase->mCustomCursorsEnabled);
  mDisableTipsCheckbox = addBox(330, 238, profile && profile->mDisableTips);
  m3DCheckbox = addBox(threeDX, threeDY, gAppBase && gAppBase->Is3DOn());

  // In other contexts mQuitButton stays null, which ButtonClicked tests before reading its id.
  if (context == u"playing") {
    mQuitButton = AddButton(h - 100, 312, u"options_quit_game");
    mCloseButton = AddButton(h + 100, 312, u"options_return_to_game");
  } else {
    mCloseButton = AddButton(h, 312, u"options_close");
  }
}

void OptionsMenu::Draw(Graphics* g) {
  DialogMenu::Draw(g);
  g->SetFont(FONT_SMALL);
  g->SetColor(Color::Black);
  // Works from the slider's height so that a taller thumb pushes the label up: a height of 30
  // gives 23 - 30 = -7, seven pixels above the slider's top.
  const int lift = 23 - mMusicSlider->mHeight;
  g->DrawString(LocalizedText[u"music_volume"], mMusicSlider->mX, mMusicSlider->mY + lift);
  g->DrawString(LocalizedText[u"sound_volume"], mSoundSlider->mX, mSoundSlider->mY + lift);
  const std::pair<FancyCheckbox*, const char16_t*> labels[] = {
      {m3DCheckbox, u"3d_mode"},
      {mFullScreenCheckbox, u"full_screen"},
      {mCustomCursorsCheckbox, u"custom_cursors"},
      {mDisableTipsCheckbox, u"disable_tips"},
      {mToggleModeCheckbox, u"toggle_mode"}};
  // The 3D box's width serves for all five, since addBox sizes each from the same image.
  for (const auto& [checkbox, key] : labels)
    g->DrawString(LocalizedText[key], checkbox->mX + m3DCheckbox->mWidth + 7, checkbox->mY + 20);
}

void OptionsMenu::ButtonClicked(int id) {
  DialogMenu::ButtonClicked(id);
  bool quit = mQuitButton && id == mQuitButton->mId;
  bool close = mCloseButton && id == mCloseButton->mId;
  if (!quit && !close)
    return;
  // Runs for both buttons, so quitting applies the display settings before the question about
  // leaving is answered. The full screen box was filled from the negated windowed flag and is
  // negated again here.
  if (gAppBase) {
    gAppBase->ChangeScreenMode(!mFullScreenCheckbox->mChecked, m3DCheckbox->mChecked, false);
    gAppBase->SetCustomCursorsEnabled(mCustomCursorsCheckbox->mChecked);
  }
  if (close) {
    Close();
    return;
  }
  // The options dialog is not closed on this path; the question is shown while it is still open.
  ShowMenu(new ConfirmPuzzleSelectMenu(mMode, mSet));
}

void OptionsMenu::SliderValueChanged(int id, double value) {
  if (!gAppBase)
    return;
  if (id == mMusicSlider->mId) {
    gAppBase->SetMusicVolume(value);
  } else if (id == mSoundSlider->mId) {
    gAppBase->SetSfxVolume(value);
    // Once, when the thumb is let go.
    if (!mSoundSlider->mDragging)
      gAppBase->PlaySoundById(SoundTable[u"beep"]);
  }
}

void OptionsMenu::CheckboxChecked(int id, bool checked) {
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (id == m3DCheckbox->mId) {
    // Switching 3D off needs no check; the new state is picked up when a button is clicked. The
    // return also stops a second notice if the SetChecked(false) below is reported back here.
    if (!checked || !gAppBase)
      return;
    if (!gAppBase->Is3DSupported()) {
      m3DCheckbox->SetChecked(false, true);
      ShowNotice(u"3d_not_supported", u"3d_not_supported_msg");
    } else if (!gAppBase->Is3DRecommended()) {
      // This is a warning and no refusal: the box stays checked and 3D is still requested on
      // leaving.
      ShowNotice(u"3d_recommended", u"3d_recommended_msg");
    }
  } else if (id == mFullScreenCheckbox->mId) {
    // When full screen is forced, unchecking is answered with a notice and the box is checked
    // again. A report of that change would arrive with checked true and do nothing.
    if (!checked && gAppBase && gAppBase->mForceFullscreen) {
      ShowNotice(u"no_windowed_mode", u"no_windowed_mode_msg");
      mFullScreenCheckbox->SetChecked(true, true);
    }
  } else if (id == mDisableTipsCheckbox->mId) {
    if (profile)
      profile->mDisableTips = checked;
  } else if (id == mToggleModeCheckbox->mId) {
    if (profile)
      profile->mToggleMode = checked;
  }
}

} // namespace Lumo
