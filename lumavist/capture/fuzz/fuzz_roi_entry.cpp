/*
 * Feeds arbitrary bytes to the preset parser and aborts when a refused blob changes the list, or
 * when an accepted one yields presets that do not fit or do not survive writing and reading back.
 * The model is fixed, so the same bytes always meet the same name and resolutions.
 */
#include "fuzz/fuzz_roi_entry.h"

#include <cstdlib>
#include <span>

#include "capture/roi_presets.h"

namespace lumavist::capture::fuzz {

const VondraModel& FuzzRoiModel() {
  static const VondraModel model = [] {
    VondraModel m{};
    m.name = u"Fuzz Cam";
    m.preview = 3;
    m.still = 1;
    m.res[0] = {4096, 3000};
    m.res[1] = {2048, 1500};
    m.res[2] = {1024, 750};
    return m;
  }();
  return model;
}

void FuzzRoiPresetBlob(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static constexpr std::int32_t kBins[4][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}};
  const std::uint32_t index = data[0] & 3;
  // Bits 0-1 give the index and bits 2-3 the binning: a first byte of 0x0E means index 2 with 1x2.
  const auto* bins = kBins[(data[0] >> 2) & 3];
  const std::span<const std::uint8_t> blob(data + 1, size - 1);
  // The marked entry makes a change by a refused parse visible, which an empty list could hide.
  RoiPresetList list{{1, 2, 3, 4, 0, "untouched"}};
  const RoiPresetList before = list;
  const int result = ParseRoiPresetBlob(blob, FuzzRoiModel(), index, bins[0], bins[1], list);
  if (result != kRoiOk) {
    if (list != before) std::abort();  // a refused blob leaves the list as it was
    return;
  }
  // Everything kept fits, and survives a round trip unchanged.
  const VondraResolution res = index < 3 ? FuzzRoiModel().res[index] : VondraResolution{0, 0};
  for (const RoiPreset& p : list)
    if (!RoiPresetFits(res.width, res.height, bins[0], bins[1], p)) std::abort();
  RoiPresetList again;
  if (ParseRoiPresetBlob(BuildRoiPresetBlob(list, FuzzRoiModel(), index), FuzzRoiModel(), index, bins[0], bins[1],
                         again) != kRoiOk ||
      again != list)
    std::abort();
}

}  // namespace lumavist::capture::fuzz
