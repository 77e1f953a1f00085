// The export of a polygon's or polyline's segment lengths or vertex angles from its list row
// in the property grid: comma-joined texts to the clipboard or a CSV file, or one value per
// cell in a new spreadsheet that opens for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavist::measure {

class Mobj;

// The values as texts in the first "Decimal" format, lengths in the current unit and angles
// in the angle unit; a value the object does not have gives an empty text in its place.
std::vector<std::u16string> SegmentExportTexts(const Mobj& object, bool lengths);
// The non-empty texts joined by commas, no separator at the end.
std::u16string JoinSegmentTexts(const std::vector<std::u16string>& texts);

// The entries of the property grid's segment list: the first ten values (an empty text for
// one the object does not have), "..." when there are more, then the three export entries
// ("ids_expseglen0" clipboard, 1 CSV, 2 workbook). The first export entry sits at
// SegmentListFirstAction(count), count being the number of values.
std::vector<std::u16string> SegmentListEntries(const Mobj& object, bool lengths,
                                               const std::function<std::u16string(std::string_view)>& text);
inline constexpr std::size_t kSegmentListShown = 10;
inline constexpr std::size_t SegmentListFirstAction(std::size_t count) {
  return count > kSegmentListShown ? kSegmentListShown + 1 : count;
}

enum class SegmentExportMode : std::int32_t { Clipboard = 0, Csv = 1, Workbook = 2 };
SegmentExportMode SegmentExportModeOf(std::int32_t mode);

// What the export needs of the program: the clipboard, the save dialog of the CSV file
// (nothing on cancel), a new spreadsheet path (reserved as an empty file), the desktop
// program that shows it, and a box that tells why the workbook could not be written.
struct SegmentExportSeams {
  std::function<void(const std::u16string&)> copyText;
  std::function<std::optional<std::filesystem::path>()> askCsvPath;
  std::function<std::optional<std::filesystem::path>()> newWorkbookPath;
  std::function<bool(const std::filesystem::path&)> openDocument;
  std::function<void(const std::string&)> tell;
};

// Mode 2 a workbook, 1 a CSV file, any other the clipboard. Failures end the export quietly
// (no text, a cancelled dialog, a CSV file that cannot be written), except a workbook that
// cannot be written: its reserved name is removed and `tell` gets the writer's reason.
void ExportSegmentLengths(const Mobj& object, bool lengths, std::int32_t mode, const SegmentExportSeams& seams);

}  // namespace lumavist::measure
