/*
 * Builds reports from the pictures and measurements of open image windows. MakeViewsReport settles
 * the template, the output folder and the export choices first, then renders each picture with its
 * overlays and has ViewReportContent turn the window's lists into text tables, a PNG and the date
 * and unit texts. The contents are merged into one and handed to database::CreateReport, which
 * talks to the user through FrameReportUi. MakeViewReport is the same path for a single window,
 * and a template chosen by index refers to the order of ListReportTemplates.
 */
#include "frames/view_report.h"

#include <algorithm>
#include <cstdlib>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "database/database.h"
#include "image/private_temp.h"
#include "measure/measurement.h"
#include "measure/panes/list_exports.h"
#include "office/new_workbook.h"
#include "platform/utf16.h"
#include "settings/user_folders.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/export_options_dialog.h"
#include "view/image_view_window.h"
#include "view/render_overlays.h"

namespace lumavist::frames {
namespace {

std::string Utf8(const wxString& text) { return text.utf8_string(); }
std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// The picture as PNG bytes; empty when it cannot be converted.
database::ReportPicture PngPicture(const image::PackedDib& picture) {
  database::ReportPicture out;
  const wxImage image = view::PictureToWxImage(picture);
  if (!image.IsOk()) return out;
  // wxWidgets starts with the BMP handler only, and saving as PNG fails without its handler. The
  // test avoids adding a second one; wxImage owns the handler afterwards.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryOutputStream stream;
  if (!image.SaveFile(stream, wxBITMAP_TYPE_PNG)) return out;
  out.png.resize(stream.GetLength());
  stream.CopyTo(out.png.data(), out.png.size());
  // The size is filled in only once the bytes are there, so a failed conversion returns a wholly
  // empty picture.
  out.width = image.GetWidth();
  out.height = image.GetHeight();
  return out;
}

database::ReportUnit UnitOf(const measure::LengthUnitTable& table, std::int32_t slot) {
  // A slot outside the table falls back to slot 0, the pixel unit: with five units, slot 7 or -1
  // gives slot 0. The table must therefore hold at least one unit.
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.units.size()) slot = 0;
  const measure::LengthUnit& unit = table.units[static_cast<std::size_t>(slot)];
  return {Utf8(unit.name), Utf8(unit.abbreviation.empty() ? measure::UnitSymbol(unit) : unit.abbreviation)};
}

// Gives the report writer its message boxes and its way to open the result. The parent window is
// only pointed to, so it has to outlive this object.
class FrameReportUi final : public database::ReportUi {
 public:
  FrameReportUi(wxWindow* parent, wxString caption) : parent_(parent), caption_(std::move(caption)) {}
  void ShowReportMessage(const char* key, const wxString& detail) override {
    wxString text = ui::UiText(key);
    if (!detail.empty()) text += "\n" + detail;
    ui::ShowMessageBox(parent_, text, wxOK | wxICON_EXCLAMATION, caption_);
  }
  bool OpenReport(const std::filesystem::path& path) override { return office::OpenWithDesktopProgram(path.string()); }

 private:
  wxWindow* parent_;
  wxString caption_;
};

}  // namespace

// An empty result means an empty source, a cancelled dialog or a failed rendering. The dialog
// appears only when the profile wants it and there are objects to draw.
image::PackedDib RenderViewMeasurements(wxWindow* parent, AppContext& context, view::ImageViewWindow& view,
                                        const image::PackedDib& source) {
  if (!source) return {};
  settings::Profile* profile = context.profile.get();
  const std::int32_t height = std::abs(source.Header().biHeight);
  view::ExportChoices choices = view::ReadExportChoices(profile);
  if (view::ExportAsksFirst(profile) && view.Measurements().CountObjects() > 0) {
    const std::optional<view::ExportChoices> asked = view::AskExportChoices(parent, profile, height);
    if (!asked) return {};
    choices = *asked;
  }
  return view::RenderWithOverlays(source, &view.Measurements(), view::ExportOptionsOf(choices, height),
                                  measure::LabelFont(context.measure));
}

// The same slots pick the titles and the cells in ViewReportContent, which keeps each cell under
// its title.
std::vector<std::size_t> ReportColumnSlots(const measure::ColumnLayout& layout) {
  std::vector<std::size_t> slots;
  for (std::size_t slot = 0; slot < measure::kColumnSlots; ++slot) {
    if (!layout.visible[slot]) continue;
    const measure::ColumnId& id = layout.id[slot];
    // Slot 0 counts even without a column id; another visible slot needs a built-in or a user
    // column. With slots 0, 2 and 5 visible and 2 unassigned, the result is 0 and 5.
    if (slot == 0 || id.builtin != 0 || id.IsUser()) slots.push_back(slot);
  }
  return slots;
}

// The time comes from the caller, so that all windows of one report are given the same moment.
database::ReportContent ViewReportContent(AppContext& context, view::ImageViewWindow& view,
                                          const image::PackedDib& picture, const wxDateTime& now) {
  database::ReportContent content;
  const measure::ColumnLayout& layout = context.measure.styles.columns;
  const std::vector<std::size_t> slots = ReportColumnSlots(layout);
  measure::ListExportTexts texts;
  texts.translate = [](std::string_view key) { return platform::Utf8ToUtf16(ui::UiText(key).utf8_string()); };
  for (std::size_t slot : slots) content.headers.push_back(Utf8(measure::ColumnTitle(layout, slot, texts)));

  std::vector<measure::ListTable> tables;
  view.CollectMeasurementRows(tables);
  for (const measure::ListTable& list : tables) {
    database::ReportTable& table = content.tables.emplace_back();
    table.calibrated = list.calibrated;
    for (const measure::ListRowTexts& row : list.rows) {
      auto& cells = table.rows.emplace_back();
      for (std::size_t slot : slots) cells.push_back(Utf8(row.cells[slot]));
    }
  }
  // A picture that cannot be converted is left out while the tables stay; MakeViewsReport makes no
  // report if no picture is left at all.
  if (database::ReportPicture png = PngPicture(picture); !png.png.empty()) content.pictures.push_back(std::move(png));

  database::FillReportDate(content.texts, now);
  FillReportUnitTexts(context, content.texts);
  return content;
}

void FillReportUnitTexts(const AppContext& context, database::ReportTexts& t) {
  t.pixelUnit = UnitOf(context.measure.units, 0);
  // An out-of-range current unit becomes the pixel unit through UnitOf.
  t.currentUnit = UnitOf(context.measure.units, context.measure.units.current);
  t.square = Utf8(ui::UiText("ids_square"));
  t.angleUnit = context.measure.angleUnit;
  static constexpr const char* kAngleNames[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
  static constexpr const char* kAngleSymbols[3] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};
  for (std::size_t i = 0; i < 3; ++i) {
    t.angleNames[i] = Utf8(ui::UiText(kAngleNames[i]));
    t.angleSymbols[i] = Utf8(ui::UiText(kAngleSymbols[i]));
  }
}

wxString CurrentReportTemplate(const AppContext& context) {
  // Without a profile the stored name is empty, and CurrentReportTemplateName settles the name
  // from that and the application's name.
  const wxString stored = context.profile ? context.profile->GetString("Settings", "Report") : wxString();
  return database::CurrentReportTemplateName(stored, context.names.application);
}

database::ReportPlaces ReportPlacesOf(const AppContext& context) {
  database::ReportPlaces places;
  places.templateFolder = settings::UserDataFolderPath(context.names.company, context.names.application);
  places.defaultsFolder = context.reportDefaults;
  // Reports are handed to the desktop's program like the other exports: private, and
  // pruned by a later start once old.
  if (const auto folder = image::ExportsFolder()) places.outputFolder = *folder;
  return places;
}

bool MakeViewReport(wxWindow* parent, AppContext& context, view::ImageViewWindow& view,
                    std::optional<std::size_t> templateIndex) {
  return MakeViewsReport(parent, context, {&view}, templateIndex);
}

// False covers no window with an image, an unknown template, no output folder, a cancelled dialog,
// no usable picture and a failed CreateReport.
bool MakeViewsReport(wxWindow* parent, AppContext& context, const std::vector<view::ImageViewWindow*>& views,
                     std::optional<std::size_t> templateIndex) {
  std::vector<view::ImageViewWindow*> shown;
  for (view::ImageViewWindow* v : views)
    if (v && v->HasImage()) shown.push_back(v);
  // The call to shown.front() further down relies on this test.
  if (shown.empty()) return false;
  const database::ReportPlaces places = ReportPlacesOf(context);
  wxString name;
  if (templateIndex) {
    // The folder is listed afresh, so an index from an earlier list may now lie past the end and
    // is refused.
    const std::vector<wxString> names = database::ListReportTemplates(places.templateFolder);
    if (*templateIndex >= names.size()) return false;
    name = names[*templateIndex];
  } else {
    name = CurrentReportTemplate(context);
  }
  FrameReportUi ui(parent, context.names.application);
  // Tested before the export dialog, so the user is not asked for choices that could lead to
  // nothing.
  if (places.outputFolder.empty()) {
    ui.ShowReportMessage("ids_reportwrite", ui::UiText("ids_errgeneric"));
    return false;
  }
  // The export options are asked once, when any picture has objects; cancelling makes no
  // report. The answer applies to every picture; the dialog shows the sizes of the first.
  settings::Profile* profile = context.profile.get();
  view::ExportChoices choices = view::ReadExportChoices(profile);
  const bool anyObjects = std::any_of(shown.begin(), shown.end(),
                                      [](view::ImageViewWindow* v) { return v->Measurements().CountObjects() > 0; });
  if (view::ExportAsksFirst(profile) && anyObjects) {
    const std::optional<view::ExportChoices> asked =
        view::AskExportChoices(parent, profile, std::abs(shown.front()->Image().Header().biHeight));
    if (!asked) return false;
    choices = *asked;
  }
  // Created after the dialog so that the busy cursor covers the work only; it goes when the
  // function returns.
  wxBusyCursor wait;
  const wxDateTime now = wxDateTime::Now();
  database::ReportContent content;
  bool first = true;
  for (view::ImageViewWindow* v : shown) {
    const image::PackedDib& source = v->Image();
    // Rendered directly and not through RenderViewMeasurements, which would ask again for each
    // window. The options are worked out from each picture's own height.
    const image::PackedDib picture = view::RenderWithOverlays(
        source, &v->Measurements(), view::ExportOptionsOf(choices, std::abs(source.Header().biHeight)),
        measure::LabelFont(context.measure));
    if (!picture) continue;
    database::ReportContent one = ViewReportContent(context, *v, picture, now);
    if (first) {
      // The first rendered window supplies the headers and the date and unit texts for the whole
      // report; later ones add only tables and pictures. Windows with two tables and one table
      // give three tables under one set of headers, which fits because the column layout is
      // shared.
      content = std::move(one);
      first = false;
    } else {
      for (database::ReportTable& t : one.tables) content.tables.push_back(std::move(t));
      for (database::ReportPicture& p : one.pictures) content.pictures.push_back(std::move(p));
    }
  }
  if (content.pictures.empty()) return false;
  return database::CreateReport(places, name, content, ui).has_value();
}

// The menu is emptied first, so it can be filled again whenever the names change. An entry's
// command id minus firstId is its index in the names.
void FillReportMenu(wxMenu& menu, int firstId, int idCount, const std::vector<wxString>& names, bool enabled) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(menu.GetMenuItemCount() - 1));
  if (names.empty()) {
    // The placeholder borrows firstId but is disabled, so it cannot be taken for template 0.
    menu.Append(firstId, ui::UiText("ids_none"));
    menu.Enable(firstId, false);
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With an idCount of 20, entry 19 gets firstId + 19, while entry 20 has no command and is
    // shown disabled.
    const bool hasCommand = static_cast<int>(i) < idCount;
    // An entry past the command range gets an id of its own that nothing handles.
    const int id = hasCommand ? firstId + static_cast<int>(i) : wxWindow::NewControlId();
    menu.Append(id, database::ReportMenuText(names[i]));
    menu.Enable(id, enabled && hasCommand);
  }
}

}  // namespace lumavist::frames
