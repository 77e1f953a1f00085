// The per-camera settings reader, JSON form (the camera id's "json=" file), and the writer
// that stores what it read.
#include <boost/property_tree/json_parser.hpp>

#include <sstream>

#include "config/implcfg.h"
#include "config/settings_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vondra::SettingsTree tree;
  vondra::Implcfg::CfgStr(std::string_view(reinterpret_cast<const char*>(data), size), vondra::Implcfg::kJson, tree);
  std::ostringstream out;
  try {
    boost::property_tree::write_json(out, tree);
  } catch (const boost::property_tree::json_parser_error&) {
    // A bare value at the top ("1") reads but cannot be written: the store's dump refuses it.
  }
  return 0;
}
