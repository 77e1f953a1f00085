// The per-camera settings reader, ini form (the "ini=" file and the EEPROM block's text).
#include <boost/property_tree/ini_parser.hpp>

#include <sstream>

#include "config/implcfg.h"
#include "config/settings_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vondra::SettingsTree tree;
  vondra::Implcfg::CfgStr(std::string_view(reinterpret_cast<const char*>(data), size), vondra::Implcfg::kIni, tree);
  std::ostringstream out;
  try {
    boost::property_tree::write_ini(out, tree);
  } catch (const boost::property_tree::ini_parser_error&) {
    // A tree read from ini is always writable; one that is not would be a reader fault.
    __builtin_trap();
  }
  return 0;
}
