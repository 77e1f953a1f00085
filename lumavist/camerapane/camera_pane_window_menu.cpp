// The camera pane's own menu: its items on the pane menu and the right-click menu, and the
// commands they run (EEPROM, network address, configuration files, temperature log).
#include "camerapane/camera_pane_window.h"

#include <memory>

#include <wx/aui/framemanager.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include "camerapane/camera_pane_menu.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

namespace {

// Every camera command of this menu goes through here. The stored camera pointer is untyped and is
// an ICam only for the library kind, so other kinds, and a context with either handle missing,
// give null instead of a wrong cast.
vondra::ICam* LibraryCamera(const CameraPaneContext& c) {
  return c.kind == kKindLibrary && c.captureHandle && c.camera ? static_cast<vondra::ICam*>(c.camera) : nullptr;
}

// Appends the model's items to `menu`, opening and closing sub-menus.
void AppendItems(wxMenu& root, const std::vector<CameraMenuItem>& items) {
  // Holds the parent menu and title of each sub-menu still open, since a sub-menu is attached only
  // when its end item comes. Start and end items must be balanced: an end pops the entry its start
  // pushed, and a menu without its end would never be attached.
  std::vector<std::pair<wxMenu*, wxString>> stack;
  wxMenu* current = &root;
  for (const CameraMenuItem& item : items) {
    switch (item.kind) {
      case CameraMenuItem::Kind::Separator: current->AppendSeparator(); break;
      case CameraMenuItem::Kind::SubMenuStart:
        stack.emplace_back(current, item.text);
        // No menu owns this one until AppendSubMenu hands it to its parent at the end item.
        current = new wxMenu;
        break;
      case CameraMenuItem::Kind::SubMenuEnd: {
        wxMenu* sub = current;
        // A copy, not a reference: the entry is popped on the next line while parent and title are
        // still needed.
        auto [parent, title] = stack.back();
        stack.pop_back();
        parent->AppendSubMenu(sub, title);
        current = parent;
        break;
      }
      case CameraMenuItem::Kind::Command: {
        // Only a check item can carry a mark, so an item becomes one when it is checked; an
        // unchecked one is a plain item.
        wxMenuItem* m = item.checked ? current->AppendCheckItem(item.command, item.text)
                                     : current->Append(item.command, item.text);
        if (item.checked) m->Check(true);
        if (!item.enabled) m->Enable(false);
        break;
      }
    }
  }
}

std::optional<wxString> AskSaveFile(wxWindow* parent, const wxString& extension, const wxString& filter) {
  wxFileDialog dlg(parent, wxFileSelectorPromptStr, wxString(), wxString(), filter,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  wxString path = dlg.GetPath();
  // The default extension when the name has none.
  if (wxFileName(path).GetExt().empty()) path += extension;
  return path;
}

}  // namespace

// Without a library camera the inputs keep their defaults and BuildCameraMenuItems works from
// those alone.
std::vector<CameraMenuItem> CameraPaneWindow::MenuItems() const {
  CameraMenuInputs in;
  if (vondra::ICam* cam = LibraryCamera(context_)) {
    in.libraryCamera = true;
    in.modelFlags = context_.ModelFlags();
    in.eepromSpace = cam->get_DeviceCount() > 0;
    in.enumByName = env_.menu.enumByName ? env_.menu.enumByName() : ravek_enum_name() != 0;
    in.temperatureLog = !temperatureLog_.empty();
    int pattern = 0;
    // A failed read leaves the default test pattern in the inputs instead of an undefined value.
    if (cam->get_Option(VONDRA_OPTION_TESTPATTERN, &pattern) >= 0) in.testPattern = pattern;
  }
  return BuildCameraMenuItems(in);
}

// The items are built anew at each showing, so they match the camera and the temperature log of
// that moment.
void CameraPaneWindow::OnBeforeShowPaneMenu(wxMenu& menu) { AppendItems(menu, MenuItems()); }

bool CameraPaneWindow::OnPaneMenuCommand(int id) { return RunMenuCommand(id); }

void CameraPaneWindow::ShowContextMenu() {
  // The window-position menu of the docked pane that holds this one (it may be a page of a
  // tabbed pane), then the pane's own items.
  // A tabbed pane has a docking manager of its own: the frame's is the one that docks.
  wxWindow* top = wxGetTopLevelParent(this);
  // Null when the frame has no manager or one of another class; the search below is then skipped
  // and the menu holds only the pane's own items.
  auto* manager = top ? dynamic_cast<ui::CDockingManagerEx*>(wxAuiManager::GetManager(top)) : nullptr;
  wxAuiPaneInfo* pane = nullptr;
  // Climbs from this window towards the frame and stops at the first ancestor the manager knows.
  // For a window it does not manage, GetPane returns an entry whose IsOk is false.
  for (wxWindow* w = this; manager && w && w != top && !pane; w = w->GetParent()) {
    wxAuiPaneInfo& info = manager->GetPane(w);
    if (info.IsOk()) pane = &info;
  }
  std::unique_ptr<wxMenu> menu = pane ? ui::BuildPaneMenu(*pane) : std::make_unique<wxMenu>();
  if (pane) ui::TranslatePaneMenu(menu.get());
  OnBeforeShowPaneMenu(*menu);
  // The choice comes back as a return value, and a dismissed menu gives a negative id. The pane's
  // own commands get the id first; only what they decline goes to the docking manager.
  const int id = GetPopupMenuSelectionFromUser(*menu);
  OnAfterShowPaneMenu();
  if (id <= 0 || RunMenuCommand(id)) return;
  if (manager && pane) manager->RunPaneMenuItem(*pane, id);
}

// True means the id belongs to this pane, even when nothing was done because no camera is attached
// or the user cancelled. Callers must not pass such an id on.
bool CameraPaneWindow::RunMenuCommand(int id) {
  if (id == kCmdExpandAllGroups || id == kCmdCollapseAllGroups) {
    ExpandAll(id == kCmdExpandAllGroups);
    return true;
  }
  vondra::ICam* cam = LibraryCamera(context_);
  const CameraMenuServices& s = env_.menu;
  // Adds the all-files entry to the given types, so "Csv Files|*.csv" gains a second pair ending
  // in "*.*". A chooser supplied by the environment takes the place of the file dialog.
  const auto choose = [&](const wxString& extension, const wxString& types) {
    const wxString filter = wxString::Format("%s|%s|*.*", types, lorvan_string("ids_allfiles"));
    return s.chooseSaveFile ? s.chooseSaveFile(extension, filter) : AskSaveFile(this, extension, filter);
  };
  // Test pattern ids carry a value of their own, so they are recognised before the switch. The id
  // counts as handled even without a camera.
  if (const auto pattern = TestPatternValue(id)) {
    if (cam) cam->putAccessoryOption(VONDRA_OPTION_TESTPATTERN, *pattern);
    return true;
  }
  switch (id) {
    case kCmdExportTemperature: {
      if (temperatureLog_.empty()) return true;
      if (const auto path = choose(".csv", "Csv Files|*.csv")) WriteTemperatureCsv(path->utf8_string(), temperatureLog_);
      return true;
    }
    case kCmdExportCfgFile: {
      if (!cam) return true;
      // The path goes as UTF-8, so no character of it is lost on the way.
      const auto path = choose(".ini", "Ini Files|*.ini|JSON Files|*.json");
      if (!path) return true;
      // E_NOTIMPL is itself a negative result, so it has to be tested before the general failure
      // branch.
      const HRESULT hr = cam->export_Cfg(path->utf8_str());
      // A camera opened without a settings store has nothing to write: the user learns why
      // no file appeared and how to give the camera a store.
      if (hr == E_NOTIMPL)
        ui::ShowMessageBox(this, lorvan_string("ids_dfcexportfail") + "\n" + lorvan_string("ids_cfgnostore"),
                           wxOK | wxICON_EXCLAMATION);
      else if (hr < 0)
        ui::ShowSystemErrorWithText(this, static_cast<std::uint32_t>(hr), lorvan_string("ids_dfcexportfail"));
      return true;
    }
    case kCmdExportCfgEeprom:
    case kCmdExportCfgAddress: {
      if (!cam) return true;
      // Both commands share one export call and differ only in the target text: "*" for the EEPROM
      // command, the formatted address for the other. Cancelling the address dialog returns before
      // anything is exported.
      std::string target = "*";
      if (id == kCmdExportCfgAddress) {
        std::optional<std::uint32_t> address;
        if (s.askAddress) {
          address = s.askAddress();
        } else {
          CAddressDlg dlg(this);
          if (dlg.ShowModal() == wxID_OK) address = dlg.Address();
        }
        if (!address) return true;
        target = EepromAddressText(*address);
      }
      const HRESULT hr = cam->export_Cfg(target.c_str());
      if (hr < 0) ui::ShowSystemErrorWithText(this, static_cast<std::uint32_t>(hr), lorvan_string("ids_dfcexportfail"));
      return true;
    }
    case kCmdRenameCamera: {
      if (!cam) return true;
      std::optional<wxString> name;
      if (s.askName) {
        name = s.askName();
      } else {
        ui::CNameDlg dlg(wxString(), kCameraNameMaxLength + 1, false, this);
        dlg.validator = &IsCameraNameAllowed;
        if (dlg.ShowModal() == wxID_OK) name = dlg.name;
      }
      // The validator refuses these in the dialog; a name from elsewhere is checked too.
      if (!name || !IsCameraNameAllowed(*name)) return true;
      const std::array<char, 256> text = CameraNameBytes(*name);
      // The device list is told of the new name only after the camera accepted it; a failure shows
      // the error and leaves the list alone.
      const HRESULT hr = cam->set_Name("name", text.data(), 0);
      if (hr < 0) ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
      else if (s.deviceListChanged) s.deviceListChanged();
      return true;
    }
    case kCmdGigeAddress: {
      if (!cam) return true;
      // All three services are checked before the dialog opens, so nobody edits an address that
      // could not be read or written back.
      if (!s.gigeReadId || !s.gigeWriteId || !s.liveCameraId) {
        ui::ShowSystemError(this, static_cast<std::uint32_t>(E_NOTIMPL));
        return true;
      }
      const std::u16string cameraId = s.liveCameraId();
      GigeAddressRecord record;
      // The record is first filled from the camera, so the fields the user leaves alone are
      // written back with their present values.
      HRESULT hr = s.gigeReadId(cameraId, "ip", static_cast<int>(kGigeAddressRecordSize), record.bytes.data());
      if (hr < 0) {
        ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
        return true;
      }
      // Compared after editing: confirming without a change ends here and writes nothing to the
      // camera.
      const GigeAddressRecord before = record;
      bool ok = false;
      if (s.editGige) {
        ok = s.editGige(record);
      } else {
        CGigenetDlg dlg(this, record);
        ok = dlg.ShowModal() == wxID_OK;
      }
      if (!ok || record == before) return true;
      hr = s.gigeWriteId(cameraId, "ip", static_cast<int>(kGigeAddressRecordSize), record.bytes.data());
      if (hr < 0) ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
      else ui::ShowMessageBox(this, lorvan_string("ids_updategige"), wxOK | wxICON_INFORMATION);
      return true;
    }
    default: return false;
  }
}

}  // namespace lumavist::camerapane
