/*
 * Turns the XML description of a device into a map of feature records, and fetches such text from
 * a plain file or from the first entry of a zip image. The TLXml constructor loads the XML and
 * indexes its named elements before anything else, because references may point to elements
 * further down the document. A second walk over the same containers hands each element whose name
 * and tag agree with the feature table to CheckNode, which sums its address, reads its constants
 * and stores the record. Dropped features are not errors; a number that must parse and does not
 * ends the walk.
 */
#include "gentl/genicam_xml.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <stdexcept>
#include <unordered_map>

#include "base/log.h"
#include "platform/regular_file.h"
#include "platform/zip_module.h"

namespace vondra {

namespace {

using K = TLNodeKind;

// A feature is kept only when its tag yields the kind listed here, so a name under the wrong kind
// disappears from the parsed description with no more than a debug line.
FeatureKindTable MakeCameraTable() {
  FeatureKindTable t;
  for (const char* n : {"DeviceModelName", "ClsName", "DeviceID", "DeviceUserID", "FPGAVersion", "HardwareVersion",
                        "ProductionDate"})
    t.emplace(n, K::kString);
  for (const char* n :
       {"Uptime", "SensorWidth", "SensorHeight", "WidthMax", "HeightMax", "BitRange", "Width", "Height", "OffsetX",
        "OffsetY", "ExposureTime", "Gain", "BlackLevel", "Heat", "Fan", "TECTarget", "TecVoltage", "Sharpen",
        "DenoiseLevel", "PowerConsumption", "LightSource", "SensorTemperature", "ChamberTemperature",
        "ChamberHumidity", "HorizontalMultiROINumber", "HorizontalMultiROISelector", "HorizontalMultiROIOffset",
        "HorizontalMultiROIWidth", "VerticalMultiROINumber", "VerticalMultiROISelector", "VerticalMultiROIOffset",
        "VerticalMultiROIHeight", "AcquisitionFrameRate", "MaxFrameRate", "MinFrameRate", "DebouncerTime",
        "TriggerDelay", "SoftwareTriggerDelay", "BurstCounter", "CounterValue", "PWMFreq", "PWMDutyRatio",
        "StrobeDelayTime", "StrobeDuration", "UserValue", "UARTBaudrate", "ExpoStartLine", "ExpoEndLine",
        "OutputCounterValue", "UserPulseHigh", "UserPulseLow", "UserPulseNumber", "ExternalTriggerNumber",
        "DebouncerTriggerNumber", "EffectiveTriggerNumber", "AutoExposureStep", "ActualExposureTime",
        "SequencerNumber", "SequencerSelector", "SequencerExposureTime", "SequencerGain", "MultiROIInc",
        "SequencerInc", "IOInc", "CDS", "OverClock", "VoltageBias", "ConnectionConfigDefault"})
    t.emplace(n, K::kInteger);
  for (const char* n : {"PhysicalPixelWidth", "PhysicalPixelHeight"}) t.emplace(n, K::kFloat);
  for (const char* n :
       {"AcquisitionStart", "AcquisitionStop", "DeviceReset", "ROIEnable", "SoftwareTrigger", "ResetCounter"})
    t.emplace(n, K::kCommand);
  for (const char* n :
       {"SensorType", "PixelFormat", "Binning", "BinningMode", "ConversionGain", "ResetSeqTimestamp", "IOLine",
        "SupportedMode", "GPIODir", "IOFormat", "InputActivation", "TriggerSource", "CounterSource", "PWMSource",
        "OutputMode", "StrobeDelayMode", "UARTLineMode", "ExpoActiveMode", "ExpoEvtActiveMode", "InputState",
        "DeviceTapGeometry", "ClConfiguration", "Lane", "ReadoutMode", "ConnectionConfig"})
    t.emplace(n, K::kEnumeration);
  for (const char* n : {"TECEnable", "MechanicalShutter", "LowNoise", "LowPower", "DenoiseEnable", "RealTime",
                        "TailLight", "AntiShutter", "GlobalReset", "TriggerMode", "SoftwareTriggerAlwaysEnable",
                        "OutputInverter", "UARTEnable", "OutputPause", "SequencerMode"})
    t.emplace(n, K::kBoolean);
  // Features the device class drives beyond the base list; without them those operations
  // could never reach a camera.
  for (const char* n : {"Pause", "HwPercent", "Power", "TestPattern", "ChamberHT", "EnvHT", "HdrK", "HdrB",
                        "HdrThreshold", "ExposurePostDelay", "ExposurePreDelay", "LinePostDelay", "LinePreDelay"})
    t.emplace(n, K::kInteger);
  // Keys are case-sensitive: "Realtime" here and "RealTime" in the base list are two separate
  // entries.
  for (const char* n : {"ISP", "Realtime", "HwDefect"}) t.emplace(n, K::kBoolean);
  for (const char* n : {"Flush", "ResetDefect"}) t.emplace(n, K::kCommand);
  for (const char* n : {"HwEvent", "Led", "WhiteBalance", "BlackBalance", "Matrix", "AwbRect", "AeRect", "AbbRect",
                        "Gamma", "UART"})
    t.emplace(n, K::kData);
  return t;
}

// Containers nest this deep at most; deeper ones are not walked (the text comes from a device).
constexpr int kMaxDepth = 64;

// Both tree walks use this to tell nodes from containers: a tag not listed counts as a container
// and is descended into, while a listed one is taken as a node and its children are not walked.
TLNodeKind TagKind(const char* tag) {
  static const std::unordered_map<std::string, TLNodeKind> tags = {
      {"StringReg", K::kString}, {"String", K::kString},   {"Integer", K::kInteger},
      {"IntReg", K::kInteger},   {"Float", K::kFloat},     {"FloatReg", K::kFloat},
      {"Command", K::kCommand},  {"Enumeration", K::kEnumeration}, {"Boolean", K::kBoolean},
      {"Register", K::kData}};
  const auto it = tags.find(tag);
  return it == tags.end() ? K::kNone : it->second;
}

// Thrown by ParseAddress and ParseFloatStrict. It ends the parse of the whole document, as the
// constructor catches it outside the walk.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// C convention, base 0, leading blanks skipped; no digits or out of range throws.
std::uint64_t ParseAddress(const char* text) {
  // strtoull leaves errno alone on success, so an ERANGE left by an earlier call would otherwise
  // pass for an overflow here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  // An unmoved end pointer means no digits were found. Text after the digits is accepted: "0x10
  // bytes" gives 16, and "010" gives 8 because base 0 reads it as octal.
  if (end == text || errno == ERANGE) throw ParseError(std::string("bad number: ") + text);
  return v;
}

// strtoul semantics into 32 bits, never an error.
std::uint32_t ParseU32(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

// Stops at the terminator by itself, since '\0' is none of the blanks tested, so the result can
// point to an empty rest but not past the text.
const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  return p;
}

// Locale-independent atof into a float: 0 when nothing converts.
float ParseFloatLoose(const char* text) {
  const char* p = SkipBlanks(text);
  float v = 0;
  // from_chars takes neither leading blanks nor a leading plus sign, hence the skip above; "+1.5"
  // converts to nothing and gives 0, while "1.5 mm" gives 1.5.
  const auto r = std::from_chars(p, p + std::strlen(p), v);
  return r.ec == std::errc() ? v : 0.0f;
}

// The whole text (blanks around allowed) must be a number.
float ParseFloatStrict(const char* text) {
  const char* p = SkipBlanks(text);
  const char* end = p + std::strlen(p);
  float v = 0;
  const auto r = std::from_chars(p, end, v);
  // r.ptr is the first character not consumed, and only blanks may follow it: "2.5 " passes,
  // "2.5x" throws.
  if (r.ec != std::errc() || *SkipBlanks(r.ptr) != '\0') throw ParseError(std::string("bad float: ") + text);
  return v;
}

// The kinds whose registers are handled as whole numbers and so have a byte order and a sign.
// Float is left out, which is why its length and byte order are not read.
bool HasKindNumbers(TLNodeKind k) {
  return k == K::kInteger || k == K::kCommand || k == K::kEnumeration || k == K::kBoolean;
}

// Index of the first node-tagged element of each Name, walking containers only, in
// document order: what every by-name reference inside a description resolves to.
class NameIndex {
 public:
  explicit NameIndex(const pugi::xml_node& root) { walk(root, 0); }
  pugi::xml_node find(const char* name) const {
    const auto it = index_.find(name);
    // An empty node tests false and its child lookups give empty nodes again, so callers need only
    // test the result.
    return it == index_.end() ? pugi::xml_node() : it->second;
  }

 private:
  void walk(const pugi::xml_node& element, int depth) {
    // The same bound and the same container rule as in Parse, so both walks reach the same
    // elements.
    if (depth > kMaxDepth) return;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (TagKind(child.name()) != K::kNone) {
        const pugi::xml_attribute name = child.attribute("Name");
        // emplace keeps the entry already there, which makes the first of two equal names win. The
        // stored node is only a handle into the pugi document, so the index must not outlive that
        // document.
        if (name) index_.emplace(name.value(), child);
        continue;
      }
      walk(child, depth + 1);
    }
  }
  std::unordered_map<std::string, pugi::xml_node> index_;
};

// Adds to the address rather than setting it, and overwrites length, byte order and sign only
// where the element states them. The caller's starting values therefore serve as defaults.
void ReadAddressing(TLNode& node, const pugi::xml_node& element, const NameIndex& index) {
  // Several Address elements add up, as base and offset: 0x1000 and 0x20 give 0x1020.
  for (pugi::xml_node a = element.child("Address"); a; a = a.next_sibling("Address"))
    node.address += ParseAddress(a.child_value());
  if (const pugi::xml_node pa = element.child("pAddress")) {
    const pugi::xml_node target = index.find(pa.child_value());
    if (target) {
      // Only a constant Value of the referenced node counts. A target without one adds nothing,
      // since no register is read to work out an address.
      if (const pugi::xml_node value = target.child("Value")) node.address += ParseAddress(value.child_value());
    }
  }
  if (node.kind != K::kFloat) {
    if (const pugi::xml_node len = element.child("Length")) node.length = ParseU32(len.child_value());
  }
  if (HasKindNumbers(node.kind)) {
    // Any text other than the two names below leaves the byte order the caller set.
    if (const pugi::xml_node e = element.child("Endianess")) {
      const std::string t = e.child_value();
      if (t == "BigEndian") node.littleEndian = 0;
      else if (t == "LittleEndian") node.littleEndian = 1;
    }
    // Only the exact text "Signed" clears the flag; other text means unsigned.
    if (const pugi::xml_node s = element.child("Sign")) node.isUnsigned = std::strcmp(s.child_value(), "Signed") == 0 ? 0 : 1;
  }
}

}  // namespace

// The table is built on the first call, which C++ makes safe for concurrent callers, and lives
// until process end. TLXml keeps a reference to the table it is given, so that lifetime matters.
const FeatureKindTable& CameraFeatureKinds() {
  static const FeatureKindTable t = MakeCameraTable();
  return t;
}
const FeatureKindTable& GrabberFeatureKinds() {
  static const FeatureKindTable t = {{"PixelFormat", K::kEnumeration},
                                     {"Width", K::kInteger},
                                     {"Height", K::kInteger},
                                     {"DeviceTapGeometry", K::kEnumeration}};
  return t;
}
const FeatureKindTable& ClGrabberFeatureKinds() {
  static const FeatureKindTable t = {{"CLPixelFormat", K::kEnumeration},     {"CLPixelWidth", K::kInteger},
                                     {"CLPixelHeight", K::kInteger},         {"CLTapConfiguration", K::kEnumeration},
                                     {"SelectAreaGeometry", K::kEnumeration}, {"CLCameraType", K::kEnumeration}};
  return t;
}
const FeatureKindTable& LinkFeatureKinds() {
  static const FeatureKindTable t = {{"CLLinkConfiguration", K::kEnumeration},
                                     {"CxpLinkConfiguration", K::kEnumeration}};
  return t;
}

namespace {
using NodeMap = std::map<std::string, TLNode>;
// Declared ahead because Parse calls it and its body comes after the constructor.
void CheckNode(NodeMap& nodes, const NameIndex& index, TLNodeKind kind, const std::string& name,
               const pugi::xml_node& element);

void Parse(NodeMap& nodes, const NameIndex& index, const FeatureKindTable& kinds, const pugi::xml_node& element,
           int depth) {
  if (depth > kMaxDepth) return;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const TLNodeKind tagKind = TagKind(child.name());
    if (tagKind == K::kNone) {
      // The depth grows only with nested containers; siblings stay on the same level.
      Parse(nodes, index, kinds, child, depth + 1);
      continue;
    }
    const pugi::xml_attribute nameAttr = child.attribute("Name");
    if (!nameAttr) continue;
    // The table's std::less<> allows a lookup by string_view, without building a std::string for
    // each element.
    const auto it = kinds.find(std::string_view(nameAttr.value()));
    if (it == kinds.end()) continue;
    // Integer accepts Integer and IntReg, and so on: compare the kinds, not the tags.
    if (it->second != tagKind) {
      VONDRA_LOG_DEBUG("%s: type mismatch, %s", "parse", nameAttr.value());
      // Skipping one element does not rule out its name: a later one with the right tag can still
      // supply the feature.
      continue;
    }
    CheckNode(nodes, index, it->second, nameAttr.value(), child);
  }
}
}  // namespace

TLXml::TLXml(const std::string& text, const FeatureKindTable& kinds) : featureKinds_(kinds) {
  pugi::xml_document doc;
  // load_buffer parses a copy of its own, so the caller's text is not modified.
  const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!r) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "TLXml", r.description());
    return;
  }
  VONDRA_LOG_DEBUG("%s: read xml ok", "TLXml");
  pugi::xml_node root = doc.child("RegisterDescription");
  // status still holds its initial E_FAIL here, as it does after each exit before the S_OK below.
  if (!root) return;
  try {
    // The index is complete before Parse starts, so a reference to an element later in the
    // document resolves too. It is declared after doc and is gone before doc is.
    const NameIndex index(root);
    Parse(nodes_, index, featureKinds_, root, 0);
    VONDRA_LOG_DEBUG("%s: parse ok, %u", "TLXml", static_cast<unsigned>(nodes_.size()));
    // Set only after the whole walk, so an exception leaves E_FAIL even when some nodes are
    // already stored.
    status = S_OK;
  } catch (const std::exception& ex) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "TLXml", ex.what());
  }
}

TLXml::~TLXml() = default;

namespace {
// Builds one record in three steps: the element's own addressing and constants, then the register
// behind pValue, then the length checks. A record that fails a check is not stored, and that is no
// error for the document.
void CheckNode(NodeMap& nodes, const NameIndex& index, TLNodeKind kind, const std::string& name,
               const pugi::xml_node& element) {
  TLNode node;
  node.name = name;
  node.kind = kind;
  // Number kinds start out unsigned and little-endian, and keep that unless the element or its
  // pValue target says otherwise.
  node.isUnsigned = HasKindNumbers(kind) ? 1 : 0;
  node.littleEndian = HasKindNumbers(kind) ? 1 : 0;

  ReadAddressing(node, element, index);

  // The default value comes from a separate node named after the feature: for "Width" it is the
  // Value of "WidthDef". That node need not be in the feature table, because the index holds each
  // named node.
  const pugi::xml_node def = index.find((name + "Def").c_str());
  const pugi::xml_node defValue = def ? def.child("Value") : pugi::xml_node();
  switch (kind) {
    case K::kInteger:
      // A constant that is absent stays 0. A negative one wraps into 32 bits, so "-5" is stored as
      // 0xFFFFFFFB.
      if (auto v = element.child("Value")) node.integer.value = ParseU32(v.child_value());
      if (auto v = element.child("Max")) node.integer.max = ParseU32(v.child_value());
      if (auto v = element.child("Min")) node.integer.min = ParseU32(v.child_value());
      if (auto v = element.child("Inc")) node.integer.inc = ParseU32(v.child_value());
      if (defValue) node.integer.defaultValue = ParseU32(defValue.child_value());
      break;
    case K::kFloat:
      // The only strict constant: a malformed Value throws and fails the document, while bad
      // limits or defaults below turn into 0.
      if (auto v = element.child("Value")) node.floating.value = ParseFloatStrict(v.child_value());
      if (auto v = element.child("Max")) node.floating.max = ParseFloatLoose(v.child_value());
      if (auto v = element.child("Min")) node.floating.min = ParseFloatLoose(v.child_value());
      if (defValue) node.floating.defaultValue = ParseFloatLoose(defValue.child_value());
      break;
    case K::kCommand:
      if (auto v = element.child("CommandValue")) node.commandValue = ParseU32(v.child_value());
      break;
    case K::kEnumeration:
      for (pugi::xml_node e = element.child("EnumEntry"); e; e = e.next_sibling("EnumEntry")) {
        const pugi::xml_attribute entryName = e.attribute("Name");
        const pugi::xml_node entryValue = e.child("Value");
        // Names and values are appended together or not at all, so the same index in both vectors
        // belongs to one entry.
        if (!entryName || !entryValue) continue;
        node.enumeration.names.emplace_back(entryName.value());
        node.enumeration.values.push_back(ParseU32(entryValue.child_value()));
      }
      if (!node.enumeration.values.empty()) {
        // Without a "Def" node the first entry is the default: entries 5 and 7 give 5. The size
        // test above guards values[0].
        node.enumeration.defaultValue = defValue ? ParseU32(defValue.child_value()) : node.enumeration.values[0];
        if (auto v = element.child("Value")) node.enumeration.value = ParseU32(v.child_value());
      }
      break;
    case K::kBoolean:
      // The cast keeps the low 8 bits, so 0x101 becomes 1. An absent OnValue or OffValue leaves
      // the record's initial 1 or 0.
      if (auto v = element.child("OnValue")) node.boolean.onValue = static_cast<std::uint8_t>(ParseU32(v.child_value()));
      if (auto v = element.child("OffValue")) node.boolean.offValue = static_cast<std::uint8_t>(ParseU32(v.child_value()));
      if (defValue) node.boolean.defaultValue = static_cast<std::uint8_t>(ParseU32(defValue.child_value()));
      break;
    default:
      break;
  }

  // pValue: the addressing of the register that carries the value, on top of the node's.
  if (const pugi::xml_node pv = element.child("pValue")) {
    if (const pugi::xml_node target = index.find(pv.child_value())) {
      // The target is read into a scratch record primed with the node's settings, so what the
      // target leaves out is inherited and what it states replaces them. Node address 0x100 with
      // length 4 and a target at 0x2000 with length 2 end as 0x2100 with length 2.
      TLNode extra;
      extra.kind = kind;
      extra.length = node.length;
      extra.littleEndian = node.littleEndian;
      extra.isUnsigned = node.isUnsigned;
      // One step only: the target's pAddress is followed, a pValue of its own is not.
      ReadAddressing(extra, target, index);
      node.address += extra.address;
      node.length = extra.length;
      node.littleEndian = extra.littleEndian;
      node.isUnsigned = extra.isUnsigned;
    }
  }

  // Lengths are judged only now, because the pValue target may have supplied them.
  switch (kind) {
    case K::kString:
    case K::kData:
      // Nothing suggests a size for text or a byte block, so a missing length drops the feature.
      if (node.length == 0) {
        VONDRA_LOG_DEBUG("%s: %s, zero length", "checkNode", name.c_str());
        return;
      }
      break;
    case K::kInteger:
    case K::kCommand:
    case K::kEnumeration:
    case K::kBoolean:
      // A number without a length is taken as a 32-bit register.
      if (node.length == 0) node.length = 4;
      // The same four widths that the register access functions accept for whole numbers.
      if (node.length != 1 && node.length != 2 && node.length != 4 && node.length != 8) {
        VONDRA_LOG_DEBUG("%s: %s, bad length", "checkNode", name.c_str());
        return;
      }
      if (kind == K::kEnumeration && node.enumeration.values.empty()) {
        VONDRA_LOG_DEBUG("%s: %s, enum empty", "checkNode", name.c_str());
        return;
      }
      break;
    // A float gets here with length 0 and is stored as it is.
    default:
      break;
  }
  nodes.emplace(name, std::move(node));  // the first definition wins
}
}  // namespace

// The pointer stays valid as long as this TLXml lives, since the map is not changed after
// construction.
const TLNode* TLXml::node(const char* name) const {
  if (!name) return nullptr;
  const auto it = nodes_.find(name);
  return it == nodes_.end() ? nullptr : &it->second;
}

const char* TLXml::match(const char* name) const {
  if (!name) return nullptr;
  if (const auto it = nodes_.find(name); it != nodes_.end()) return it->first.c_str();
  // The map is sorted, so the first hit is the smallest matching name: with "ExposureTime" and
  // "SequencerExposureTime" stored, "Exposure" finds the former. An empty name matches the first
  // key.
  for (const auto& [key, value] : nodes_) {
    if (key.find(name) != std::string::npos) return key.c_str();
  }
  return nullptr;
}

// ---- files and zip images -----------------------------------------------------------------------

void readfile(const std::string& path, std::string& out) {
  // An empty or unreadable file leaves `out` as it was; one past the bound empties it.
  std::string bytes;
  // Reads into a local string, so out keeps its old text until there is a complete replacement.
  const int error = platform::ReadRegularFile(path, static_cast<std::size_t>(kMaxDescriptionBytes), bytes);
  if (error == EFBIG) out.clear();
  if (error == 0 && !bytes.empty()) out = std::move(bytes);
}

void unzipfile(const std::string& path, std::string& out) {
  std::string image;
  readfile(path, image);
  // When nothing was read, unzip is not called and out stays untouched. The packed image falls
  // under the same size bound as the text.
  if (!image.empty()) unzip(image, out);
}

bool unzip(const std::string& image, std::string& out) {
  static const platform::ZipModule module("Reading a camera's packed description");
  const ZipCalls* z = module.Calls();
  if (!z) {
    VONDRA_LOG_ERROR("%s", module.Error().c_str());
    // This return and the one for an archive that does not open leave out as it was; later
    // failures empty it.
    return false;
  }
  zip_error_t error;
  z->errorInit(&error);
  // The 0 tells libzip not to free the bytes. They still belong to image, which must stay alive
  // until the archive is discarded.
  zip_source_t* source = z->sourceBufferCreate(image.data(), image.size(), 0, &error);
  zip_t* archive = source ? z->openFromSource(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // An opened archive takes over the source, so it is freed here only when opening failed;
    // freeing it after success would release it twice.
    if (source) z->sourceFree(source);
    z->errorFini(&error);
    VONDRA_LOG_DEBUG("%s: unzOpen2 failed", "unzip");
    return false;
  }
  z->errorFini(&error);
  bool ok = false;
  zip_stat_t st;
  z->statInit(&st);
  // The size field means something only when its valid bit is set, so the bit is tested before the
  // comparisons below use the size.
  if (z->entryCount(archive, 0) < 1 || z->statIndex(archive, 0, 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE)) {
    VONDRA_LOG_DEBUG("%s: unzGoToFirstFile, ret = %d", "unzip", -1);
  } else if (st.size == 0) {
    // an empty first entry is a failure without a message of its own
  } else if (st.size > kMaxDescriptionBytes) {
    VONDRA_LOG_DEBUG("%s: unzGetCurrentFileInfo, ret = %d", "unzip", -1);
  } else if (zip_file_t* file = z->openEntry(archive, 0, 0)) {
    // The size was bounded above, before this allocation, because it comes from the archive
    // itself.
    std::string data(static_cast<std::size_t>(st.size), '\0');
    std::uint64_t got = 0;
    while (got < st.size) {
      const zip_int64_t n = z->readEntry(file, data.data() + got, st.size - got);
      // One read may return less than asked, so the loop goes on: 10000 bytes may come as 8192 and
      // then 1808. Zero or a negative count ends it, and the shortfall is caught below.
      if (n <= 0) break;
      got += static_cast<std::uint64_t>(n);
    }
    z->closeEntry(file);
    if (got == st.size) {
      out = std::move(data);
      ok = true;
      VONDRA_LOG_DEBUG("%s: ok, size = %u", "unzip", static_cast<unsigned>(out.size()));
    } else {
      VONDRA_LOG_DEBUG("%s: unzReadCurrentFile, ret = %d", "unzip", -1);
    }
  } else {
    VONDRA_LOG_DEBUG("%s: unzOpenCurrentFile, ret = %d", "unzip", -1);
  }
  // Closes the archive without writing anything back and releases the source with it.
  z->discard(archive);
  if (!ok) {
    out.clear();
    VONDRA_LOG_DEBUG("%s: failed", "unzip");
  }
  return ok;
}

}  // namespace vondra
