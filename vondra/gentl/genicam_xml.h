// A GenICam device description reduced to what the library uses: one record per feature
// that a feature-kind table names, with where its register lies and the constants the
// description gives for it. No GenICam node logic (formulas, converters, selectors,
// indirect limits) is evaluated; only registers are located and constants read.
//
// Also the helpers that turn a description file or a zip image into text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace vondra {

// The kind a feature must have; 0 for a name the table does not list.
enum class TLNodeKind : std::uint8_t {
  kNone = 0,
  kString = 1,
  kInteger = 2,
  kFloat = 3,
  kCommand = 4,
  kEnumeration = 5,
  kBoolean = 6,
  kData = 7,  // a block of bytes ("Register"), written whole
};

using FeatureKindTable = std::map<std::string, TLNodeKind, std::less<>>;

// The four tables: every camera description, frame grabbers, Camera Link grabbers, links.
const FeatureKindTable& CameraFeatureKinds();
const FeatureKindTable& GrabberFeatureKinds();
const FeatureKindTable& ClGrabberFeatureKinds();
const FeatureKindTable& LinkFeatureKinds();

struct TLNode {
  std::string name;
  TLNodeKind kind = TLNodeKind::kNone;
  std::uint8_t isUnsigned = 0;
  std::uint32_t littleEndian = 0;  // exactly 1: little-endian; anything else big-endian
  std::uint64_t address = 0;
  std::uint32_t length = 0;

  // Integer
  struct IntegerPart {
    std::uint32_t max = 0, min = 0, defaultValue = 0, inc = 0, value = 0;
  } integer;
  // Float (only an address is located: the length stays 0)
  struct FloatPart {
    float max = 0, min = 0, defaultValue = 0, value = 0;
  } floating;
  // Command
  std::uint32_t commandValue = 0;
  // Enumeration: the element's own value, its default and the entries in document order
  struct EnumPart {
    std::uint32_t value = 0, defaultValue = 0;
    std::vector<std::uint32_t> values;
    std::vector<std::string> names;
    std::uint32_t count() const { return static_cast<std::uint32_t>(values.size()); }
  } enumeration;
  // Boolean
  struct BoolPart {
    std::uint8_t onValue = 1, offValue = 0, defaultValue = 0;
  } boolean;
};

// A parsed description. Built once and read-only afterwards, so any number of threads
// may look nodes up at once.
class TLXml {
 public:
  // Parses at once and never throws; the outcome is in status: S_OK, or E_FAIL for
  // malformed XML, no "RegisterDescription", or a number that does not parse where the
  // document needs one (nodes found before the failure stay, but users refuse it).
  TLXml(const std::string& text, const FeatureKindTable& kinds);
  virtual ~TLXml();
  TLXml(const TLXml&) = delete;
  TLXml& operator=(const TLXml&) = delete;

  HRESULT status = E_FAIL;

  const TLNode* node(const char* name) const;
  bool has(const char* name) const { return node(name) != nullptr; }
  // The name itself when a node of exactly that name exists; else the first node name, in
  // name order, containing it; else null.
  const char* match(const char* name) const;
  const std::map<std::string, TLNode>& nodes() const { return nodes_; }

 private:
  const FeatureKindTable& featureKinds_;
  std::map<std::string, TLNode> nodes_;
};

// Reads a whole file. `out` is left as it was when the file cannot be opened or read, is no
// regular file (a pipe would hold the reader) or is empty, and emptied when it is larger
// than kMaxDescriptionBytes.
void readfile(const std::string& path, std::string& out);
// Reads a zip file and extracts its first entry into `out` (left as it was on failure).
void unzipfile(const std::string& path, std::string& out);
// Extracts the first entry of a zip image into `out`; true on success. On any failure
// after the archive opened, and for an empty first entry, `out` is emptied. Entries
// larger than kMaxDescriptionBytes are refused. libzip comes from its module (suite_zip),
// loaded with the first image: without it the call fails, logging a sentence naming it.
bool unzip(const std::string& image, std::string& out);

// Bound on a description text (plain or unzipped) taken from a device or a file.
inline constexpr std::uint64_t kMaxDescriptionBytes = 64ull << 20;

}  // namespace vondra
