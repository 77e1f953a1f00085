/*
 * Turns a nosepiece's objective list into a tagged JSON file and back, and pairs it with the
 * current index kept in the profile. Loading fetches the bytes, checks the tag, parses the JSON
 * behind it, then fills in names and bounds the index; saving builds the complete byte image first
 * and swaps it in as a whole. Parsing is all or nothing: one malformed objective rejects the
 * entire list.
 */
#include "settings/camera_accessories.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace lumavist::settings {
namespace {

using nlohmann::json;

// Writes the double's bytes in memory order, high nibble first, so reading them back restores the
// exact bits, which decimal text might not. On a little-endian machine 1.0 becomes
// "000000000000f03f".
std::string HexOf(double v) {
  std::uint8_t b[8];
  std::memcpy(b, &v, 8);
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// xy from its text: 16 hexadecimal digits are the double's bytes; another length is 0; a
// non-hexadecimal digit spoils the whole file.
std::optional<double> DoubleOf(const std::string& s) {
  if (s.size() != 16) return 0.0;
  std::uint8_t b[8];
  for (std::size_t i = 0; i < 8; ++i) {
    const int hi = Nibble(s[2 * i]), lo = Nibble(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high nibble: "3f" gives 3 << 4 | 15 = 63.
    b[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  double v;
  std::memcpy(&v, b, 8);
  return v;
}

}  // namespace

std::optional<NoseList> ParseNoseListFile(const std::vector<std::uint8_t>& bytes) {
  // The size test comes first so that the comparison cannot run past a short buffer; a file
  // holding the tag alone is refused too.
  if (bytes.size() <= kNoseListTag.size() || !std::equal(kNoseListTag.begin(), kNoseListTag.end(), bytes.begin()))
    return std::nullopt;
  // The last argument turns exceptions off, so malformed JSON comes back as a discarded value and
  // is tested below.
  const json doc = json::parse(bytes.begin() + kNoseListTag.size(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const auto com = doc.find("com"), vendor = doc.find("vendor"), vec = doc.find("vec");
  if (com == doc.end() || !com->is_string() || vendor == doc.end() || !vendor->is_string() || vec == doc.end() ||
      !vec->is_array())
    return std::nullopt;
  NoseList list;
  list.port = wxString::FromUTF8(com->get<std::string>());
  list.vendor = wxString::FromUTF8(vendor->get<std::string>());
  for (const json& o : *vec) {
    if (!o.is_object()) return std::nullopt;
    const auto xy = o.find("xy"), name = o.find("name"), unit = o.find("unit");
    if (xy == o.end() || !xy->is_string() || name == o.end() || !name->is_string() || unit == o.end() ||
        !unit->is_string())
      return std::nullopt;
    const std::optional<double> resolution = DoubleOf(xy->get<std::string>());
    if (!resolution) return std::nullopt;
    ObjectiveEntry e;
    e.resolution = *resolution;
    e.name = wxString::FromUTF8(name->get<std::string>());
    e.unit = wxString::FromUTF8(unit->get<std::string>());
    list.objectives.push_back(std::move(e));
  }
  // Missing or of another type: motor driven; a number counts by its integer part.
  if (const auto electric = doc.find("electric"); electric != doc.end()) {
    if (electric->is_boolean())
      list.electric = electric->get<bool>();
    else if (electric->is_number())
      list.electric = static_cast<std::int32_t>(electric->get<double>()) != 0;
  }
  return list;
}

std::vector<std::uint8_t> NoseListFileBytes(const NoseList& list) {
  json vec = json::array();
  for (const ObjectiveEntry& e : list.objectives)
    vec.push_back(json{{"xy", HexOf(e.resolution)}, {"name", e.name.utf8_string()}, {"unit", e.unit.utf8_string()}});
  const json doc = {{"com", list.port.utf8_string()},
                    {"vendor", list.vendor.utf8_string()},
                    {"electric", list.electric},
                    {"vec", vec}};
  const std::string text = doc.dump(4, ' ', false);
  std::string all(kNoseListTag.begin(), kNoseListTag.end());
  all += text;
  return std::vector<std::uint8_t>(all.begin(), all.end());
}

void LoadNoseList(const Profile& profile, const std::filesystem::path& file, NoseList& list) {
  // The caller's old list is dropped before reading, so a failed read leaves an empty list that
  // still knows its file.
  list = NoseList{};
  list.file = file;
  if (!file.empty()) {
    // A list of a few objectives; a file far larger is not one.
    constexpr std::size_t kMaxNoseFileBytes = 4 << 20;
    std::vector<std::uint8_t> bytes;
    // Cleared bytes fail the tag test in ParseNoseListFile, so a read error and a malformed file
    // end the same way.
    if (platform::ReadRegularFile(file, kMaxNoseFileBytes, bytes) != 0) bytes.clear();
    if (std::optional<NoseList> read = ParseNoseListFile(bytes)) {
      list = std::move(*read);
      // The parsed list carries no path, and the move has just overwritten the one set above.
      list.file = file;
    }
  }
  if (list.InUse() && !list.objectives.empty())
    for (std::size_t i = 0; i < list.objectives.size(); ++i)
      if (list.objectives[i].name.empty()) list.objectives[i].name = wxString::Format("#%d", static_cast<int>(i + 1));
  // With three objectives a stored 2 stays, 3 becomes 0 and -5 becomes -1. An empty list also
  // turns 4 into 0, so check that there are objectives before using the index.
  std::int32_t current = profile.GetInt("Settings", "CurNose", -1);
  if (current < 0) current = -1;
  else if (current >= static_cast<std::int32_t>(list.objectives.size())) current = 0;
  list.current = current;
}

bool SaveNoseList(const NoseList& list, const std::filesystem::path& file) {
  if (file.empty()) return false;
  // An older list stays whole when the new one cannot be written.
  return platform::ReplaceFileAtomically(file.string(), NoseListFileBytes(list)) == 0;
}

}  // namespace lumavist::settings
