/*
 * Lists the machine's IPv4 interface addresses and turns the acceptable ones into adapter records.
 * Link facts come from small text files under the sysfs directory, where a missing type, MTU or
 * address file reads as zero or empty and so fails the filter. The scan gathers the facts, asks
 * the filter, and fills in a record only for an interface that passes. An interface holding two
 * IPv4 addresses gives two records.
 */
#include "gige/gige_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>

#include "base/log.h"

namespace vondra::gige {

namespace {

std::string ReadLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// Stops at the first character that is not a digit, so an empty line gives 0, and so does the "-1"
// a link without a known speed can report.
std::uint32_t ReadNumber(const std::filesystem::path& p) {
  const std::string s = ReadLine(p);
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

}  // namespace

bool AdapterUsable(const AdapterFacts& f, bool supportWifi) {
  if (!f.up || f.loopback || !f.hasIpv4 || !f.physical) return false;
  if (f.mtu < 1460 || f.macBytes != 6) return false;
  if (f.arpType != 1) return false;
  if (f.wireless && !supportWifi) return false;
  return true;
}

std::vector<GigeAdapter> ScanAdapters(bool supportWifi, const std::filesystem::path& sysfs) {
  std::vector<GigeAdapter> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    const std::filesystem::path dir = sysfs / a->ifa_name;
    AdapterFacts f;
    f.name = a->ifa_name;
    f.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    f.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    f.hasIpv4 = true;
    std::error_code ec;
    f.physical = std::filesystem::exists(dir / "device", ec);
    f.wireless = std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec);
    f.arpType = ReadNumber(dir / "type");
    f.mtu = ReadNumber(dir / "mtu");
    const std::string mac = ReadLine(dir / "address");
    GigeAdapter g;
    unsigned b[6] = {};
    if (std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) f.macBytes = 6;
    if (!AdapterUsable(f, supportWifi)) continue;
    for (int i = 0; i < 6; ++i) g.mac[i] = static_cast<std::uint8_t>(b[i]);
    g.local = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    if (a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET)
      g.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    g.ifindex = ::if_nametoindex(a->ifa_name);
    g.mtu = f.mtu;
    g.speed = ReadNumber(dir / "speed");
    g.name = f.name;
    g.description = f.name;
    // A successful call clears ec, so an error left by the exists tests above does not suppress
    // the name.
    const std::filesystem::path device = std::filesystem::read_symlink(dir / "device", ec);
    if (!ec) g.pci = device.filename().string();
    out.push_back(std::move(g));
  }
  ::freeifaddrs(list);
  VONDRA_LOG_DEBUG("%s: %u", "enum_adapter", static_cast<unsigned>(out.size()));
  return out;
}

}  // namespace vondra::gige
