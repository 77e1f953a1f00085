/*
 * Turns a measurement kind number into the text shown to the user, through a fixed table of
 * translation keys. A kind with one key is translated anew on each call. A kind with two keys is
 * joined once as "first (second)" and then served from a per-object slot indexed by the kind.
 * After a language change, an existing object therefore gives new single names but keeps the
 * combined ones it has already built.
 */
#include "measure/kind_names.h"

namespace lumavist::measure {
namespace {

struct KindName {
  std::int32_t kind;
  std::string_view key;
  std::string_view second;  // set: "first (second)"
};

// Several kinds share a first key and differ in the second, as 24 and 25 do under "ids_curve". The
// search takes the first row whose number matches, so each kind needs a single row.
constexpr KindName kKindNames[] = {
    {2, "ids_point", {}},          {3, "ids_angle3p", {}},        {4, "ids_angle4p", {}},
    {5, "ids_line", {}},           {6, "ids_rect2p", {}},         {7, "ids_ellipse2p", {}},
    {8, "ids_polygon", "ids_multicon"},                           {10, "ids_line2", {}},
    {11, "ids_vertical4p", {}},    {12, "ids_arc", {}},           {13, "ids_circle1", {}},
    {14, "ids_circle2", {}},       {15, "ids_circle3", {}},       {16, "ids_annulus2", {}},
    {17, "ids_annulus3", {}},      {18, "ids_vertical3p", {}},    {19, "ids_vline", {}},
    {20, "ids_hline", {}},         {21, "ids_twocircle3p", {}},   {22, "ids_twocircle2p", {}},
    {23, "ids_line4", {}},         {24, "ids_curve", "ids_randomcon"},
    {25, "ids_curve", "ids_multicon"},                            {27, "ids_line3p", {}},
    {28, "ids_vline3p", {}},       {29, "ids_hline3p", {}},       {30, "ids_linemulti", {}},
    {31, "ids_ellipse5p", {}},     {32, "ids_ellipse3p", {}},     {33, "ids_rect3p", {}},
    {34, "ids_polygon", "ids_randomcon"},                         {35, "ids_pdegree", {}},
    {36, "ids_chollowness", {}},   {37, "ids_phollowness", {}},   {38, "ids_fratio", {}},
    {40, "ids_line3", {}},         {42, "ids_ncr", "ids_multicon"},
    {43, "ids_ncr", "ids_randomcon"},
};

}  // namespace

KindNames::KindNames(std::function<std::u16string(std::string_view key)> translate) : translate_(std::move(translate)) {}

std::u16string KindNames::KindDisplayName(std::int32_t kind) {
  for (const KindName& k : kKindNames) {
    if (k.kind != kind) continue;
    // Without a translate function the key itself is shown, each char widened to one UTF-16 unit,
    // which works because the keys are plain ASCII.
    auto text = [this](std::string_view key) { return translate_ ? translate_(key) : std::u16string(key.begin(), key.end()); };
    if (k.second.empty()) return text(k.key);
    // The kind is used directly as the index into the 64 slots. The highest kind in the table is
    // 43; a two-key row numbered 64 or more would need larger arrays.
    const auto slot = static_cast<std::size_t>(kind);
    if (!built_[slot]) {
      combined_[slot] = text(k.key) + u" (" + text(k.second) + u")";
      built_[slot] = true;
    }
    return combined_[slot];
  }
  // Reached when no row matches, for example for kinds 9 or 26, negative numbers and numbers past
  // the table.
  return {};
}

}  // namespace lumavist::measure
