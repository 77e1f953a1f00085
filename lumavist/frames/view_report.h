// Reports of an image window: "Current Report" and the template entries of the "Report"
// menu fill a template with the window's picture (measurements drawn in), its measurement
// rows, the date and the units, and open the result in the desktop's program. The picture
// with its measurements drawn in also serves the live window's captures.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "database/report_command.h"
#include "image/packed_dib.h"
#include "measure/column_layout.h"

class wxMenu;
class wxWindow;

namespace lumavist {
struct AppContext;
namespace view {
class ImageViewWindow;
}

namespace frames {

// `source` with the measurements of `view` burnt in at 1:1, after the export options (asked
// over `parent` when the settings say so and the view has objects). Null when cancelled or
// on failure.
image::PackedDib RenderViewMeasurements(wxWindow* parent, AppContext& context, view::ImageViewWindow& view,
                                        const image::PackedDib& source);

// The measurement-list slots a report shows, in order: the visible ones that hold a column
// (slot 0, the number, needs none).
std::vector<std::size_t> ReportColumnSlots(const measure::ColumnLayout& layout);

// The report of a view with the given picture; `now` is the report's date.
database::ReportContent ViewReportContent(AppContext& context, view::ImageViewWindow& view,
                                          const image::PackedDib& picture, const wxDateTime& now);

// The unit and angle texts of a report (all but the date).
void FillReportUnitTexts(const AppContext& context, database::ReportTexts& texts);
// The template file name "Current Report" uses.
wxString CurrentReportTemplate(const AppContext& context);

// The user's report folder, the program's default templates and where reports are written.
database::ReportPlaces ReportPlacesOf(const AppContext& context);

// The view's report with the current template (`templateIndex` empty) or the template at
// that position of the menu's listing. False when there was nothing to report, the user
// cancelled or it failed (the user has been told).
bool MakeViewReport(wxWindow* parent, AppContext& context, view::ImageViewWindow& view,
                    std::optional<std::size_t> templateIndex);

// One report of several views: their pictures and measurement tables in the given order,
// the export options asked once for all.
bool MakeViewsReport(wxWindow* parent, AppContext& context, const std::vector<view::ImageViewWindow*>& views,
                     std::optional<std::size_t> templateIndex);

// Rebuilds the "Report" submenu from the template names: one entry per template from
// `firstId` on (ampersands shown as such), or a single disabled "none" entry. Only the
// first `idCount` entries get command ids; later ones show but do nothing.
void FillReportMenu(wxMenu& menu, int firstId, int idCount, const std::vector<wxString>& names, bool enabled);

}  // namespace frames
}  // namespace lumavist
