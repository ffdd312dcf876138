// The open dialogs: by id and in order of attachment, their modal layers, and the two
// standard buttons turned into the application's button events.
#include <climits>

#include "core/app/LumoAppBase.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

// Only builds the dialog. It is not yet in the map, the list or the widget manager; AttachDialogAs
// does that.
Dialog* LumoAppBase::NewDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                               const std::u16string& footer, int buttonMode) {
  return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

// An open dialog with the same id is dismissed before the new one is made. The returned dialog is
// deleted by the application when it is closed, not by the caller.
Dialog* LumoAppBase::OpenDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                                const std::u16string& footer, int buttonMode) {
  CloseDialogById(id);
  Dialog* dialog = NewDialog(id, modal, header, lines, footer, buttonMode);
  AttachDialogAs(id, dialog);
  return dialog;
}

Dialog* LumoAppBase::FindDialog(int id) {
  auto it = mDialogMap.find(id);
  return it == mDialogMap.end() ? nullptr : it->second;
}

void LumoAppBase::AttachDialog(Dialog* dialog) {
  if (dialog)
    AttachDialogAs(dialog->mDialogId, dialog);
}

// Enters the dialog in the map and the list together; DismissDialog takes it out of both. A
// different dialog under the same id is closed and replaced.
void LumoAppBase::AttachDialogAs(int id, Dialog* dialog) {
  // The same dialog again under its id would be dismissed and queued for deletion
  // while attached anew: refused, it stays as it is.
  if (!dialog || FindDialog(id) == dialog)
    return;
  CloseDialogById(id);
  // A width of 0 counts as not yet laid out. In an 800 x 600 application the dialog becomes 400
  // wide and is placed at 200, 120.
  if (dialog->mWidth == 0) {
    int w = mWidth / 2;
    dialog->Resize((mWidth - w) / 2, mHeight / 5, w, dialog->GetPreferredHeight(w));
  }
  mDialogMap[id] = dialog;
  mDialogList.push_back(dialog);
  mWidgetManager->AddWidget(dialog);
  if (dialog->IsModal()) {
    mWidgetManager->AddModalLayer(dialog);
    OnModalDialogOpened();
  }
}

// Goes by the dialog's own id, so it suits dialogs that were attached under that id.
void LumoAppBase::CloseDialog(Dialog* dialog) {
  if (dialog)
    CloseDialogById(dialog->mDialogId);
}

void LumoAppBase::CloseDialogById(int id) { DismissDialog(id, true, true); }

// Returns false for an id that is not open. Deleting also removes the widget, whatever
// removeWidget says; without deletion the dialog lives on and is the caller's to handle.
bool LumoAppBase::DismissDialog(int id, bool removeWidget, bool deleteIt) {
  auto it = mDialogMap.find(id);
  if (it == mDialogMap.end())
    return false;
  Dialog* dialog = it->second;
  if (dialog->mResult == INT_MAX) // no button clicked yet
    dialog->mResult = 0;
  for (auto l = mDialogList.begin(); l != mDialogList.end(); ++l)
    if (*l == dialog) {
      mDialogList.erase(l);
      break;
    }
  // The entry goes before the calls below, so a handler that closes the same id again finds
  // nothing and the dialog is not dismissed twice.
  mDialogMap.erase(it);
  if (removeWidget || deleteIt)
    mWidgetManager->RemoveWidget(dialog);
  if (dialog->IsModal()) {
    OnModalDialogClosed();
    mWidgetManager->RemoveModalLayer(dialog);
  }
  // Deletion is deferred because the close may come from the dialog's own code, which is still
  // running.
  if (deleteIt)
    DeferWidgetDelete(dialog);
  return true;
}

int LumoAppBase::CountDialogs() { return static_cast<int>(mDialogMap.size()); }

// Yes and No become button ids: dialog 5 sends 2005 or 3005, other buttons send nothing. Dialog
// ids that differ by 1000 would overlap, since Yes of 1005 is 3005 too.
void LumoAppBase::DialogButtonPressed(int dialogId, int buttonId) {
  if (buttonId == Dialog::ID_YES)
    ButtonPressed(dialogId + 2000);
  else if (buttonId == Dialog::ID_NO)
    ButtonPressed(dialogId + 3000);
}

void LumoAppBase::DialogButtonClicked(int dialogId, int buttonId) {
  if (buttonId == Dialog::ID_YES)
    ButtonClicked(dialogId + 2000);
  else if (buttonId == Dialog::ID_NO)
    ButtonClicked(dialogId + 3000);
}

} // namespace Lumo
