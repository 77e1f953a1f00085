// Tool bars with translated tips: the tip rules, the tool-bar resource a bar is loaded
// from, and the base class of every tool bar of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/bmpbndl.h>
#include <wx/combobox.h>

#include "settings/global_objects.h"
#include "ui/style_apply.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::ui {

// One row of a tip table: command id (0 ends the table) and translation key.
struct ToolTipKey {
  std::uint32_t id;
  const char* key;
};

// Adds the translated text of each row to `map` until the id 0; a row whose key has no
// text adds nothing, an id already in the map keeps its first text.
void RegisterToolTips(const ToolTipKey* table, settings::ToolTipKeyMap& map);

// A tip made from a button's text: every "&" removed, cut before the first tab, every
// "..." removed ("Save &As...\tCtrl+S" gives "Save As").
wxString TipFromButtonText(const wxString& text);

// The tip of a button: the map's text for its id, else (outside menu mode) the tip made
// from its non-empty text, else none (the toolkit's default applies).
std::optional<wxString> ToolBarButtonTip(std::uint32_t id, const wxString& buttonText, bool menuMode,
                                         const settings::ToolTipKeyMap& map);

// A tool-bar layout: its buttons in order. A button with id 0 is a separator.
struct ToolBarButton {
  std::uint32_t id = 0;
  wxString text;  // the button text, as in a menu: "Save &As...\tCtrl+S"
  wxBitmapBundle image;
  wxItemKind kind = wxITEM_NORMAL;
};
struct ToolBarResource {
  std::vector<ToolBarButton> buttons;
};

// A 16 x 16 button picture of a short mark ("X+", "1:1") in `window`'s text colour on a
// transparent ground: for bars whose buttons carry their meaning in their tips.
wxBitmap MarkToolPicture(const wxString& mark, const wxWindow* window);

// Base of every tool bar of the program.
class CMFCToolBarEx : public wxAuiToolBar, public StyledWindow {
 public:
  CMFCToolBarEx(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxAUI_TB_DEFAULT_STYLE);

  // Registers the tips of `tips` (may be null), then loads the buttons; a locked bar is
  // marked first. False when the resource holds no button.
  bool LoadToolBarWithTips(const ToolBarResource& resource, bool locked, const ToolTipKey* tips);
  bool IsLocked() const { return locked_; }
  // Whether the bar is offered in the customisation dialog.
  bool AllowShowOnList() const { return !locked_; }

  // The bar's buttons in the profile (section `section`, value "Buttons": their ids in
  // order). A locked bar never reads or writes the profile: loading fails and saving
  // succeeds without touching it.
  bool LoadState(const settings::Profile& profile, const wxString& section);
  bool SaveState(const settings::Profile& profile, const wxString& section) const;

  // Where a locked bar sends its commands and command-state queries (default: its parent).
  void SetOwner(wxWindow* owner) { owner_ = owner; }
  wxWindow* CommandTarget() const;

  // Adds a combo box whose tip follows the bar's tip rule for `id`; its edit part takes the
  // style colours.
  wxComboBox* AddComboBox(std::uint32_t id, const wxString& text, int width, long style = wxCB_DROPDOWN);
  // Puts such a combo box in place of the button `id`; null (nothing changed) when the bar
  // has no such button, as after the user removed it.
  wxComboBox* ReplaceWithComboBox(std::uint32_t id, const wxString& text, int width, long style = wxCB_DROPDOWN);
  // The bar's buttons in order (0 for a separator), controls by their ids.
  std::vector<std::uint32_t> ButtonOrder() const;
  // The resource the bar was loaded from.
  const ToolBarResource& Resource() const { return resource_; }
  // Shows the resource's buttons in `order` (0 for a separator; unknown ids are left out).
  void ShowButtons(const std::vector<std::uint32_t>& order);

  // The tip rule for one of this bar's buttons.
  std::optional<wxString> ButtonTip(std::uint32_t id) const;
  // Menu mode (menu and colour bars): no tips from button texts.
  void SetMenuMode(bool menuMode) { menuMode_ = menuMode; }
  // The tip map the bar reads (default: the bar's own; the main frame hands the
  // program's shared map).
  void SetTipMap(settings::ToolTipKeyMap* map) { tips_ = map; }

  // A button with a drop-down menu: its arrow (and `DropDownMenu`) opens the menu that
  // `make` builds at that moment, translated, under the button. Kept across `ShowButtons`.
  // A check button keeps showing its check state (the toolkit's drop-down buttons are
  // plain ones).
  using MenuMaker = std::function<std::unique_ptr<wxMenu>()>;
  void SetDropDownMenu(std::uint32_t id, MenuMaker make);
  bool HasDropDownMenu(std::uint32_t id) const { return dropDowns_.contains(id); }
  // Opens the menu of button `id`; false when it has none or the button is not on the bar.
  bool DropDownMenu(std::uint32_t id);
  // Builds (without showing) the translated menu of button `id`; null when it has none.
  std::unique_ptr<wxMenu> MakeDropDownMenu(std::uint32_t id) const;

  // Whether a button shows itself pressed (a checked check button), as the art draws it.
  bool ShowsPressed(std::uint32_t id);

  // Draws a button's image again for the current style (a light ink on a dark style);
  // without one the images stay as loaded.
  using ImageMaker = std::function<wxBitmapBundle(std::uint32_t id, const wxString& text)>;
  void SetImageMaker(ImageMaker make) { imageMaker_ = std::move(make); }

  void ApplyUiStyle(bool reenable) override;

 private:
  void AddButtons(const std::vector<const ToolBarButton*>& buttons);
  // Gives button `id` its drop-down arrow; a check button becomes a plain one whose check
  // state UpdateDropDownChecks keeps.
  void GiveDropDown(std::uint32_t id);
  void UpdateDropDownChecks();
  bool IsCheckButton(std::uint32_t id) const;
  void ForwardToOwner(wxEvent& event);
  ToolBarResource resource_;
  settings::ToolTipKeyMap ownTips_;  // until the program hands its shared map
  settings::ToolTipKeyMap* tips_;
  wxWindow* owner_ = nullptr;
  bool locked_ = false;
  bool menuMode_ = false;
  std::vector<wxComboBox*> combos_;
  std::map<std::uint32_t, wxString> controlTexts_;
  std::map<std::uint32_t, MenuMaker> dropDowns_;
  ImageMaker imageMaker_;
};

}  // namespace lumavist::ui
