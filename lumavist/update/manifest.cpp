/*
 * Turns the manifest's XML into plain records and offers the checks to apply to them.
 * ParseManifest copies attributes without judging them, so a status of Ok says only that the text
 * parsed and has a version element. Versions, digests and file names are tested by the other
 * functions, separately.
 */
#include "update/manifest.h"

#include <pugixml.hpp>

#include "update/version.h"

namespace lumavist::update {
namespace {

// NAME_MAX of the common Linux file systems.
constexpr std::size_t kMaxFileName = 255;

ManifestSetup ReadSetup(const pugi::xml_node& node) {
  ManifestSetup s;
  s.ver = node.attribute("ver").value();
  s.md5 = node.attribute("md5").value();
  const pugi::xml_attribute setup = node.attribute("setup");
  // Tells a missing attribute from an empty one: setup="" still counts as present.
  s.has_setup = !setup.empty();
  s.setup = setup.value();
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Manifest ParseManifest(std::string_view text) {
  Manifest m;
  text = text.substr(0, text.find('\0'));
  pugi::xml_document doc;
  // parse_default has no DTD processing; pugixml never resolves external entities.
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto)) return m;
  const pugi::xml_node root = doc.child("version");
  if (!root) {
    m.status = Manifest::Status::NoVersionElement;
    return m;
  }
  m.status = Manifest::Status::Ok;
  m.root = ReadSetup(root);
  for (const pugi::xml_node& child : root.children()) {
    // The element's name does not matter; text between elements is skipped.
    if (child.type() == pugi::node_element) m.children.push_back(ReadSetup(child));
  }
  return m;
}

bool RootIsValid(const ManifestSetup& root) {
  // Only the digest's length is tested here; ParseMd5Hex finds characters that are not
  // hexadecimal.
  return !root.ver.empty() && root.ver.size() <= kMaxVersionLength && root.md5.size() == 32 && !root.setup.empty();
}

std::optional<ManifestSetup> SelectUpdateSetup(const Manifest& manifest, std::string_view current_version) {
  std::optional<ManifestSetup> chosen;
  for (const ManifestSetup& child : manifest.children) {
    if (!child.ver.empty() && VersionPatternMatch(child.ver, current_version) && child.md5.size() == 32 &&
        child.has_setup)
      chosen = child;  // a later match replaces an earlier one
  }
  return chosen;
}

std::optional<std::string> BaseAddress(std::string_view manifest_address) {
  const std::size_t slash = manifest_address.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(manifest_address.substr(0, slash + 1));
}

std::optional<std::string> SetupFileName(std::string_view name) {
  // Both slash kinds separate, so "a/b\c.run" gives "c.run", while "a/" leaves an empty name and
  // is refused.
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName) return std::nullopt;
  for (char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without the cast.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  return std::string(name);
}

std::optional<Md5Bytes> ParseMd5Hex(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  Md5Bytes out{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 and 15, stored as 0x4F.
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace lumavist::update
