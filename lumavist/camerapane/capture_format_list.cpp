/*
 * Fills the capture-format choice so that its rows, the `offered` vector and the returned format
 * agree by position.
 */
#include "camerapane/capture_format_list.h"

#include <algorithm>

#include <wx/choice.h>

#include "camerapane/preview_rules.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

std::int32_t FillCaptureFormatList(wxChoice& list, std::vector<std::int32_t>& offered, vondra::ICam* camera,
                                   std::int32_t current, bool captureRgb48) {
  std::uint32_t fourcc = 0, bits = 0;
  if (camera && camera->get_RawFormat(&fourcc, &bits) < 0) fourcc = bits = 0;
  offered = OfferedCaptureFormats(camera != nullptr, fourcc, bits);
  static const char* const kNames[] = {"RGB24", "RAW", "RGB48"};
  // The format value is also the index into kNames, so each offered value must lie between 0 and
  // 2.
  for (std::int32_t f : offered) list.Append(kNames[f]);
  std::int32_t chosen = ChooseCaptureFormat(current, offered, captureRgb48);
  const auto it = std::find(offered.begin(), offered.end(), chosen);
  // A format that is not offered is replaced by RGB24, with row 0 selected.
  if (it == offered.end()) chosen = kCaptureRgb24;
  if (!offered.empty()) list.SetSelection(it == offered.end() ? 0 : static_cast<int>(it - offered.begin()));
  return chosen;
}

}  // namespace lumavist::camerapane
