/*
 * Builds the device list for the enumeration exports and the open paths. USB candidates are
 * matched against the model table, the running back ends append their cameras, and a shared tail
 * caps the list, settles duplicate names and copies it out. The variants differ in what they do
 * between those steps: two drop accessories, one puts stored user names in place of model names.
 * The caller's array arrives without a length, so the cap has to come before the copy. An entry's
 * id is what opens the device later, while its display name may be rewritten on the way.
 */
#include "api/enumeration.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "api/gentl_backend.h"
#include "api/gige_backend.h"
#include "api/pcie_backend.h"
#include "base/log.h"
#include "device/usb_path.h"
#include "models/model_table.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

// A record's model pointer is a CameraModel cast to the public VondraModel, so a host reads the
// library's own memory through the public fields. Moving a field in either struct without the
// other would give hosts wrong values; these checks stop the build instead.
static_assert(offsetof(CameraModel, name) == offsetof(VondraModel, name));
static_assert(offsetof(CameraModel, flags) == offsetof(VondraModel, flags));
static_assert(offsetof(CameraModel, maxSpeed) == offsetof(VondraModel, maxSpeed));
static_assert(offsetof(CameraModel, previewCount) == offsetof(VondraModel, preview));
static_assert(offsetof(CameraModel, stillCount) == offsetof(VondraModel, still));
static_assert(offsetof(CameraModel, maxFanSpeed) == offsetof(VondraModel, maxFanSpeed));
static_assert(offsetof(CameraModel, ioLineCount) == offsetof(VondraModel, ioCtrol));
static_assert(offsetof(CameraModel, pixelWidth) == offsetof(VondraModel, xpixsz));
static_assert(offsetof(CameraModel, resolutions) == offsetof(VondraModel, res));
// The library's own fields begin exactly where the public struct ends, so nothing private lies
// inside the part a host can read.
static_assert(offsetof(VondraModel, res) + sizeof(VondraModel::res) == offsetof(CameraModel, productIds));

// Case-insensitive comparison of ASCII text (interface class texts).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// `text` cut to at most `units` code units without splitting a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, std::size_t units) {
  if (text.size() <= units) return text;
  std::size_t n = units;
  // A high surrogate as the last kept unit would lose its partner. Cutting 70 units to 63 with a
  // high surrogate at index 62 keeps 62 units.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

bool IsAccessory(const CameraModel* model) { return model && (model->flags & model_flag::kAccessory) != 0; }
bool IsGigeModel(const CameraModel* model) { return model && (model->flags & model_flag::kGige) != 0; }
// USB is the absence of any transport bit, not a bit of its own. A null model counts as neither
// USB, GigE nor accessory.
bool IsUsbModel(const CameraModel* model) { return model && (model->flags & model_flag::kTransport) == 0; }

// A strict UTF-8 decode: nullopt for any malformed sequence.
std::optional<std::u16string> StrictUtf8ToUtf16(std::string_view text) {
  const std::u16string out = platform::Utf8ToUtf16(text);
  // The converter marks malformed input with U+FFFD; an honest U+FFFD is EF BF BD.
  std::size_t replacements = 0;
  for (char16_t c : out) replacements += (c == 0xFFFD);
  std::size_t honest = 0;
  for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = text.find("\xEF\xBF\xBD", at + 3))
    ++honest;
  // Each genuine U+FFFD accounts for one EF BF BD in the input, so a surplus can only come from
  // malformed bytes. "A" followed by a lone FF byte gives one replacement and no genuine one,
  // hence nullopt.
  if (replacements != honest) return std::nullopt;
  return out;
}

void AppendBackEnds(std::vector<DeviceEntry>& list) {
  if (GigeStarted()) GigeEnumCameras(list);
  if (PciStarted()) PciEnumCameras(list);
  if (CtiStarted()) CtiEnumCameras(list);
}

void RemoveAccessories(std::vector<DeviceEntry>& list) {
  // An entry without a model is kept, since IsAccessory answers false for null.
  std::erase_if(list, [](const DeviceEntry& e) { return IsAccessory(EntryModel(e)); });
}

void Cap(std::vector<DeviceEntry>& list) {
  if (list.size() > kMaxDeviceEntries) {
    VONDRA_LOG_ERROR("%s: %zu devices, the first %zu are listed", "EnumBottomHalf", list.size(), kMaxDeviceEntries);
    list.resize(kMaxDeviceEntries);
  }
}

// The common tail: names unique, copy out, count. Logs as the bottom half does.
std::uint32_t Finish(DeviceEntry* array, std::vector<DeviceEntry>& list) {
  Cap(list);
  VONDRA_LOG_VERBOSE("%s: %u", "EnumBottomHalf", static_cast<unsigned>(list.size()));
  if (list.empty()) {
    VONDRA_LOG_VERBOSE("%s: empty", "EnumBottomHalf");
    return 0;
  }
  // Runs after capping and filtering, so the numbers count only entries that are handed out.
  MakeNamesUnique(list);
  if (array) std::copy(list.begin(), list.end(), array);
  VONDRA_LOG_VERBOSE("%s: %u", "EnumBottomHalf", static_cast<unsigned>(list.size()));
  return static_cast<std::uint32_t>(list.size());
}

}  // namespace

DeviceEntry MakeDeviceEntry(std::u16string_view displayName, std::u16string_view id, const CameraModel* model) {
  DeviceEntry e{};
  platform::CopyToField(std::span<char16_t>(e.displayname), displayName);
  platform::CopyToField(std::span<char16_t>(e.id), id);
  e.model = reinterpret_cast<const VondraModel*>(model);
  return e;
}

std::u16string_view EntryName(const DeviceEntry& entry) {
  return platform::FieldText(std::span<const char16_t>(entry.displayname));
}
std::u16string_view EntryId(const DeviceEntry& entry) { return platform::FieldText(std::span<const char16_t>(entry.id)); }
const CameraModel* EntryModel(const DeviceEntry& entry) { return reinterpret_cast<const CameraModel*>(entry.model); }

void EnumUsbPaths(std::vector<DeviceEntry>& list, const std::vector<UsbDeviceInfo>& devices,
                  std::u16string_view classText) {
  for (const UsbDeviceInfo& device : devices) {
    // The bus lists bare paths; on the interface class they read "<path>#<class>".
    const std::u16string path = device.path + u"#" + std::u16string(classText);
    const auto ids = ParseUsbDevicePath(path);
    // The vendor rule takes the product id too, so a matching vendor alone is not enough.
    if (!ids || !IsCameraVendor(ids->vendorId, ids->productId)) continue;
    const CameraModel* model = ModelTable().FindByProductId(ids->productId);
    if (!model) continue;
    // The last "#" is the one added above; the device path has others of its own, so a search from
    // the front would cut the id short.
    const std::size_t hash = path.rfind(u'#');
    if (!EqualsNoCase(std::u16string_view(path).substr(hash + 1), classText)) continue;
    const std::u16string_view id = std::u16string_view(path).substr(0, hash);
    // An id that does not fit its field could never be opened again from the list.
    if (id.size() >= kDeviceTextUnits) {
      VONDRA_LOG_ERROR("%s: id too long, %ls", "EnumUsbPaths", std::u16string(id).c_str());
      continue;
    }
    // EnumUsbDevices scans the same devices once per class text. The id no longer carries the
    // class, so a device taken in the first scan is recognised here in the second and not listed
    // twice.
    const bool known = std::any_of(list.begin(), list.end(), [&](const DeviceEntry& e) { return EntryId(e) == id; });
    if (known) continue;
    list.push_back(MakeDeviceEntry(model->name, id, model));
  }
}

std::vector<DeviceEntry> EnumUsbDevices(UsbBus& bus) {
  std::vector<DeviceEntry> list;
  // Devices of the maker's kernel driver would come first; Linux has no such driver,
  // so that scan finds nothing and the generic interface class is searched as well.
  const std::vector<UsbDeviceInfo> devices = bus.Enumerate();
  EnumUsbPaths(list, devices, kMakerClassText);
  EnumUsbPaths(list, devices, kUsbDeviceClassText);
  return list;
}

void MakeNamesUnique(std::vector<DeviceEntry>& list) {
  if (list.size() < 2) return;
  const std::size_t n = list.size();
  std::vector<std::u16string> names(n);
  // Comparisons use this copy of the original names. Without it, renaming the first of two equal
  // entries would make the second look unique and leave it without a number.
  for (std::size_t i = 0; i < n; ++i) names[i] = std::u16string(EntryName(list[i]));
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t same = 0, earlier = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (names[j] != names[i]) continue;
      ++same;
      if (j < i) ++earlier;
    }
    // The count includes the entry itself, so 1 means no duplicate. Three cameras named "A" have
    // 0, 1 and 2 earlier equals and become "A #1", "A #2" and "A #3".
    if (same < 2) continue;

    std::u16string suffix;
    if (IsGigeModel(EntryModel(list[i]))) {
      char address[64] = {};
      const std::u16string id(EntryId(list[i]));
      if (SUCCEEDED(GigeGetAddress(id.c_str(), address))) {
        // An empty address, or one filling all 64 bytes without a zero, is not used; the entry
        // then gets a number like any other.
        const std::size_t len = strnlen(address, sizeof address);
        if (len > 0 && len <= 63) suffix = platform::Format16("(%hs)", std::string(address, len).c_str());
      }
    }
    if (suffix.empty()) suffix = platform::Format16(" #%u", static_cast<unsigned>(earlier + 1));
    // Keep the suffix whole when the name is long: it is what tells the entries apart.
    const std::u16string_view base = CutUnits(names[i], kDeviceTextUnits - 1 - std::min(suffix.size(), kDeviceTextUnits - 1));
    const std::u16string unique = std::u16string(base) + suffix;
    std::fill(std::begin(list[i].displayname), std::end(list[i].displayname), u'\0');
    platform::CopyToField(std::span<char16_t>(list[i].displayname), unique);
  }
}

std::uint32_t EnumBottomHalf(DeviceEntry* array, std::vector<DeviceEntry>& list) {
  // The caller's list is changed in place: afterwards it holds the back ends' cameras too, capped
  // and with final names. EnumAll relies on this.
  AppendBackEnds(list);
  return Finish(array, list);
}

std::uint32_t EnumV2(UsbBus& bus, DeviceEntry* array) {
  std::vector<DeviceEntry> list = EnumUsbDevices(bus);
  return EnumBottomHalf(array, list);
}

std::uint32_t EnumCamera(UsbBus& bus, DeviceEntry* array) {
  std::vector<DeviceEntry> list = EnumUsbDevices(bus);
  AppendBackEnds(list);
  RemoveAccessories(list);
  return Finish(array, list);
}

std::uint32_t EnumWithName(UsbBus& bus, DeviceEntry* array, const UserNameReader& reader) {
  std::vector<DeviceEntry> list = EnumUsbDevices(bus);
  AppendBackEnds(list);
  RemoveAccessories(list);
  // Capping before the names are read keeps the reader from being called for devices that would be
  // left out anyway. The cap in Finish then finds nothing to cut.
  Cap(list);
  if (reader) {
    for (DeviceEntry& e : list) {
      if (!IsUsbModel(EntryModel(e))) continue;
      char buffer[256] = {};
      const std::u16string id(EntryId(e));
      // S_FALSE means no name is stored and is a success code, so a SUCCEEDED test would replace
      // the model name with an empty one.
      if (reader(id.c_str(), buffer) != S_OK) continue;
      const auto name = StrictUtf8ToUtf16(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
      if (!name) continue;
      // Building a whole entry applies the usual 63-unit cut to the user name; only the display
      // name is copied back. Two cameras with the same user name are told apart later, in Finish.
      const DeviceEntry named = MakeDeviceEntry(*name, id, EntryModel(e));
      std::copy(std::begin(named.displayname), std::end(named.displayname), e.displayname);
    }
  }
  return Finish(array, list);
}

std::uint32_t EnumLegacy(UsbBus& bus, DeviceEntry* array) {
  std::vector<DeviceEntry> list = EnumAll(bus);
  if (!array) return static_cast<std::uint32_t>(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::copy(std::begin(list[i].displayname), std::end(list[i].displayname), array[i].displayname);
    std::copy(std::begin(list[i].id), std::end(list[i].id), array[i].id);
    const CameraModel* model = EntryModel(list[i]);
    const bool tableModel = model && ModelTable().RecordOf(model) != nullptr;
    // The pointer leads to the v1 part here, so a host must not read it as a VondraModel, unlike
    // in the other variants.
    array[i].model = tableModel ? reinterpret_cast<const VondraModel*>(&model->v1) : nullptr;
  }
  return static_cast<std::uint32_t>(list.size());
}

std::vector<DeviceEntry> EnumAll(UsbBus& bus) {
  std::vector<DeviceEntry> list = EnumUsbDevices(bus);
  // The null array skips the copy; the call is made for its effect on the list.
  EnumBottomHalf(nullptr, list);
  return list;
}

}  // namespace vondra
