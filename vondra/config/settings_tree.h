// The tree of text values a settings store keeps: config's own type, so only the store's
// implementation, its tests and its fuzz targets see the tree library behind it.
#pragma once

#include <boost/property_tree/ptree.hpp>

namespace vondra {

class SettingsTree : public boost::property_tree::ptree {
 public:
  using boost::property_tree::ptree::ptree;
};

}  // namespace vondra
