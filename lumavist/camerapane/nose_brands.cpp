/*
 * Turns a fixed brand table into the choices an editor can offer, and replaces the application's
 * objective list when an edited copy differs. A brand key stored as the list's vendor leads back
 * through the table to a protocol key. ApplyNoseList relies on the comparison functions to decide
 * whether anything is replaced and saved, and its result tells the caller what to refresh. The
 * port listing probes device nodes and keeps no state.
 */
#include "camerapane/nose_brands.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace lumavist::camerapane {

// The brand keys and names after the generic row are this program's own.
const std::array<NoseBrand, 8> kNoseBrands = {{
    {"corvalune", "generic", nullptr, L"Generic", L"\u901a\u7528", L"\u901a\u7528"},
    {"corvalune", "tessaray", nullptr, L"Tessaray", L"Tessaray", L"Tessaray"},
    {"corvalune", "ombrelle", nullptr, L"Ombrelle", L"Ombrelle", L"Ombrelle"},
    {"corvalune", "halvik", L"Halvik Optics", L"Halvik", L"Halvik", L"Halvik"},
    {"corvalune", "quorn", L"Quorn Instruments", L"Quorn", L"Quorn", L"Quorn"},
    {"corvalune", "lindqvar", L"Lindqvar", L"Lindqvar", L"Lindqvar", L"Lindqvar"},
    {"corvalune", "perrault", L"Perrault Scientific", L"Perrault", L"Perrault", L"Perrault"},
    {"corvalune", "zebrine", L"Zebrine Labs", L"Zebrine", L"Zebrine", L"Zebrine"},
}};

std::optional<std::string> FindNoseProtocol(const std::string& brandKey) {
  for (const NoseBrand& b : kNoseBrands)
    if (brandKey == b.key) return std::string(b.protocol);
  return std::nullopt;
}

NoseBrandChoice NoseBrandDisplayName(const NoseBrand& brand, const wxString& languageCode) {
  const wchar_t* name = languageCode == "hans"   ? brand.simplified
                        : languageCode == "hant" ? brand.traditional
                                                 : brand.english;
  return {brand.key, wxString(name)};
}

std::vector<NoseBrandChoice> ListNoseBrands(const wxString& companyName, const wxString& languageCode) {
  for (const NoseBrand& b : kNoseBrands)
    if (b.company && companyName == wxString(b.company)) return {NoseBrandDisplayName(b, languageCode)};
  std::vector<NoseBrandChoice> rows;
  // Row 1 passes whatever its company field holds; later rows pass when they have none. With this
  // table that yields Tessaray and Ombrelle, which the sort turns into Ombrelle, Tessaray before
  // the generic row goes in front.
  for (std::size_t i = 1; i < kNoseBrands.size(); ++i)
    if (i == 1 || !kNoseBrands[i].company) rows.push_back(NoseBrandDisplayName(kNoseBrands[i], languageCode));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const NoseBrandChoice& a, const NoseBrandChoice& b) { return a.name.CmpNoCase(b.name) < 0; });
  rows.insert(rows.begin(), NoseBrandDisplayName(kNoseBrands[0], languageCode));
  return rows;
}

wxString FormatObjectiveScale(const settings::NoseList& list, std::size_t index, int decimals) {
  // The negated comparison makes a NaN resolution count as uncalibrated, just like zero or a
  // negative one.
  if (index >= list.objectives.size() || !(list.objectives[index].resolution > 0)) return {};
  return wxString::Format("%.*f", std::clamp(decimals, 0, 6), list.objectives[index].resolution);
}

bool SameObjectives(const settings::NoseList& a, const settings::NoseList& b) {
  if (a.objectives.size() != b.objectives.size()) return false;
  for (std::size_t i = 0; i < a.objectives.size(); ++i) {
    const settings::ObjectiveEntry &x = a.objectives[i], &y = b.objectives[i];
    if (x.name != y.name || x.unit != y.unit || !(x.resolution == y.resolution)) return false;
  }
  return true;
}

bool SameNoseList(const settings::NoseList& a, const settings::NoseList& b) {
  // The current objective and the file are left out, so lists that differ in those alone count as
  // equal and ApplyNoseList writes nothing.
  return a.port == b.port && a.vendor.utf8_string() == b.vendor.utf8_string() && a.electric == b.electric &&
         SameObjectives(a, b);
}

NoseListApplied ApplyNoseList(settings::NoseList& application, settings::NoseList edited) {
  NoseListApplied r;
  if (SameNoseList(application, edited)) return r;
  // Both states must be taken before the swap, after which edited holds the former list.
  const bool wasUsable = NoseListUsable(application), usable = NoseListUsable(edited);
  const bool objectivesDiffer = !SameObjectives(application, edited);
  edited.current = application.current;  // readers check its range each time
  edited.file = application.file;
  std::swap(application, edited);
  r.changed = true;
  r.usabilityChanged = wasUsable != usable;
  // Moving a usable list from ttyS0 to ttyS1 sets changed but not announce, since the objectives
  // stay the same.
  r.announce = r.usabilityChanged || objectivesDiffer;
  settings::SaveNoseList(application, application.file);
  return r;
}

std::vector<wxString> ListSerialPorts(const std::filesystem::path& devices) {
  std::vector<wxString> ports;
  for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    for (int n = 0; n <= 48; ++n) {
      const std::string name = prefix + std::to_string(n);
      // The error_code overload reports failure without throwing; a node that cannot be examined
      // is left out.
      std::error_code ec;
      if (std::filesystem::exists(devices / name, ec)) ports.emplace_back(name);
    }
  }
  return ports;
}

}  // namespace lumavist::camerapane
