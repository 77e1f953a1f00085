/*
 * Presents several device managers as one by putting a part number into each node handle. Locate()
 * hands out such tagged handles, and the other calls use the tag to find the part and pass it the
 * bare local handle. The parts are held as plain pointers, so they must outlive the combined
 * manager.
 */
#include "devnode/device_manager.h"

namespace vondra {

namespace {

constexpr int kPartShift = 24;
// The low 24 bits hold the part's own handle and the bits above them its index plus one: local
// node 5 of the second part is 0x02000005.
constexpr DevNode kLocalMask = (DevNode{1} << kPartShift) - 1;

class CombinedDeviceManager final : public DeviceManager {
 public:
  explicit CombinedDeviceManager(std::vector<DeviceManager*> parts) : parts_(std::move(parts)) {}

  std::uint32_t PresentInstanceIds(std::vector<std::u16string>& ids) override {
    ids.clear();
    for (DeviceManager* part : parts_) {
      std::vector<std::u16string> some;
      // A part that fails adds nothing and doesn't spoil the others' lists; if all fail, the
      // result is success with no ids.
      if (part->PresentInstanceIds(some) == config_ret::kSuccess) ids.insert(ids.end(), some.begin(), some.end());
    }
    return config_ret::kSuccess;
  }
  std::uint32_t Locate(const std::u16string& instanceId, DevNode& node) override {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      DevNode local = 0;
      // The first part that knows the id wins. A local handle above 0xFFFFFF would run into the
      // tag, so it counts as not found.
      if (parts_[i]->Locate(instanceId, local) == config_ret::kSuccess && local <= kLocalMask) {
        node = Combine(i, local);
        return config_ret::kSuccess;
      }
    }
    return config_ret::kNoSuchDevNode;
  }
  std::uint32_t Property(DevNode node, DevProperty key, std::u16string& value) override {
    DeviceManager* part = PartOf(node);
    return part ? part->Property(node & kLocalMask, key, value) : config_ret::kNoSuchDevNode;
  }
  std::uint32_t Disable(DevNode node) override {
    DeviceManager* part = PartOf(node);
    return part ? part->Disable(node & kLocalMask) : config_ret::kNoSuchDevNode;
  }
  std::uint32_t Enable(DevNode node) override {
    DeviceManager* part = PartOf(node);
    return part ? part->Enable(node & kLocalMask) : config_ret::kNoSuchDevNode;
  }
  std::uint32_t Parent(DevNode node, DevNode& parent) override {
    DeviceManager* part = PartOf(node);
    if (!part) return config_ret::kNoSuchDevNode;
    DevNode local = 0;
    const std::uint32_t cr = part->Parent(node & kLocalMask, local);
    // The parent belongs to the same part. Combine() adds one to the index, hence the minus one
    // here.
    if (cr == config_ret::kSuccess) parent = Combine((node >> kPartShift) - 1, local);
    return cr;
  }
  std::string SwitchTarget(DevNode node) override {
    DeviceManager* part = PartOf(node);
    return part ? part->SwitchTarget(node & kLocalMask) : std::string();
  }

 private:
  static DevNode Combine(std::size_t part, DevNode local) {
    return (static_cast<DevNode>(part + 1) << kPartShift) | (local & kLocalMask);
  }
  DeviceManager* PartOf(DevNode node) const {
    const std::size_t i = node >> kPartShift;
    // Tag 0 marks no part, so a zero or untagged handle is refused instead of reaching the first
    // part.
    return i >= 1 && i <= parts_.size() ? parts_[i - 1] : nullptr;
  }
  std::vector<DeviceManager*> parts_;
};

}  // namespace

std::unique_ptr<DeviceManager> CombineDeviceManagers(std::vector<DeviceManager*> parts) {
  return std::make_unique<CombinedDeviceManager>(std::move(parts));
}

}  // namespace vondra
