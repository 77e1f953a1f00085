// The per-camera settings reader, JSON form (the camera id's "json=" file), and the writer
// that stores what it read.
#include <boost/property_tree/json_parser.hpp>

#include <sstream>

#include "config/implcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::property_tree::ptree tree;
  vondra::Implcfg::CfgStr(std::string_view(reinterpret_cast<const char*>(data), size), vondra::Implcfg::kJson, tree);
  std::ostringstream out;
  boost::property_tree::write_json(out, tree);
  return 0;
}
