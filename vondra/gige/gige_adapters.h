// The network adapters the GigE manager sends discovery on: every adapter that is up, has
// an IPv4 address, an MTU of 1,460 or more and a 6-byte hardware address, is Ethernet (or
// wireless when SupportWifi is on), and sits on a physical device (/sys/class/net/IF/device
// exists): virtual interfaces (bridges, veth, tun/tap, docker) are left out.
#pragma once

#include <filesystem>
#include <vector>

#include "gige/gige_manager.h"

namespace vondra::gige {

struct AdapterFacts {
  std::string name;
  bool up = false, loopback = false, hasIpv4 = false, physical = false, wireless = false;
  unsigned arpType = 0;  // 1 Ethernet
  std::uint32_t mtu = 0;
  std::size_t macBytes = 0;
};
// The filter alone, for tests.
bool AdapterUsable(const AdapterFacts& facts, bool supportWifi);

// The machine's adapters that pass the filter; `sysfs` is /sys/class/net.
std::vector<GigeAdapter> ScanAdapters(bool supportWifi, const std::filesystem::path& sysfs = "/sys/class/net");

}  // namespace vondra::gige
