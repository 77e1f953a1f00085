// Registry store kept in one JSON file per root.
//
// File "hkcu.json" (HKEY_CURRENT_USER) or "hklm.json" (HKEY_LOCAL_MACHINE) in the root's folder:
//
//   {
//     "format": "lumavist-registry",
//     "version": 1,
//     "root": <key>
//   }
//   <key>   = { "values": { "<name>": <value>, ... }, "keys": { "<name>": <key>, ... } }
//             (both members optional)
//   <value> = { "type": "dword",  "data": 42 }              0 .. 4294967295
//           | { "type": "qword",  "data": "18446744073709551615" }
//                                                           decimal text, because many JSON tools
//                                                           read numbers as doubles and would round it
//           | { "type": "string", "data": "text" }          UTF-8
//           | { "type": "binary", "data": "00ff10" }        hex, two digits a byte (written lower case)
//
// Names are kept as first written. Two names of one key that differ only in case make the file
// invalid, as does anything else outside this layout; such a file reads as empty and is moved
// aside to "<file>.corrupt" by the next write. A file of a newer version reads as empty and is
// never written over.
//
// Beside the file, "<file>.lock" is never replaced: writers hold an exclusive flock on it around
// read-modify-write, readers a shared one. Writes go to a temporary file in the same folder, which
// is fsynced and renamed over the store, then the folder is fsynced.
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/debug_output.h"
#include "platform/wintypes.h"

namespace platform {
namespace {

using nlohmann::json;

constexpr const char* kFormatName = "lumavist-registry";
constexpr int kFormatVersion = 1;
// Well above any real profile; a larger file is treated as damaged rather than read into memory.
constexpr off_t kMaxFileSize = off_t{256} << 20;

thread_local std::string t_lastError;

void SetProblem(std::string text) { t_lastError = std::move(text); }

void ReportProblem(const std::string& text) {
  SetProblem(text);
  OutputDebugString("registry: " + text + "\n");
}

std::string ErrnoText(int err) { return std::strerror(err); }

RegStatus StatusFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- names --------------------------------------------------------------------------------

// Decodes one UTF-8 sequence at `pos`; false on an ill-formed one (overlong, surrogate, > U+10FFFF).
bool DecodeUtf8(std::string_view s, std::size_t& pos, std::uint32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(pos);
  std::size_t len;
  std::uint32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return false;
  }
  if (s.size() - pos < len) return false;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += len;
  return true;
}

bool IsValidUtf8(std::string_view s) {
  std::uint32_t cp;
  for (std::size_t pos = 0; pos < s.size();) {
    if (!DecodeUtf8(s, pos, cp)) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Simple upper-case mapping of the Latin, Greek, Cyrillic and Armenian letters. A fixed table of
// our own rather than the C library's, whose answer depends on the installed locales: the same
// file must mean the same keys on every machine.
std::uint32_t UpperCase(std::uint32_t c) {
  const auto pairEvenUpper = [](std::uint32_t ch) { return ch & ~1u; };
  const auto pairOddUpper = [](std::uint32_t ch) { return (ch & 1u) ? ch : ch - 1; };
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return pairEvenUpper(c);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return pairOddUpper(c);
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return pairEvenUpper(c);
  if (c >= 0x4C1 && c <= 0x4CE) return pairOddUpper(c);
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x561 && c <= 0x586) return c - 0x30;
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return pairEvenUpper(c);
  return c;
}

// The comparison form of a valid UTF-8 name.
std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::uint32_t cp;
  for (std::size_t pos = 0; pos < name.size();) {
    if (!DecodeUtf8(name, pos, cp)) {  // callers check validity first; keep the byte as it is
      out += name[pos++];
      continue;
    }
    AppendUtf8(out, UpperCase(cp));
  }
  return out;
}

// "A\\B\\C" -> {"A", "B", "C"}; empty components (doubled or trailing backslashes) are skipped.
// nullopt when a component is not UTF-8 or the path is deeper than a key can be.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      std::string_view part = path.substr(start, end - start);
      if (!IsValidUtf8(part)) return std::nullopt;
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  if (parts.size() > kMaxKeyDepth) return std::nullopt;
  return parts;
}

// ---- tree -------------------------------------------------------------------------------------

struct ValueEntry {
  std::string name;
  std::string folded;
  RegValue value;
};

struct KeyNode {
  std::string name;
  std::string folded;
  std::vector<ValueEntry> values;  // sorted by folded name
  std::vector<KeyNode> subkeys;    // sorted by folded name
};

template <class T>
auto LowerBound(std::vector<T>& items, const std::string& folded) {
  return std::lower_bound(items.begin(), items.end(), folded,
                          [](const T& item, const std::string& f) { return item.folded < f; });
}

template <class T>
T* FindIn(std::vector<T>& items, std::string_view name) {
  const std::string folded = FoldName(name);
  auto it = LowerBound(items, folded);
  return (it != items.end() && it->folded == folded) ? &*it : nullptr;
}

template <class T>
const T* FindIn(const std::vector<T>& items, std::string_view name) {
  return FindIn(const_cast<std::vector<T>&>(items), name);
}

const KeyNode* FindKey(const KeyNode& root, const std::vector<std::string>& path) {
  const KeyNode* node = &root;
  for (const std::string& part : path) {
    node = FindIn(node->subkeys, part);
    if (!node) return nullptr;
  }
  return node;
}

KeyNode* FindKey(KeyNode& root, const std::vector<std::string>& path) {
  return const_cast<KeyNode*>(FindKey(static_cast<const KeyNode&>(root), path));
}

// Finds or creates the key; `created` tells whether anything was added.
KeyNode& CreateKeyPath(KeyNode& root, const std::vector<std::string>& path, bool& created) {
  KeyNode* node = &root;
  for (const std::string& part : path) {
    std::string folded = FoldName(part);
    auto it = LowerBound(node->subkeys, folded);
    if (it == node->subkeys.end() || it->folded != folded) {
      it = node->subkeys.insert(it, KeyNode{part, std::move(folded), {}, {}});
      created = true;
    }
    node = &*it;
  }
  return *node;
}

// A value of the declared type, other members cleared; nullopt when it cannot be stored.
std::optional<RegValue> Normalized(const RegValue& v) {
  switch (v.type) {
    case RegType::Dword:
      if (v.number > 0xFFFFFFFFu) return std::nullopt;
      return RegValue::Dword(static_cast<std::uint32_t>(v.number));
    case RegType::Qword:
      return RegValue::Qword(v.number);
    case RegType::String:
      if (!IsValidUtf8(v.text)) return std::nullopt;
      return RegValue::String(v.text);
    case RegType::Binary:
      return RegValue::Binary(v.bytes);
  }
  return std::nullopt;
}

// ---- file format ------------------------------------------------------------------------------

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::uint8_t> FromHex(const std::string& hex, const std::string& where) {
  if (hex.size() % 2 != 0) throw FormatError(where + ": binary data has an odd number of hex digits");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw FormatError(where + ": binary data is not hex");
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

std::uint64_t ParseDecimal64(const std::string& text, const std::string& where) {
  if (text.empty() || text.size() > 20) throw FormatError(where + ": qword data is not a decimal number");
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw FormatError(where + ": qword data is not a decimal number");
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) throw FormatError(where + ": qword data is out of range");
    v = v * 10 + digit;
  }
  return v;
}

json ValueToJson(const RegValue& v) {
  switch (v.type) {
    case RegType::Dword:
      return {{"type", "dword"}, {"data", v.number}};
    case RegType::Qword:
      return {{"type", "qword"}, {"data", std::to_string(v.number)}};
    case RegType::String:
      return {{"type", "string"}, {"data", v.text}};
    case RegType::Binary:
      return {{"type", "binary"}, {"data", ToHex(v.bytes)}};
  }
  return {};
}

RegValue ValueFromJson(const json& j, const std::string& where) {
  if (!j.is_object()) throw FormatError(where + ": a value must be an object");
  const auto type = j.find("type");
  const auto data = j.find("data");
  if (type == j.end() || !type->is_string() || data == j.end())
    throw FormatError(where + ": a value needs \"type\" and \"data\"");
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "dword") {
    if (!data->is_number_unsigned() || data->get<std::uint64_t>() > 0xFFFFFFFFu)
      throw FormatError(where + ": dword data must be an integer 0..4294967295");
    return RegValue::Dword(data->get<std::uint32_t>());
  }
  if (t == "qword") {
    if (!data->is_string()) throw FormatError(where + ": qword data must be a decimal string");
    return RegValue::Qword(ParseDecimal64(data->get_ref<const std::string&>(), where));
  }
  if (t == "string") {
    if (!data->is_string()) throw FormatError(where + ": string data must be a string");
    return RegValue::String(data->get<std::string>());
  }
  if (t == "binary") {
    if (!data->is_string()) throw FormatError(where + ": binary data must be a hex string");
    return RegValue::Binary(FromHex(data->get_ref<const std::string&>(), where));
  }
  throw FormatError(where + ": unknown value type \"" + t + "\"");
}

json KeyToJson(const KeyNode& key) {
  json out = json::object();
  if (!key.values.empty()) {
    json& values = out["values"] = json::object();
    for (const ValueEntry& v : key.values) values[v.name] = ValueToJson(v.value);
  }
  if (!key.subkeys.empty()) {
    json& keys = out["keys"] = json::object();
    for (const KeyNode& k : key.subkeys) keys[k.name] = KeyToJson(k);
  }
  return out;
}

void KeyFromJson(const json& j, KeyNode& key, const std::string& where, std::size_t depth) {
  if (depth > kMaxKeyDepth) throw FormatError("keys nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
  if (!j.is_object()) throw FormatError(where + ": a key must be an object");
  for (const auto& [member, content] : j.items()) {
    if (member != "values" && member != "keys") throw FormatError(where + ": unknown member \"" + member + "\"");
    if (!content.is_object()) throw FormatError(where + ": \"" + member + "\" must be an object");
  }
  // Objects iterate in byte order of their names; entries are kept in folded order, so sort after.
  if (const auto values = j.find("values"); values != j.end()) {
    for (const auto& [name, v] : values->items()) {
      const std::string at = where + "\\" + name;
      key.values.push_back({name, FoldName(name), ValueFromJson(v, at)});
    }
    std::sort(key.values.begin(), key.values.end(),
              [](const ValueEntry& a, const ValueEntry& b) { return a.folded < b.folded; });
    for (std::size_t i = 1; i < key.values.size(); ++i) {
      if (key.values[i].folded == key.values[i - 1].folded)
        throw FormatError(where + ": values \"" + key.values[i - 1].name + "\" and \"" + key.values[i].name +
                          "\" differ only in case");
    }
  }
  if (const auto keys = j.find("keys"); keys != j.end()) {
    for (const auto& [name, k] : keys->items()) {
      if (name.empty() || name.find('\\') != std::string::npos)
        throw FormatError(where + ": key name \"" + name + "\" is empty or holds a backslash");
      KeyNode child{name, FoldName(name), {}, {}};
      KeyFromJson(k, child, where + "\\" + name, depth + 1);
      key.subkeys.push_back(std::move(child));
    }
    std::sort(key.subkeys.begin(), key.subkeys.end(),
              [](const KeyNode& a, const KeyNode& b) { return a.folded < b.folded; });
    for (std::size_t i = 1; i < key.subkeys.size(); ++i) {
      if (key.subkeys[i].folded == key.subkeys[i - 1].folded)
        throw FormatError(where + ": keys \"" + key.subkeys[i - 1].name + "\" and \"" + key.subkeys[i].name +
                          "\" differ only in case");
    }
  }
}

std::string SerializeStore(const KeyNode& root) {
  json doc = json::object();
  doc["format"] = kFormatName;
  doc["version"] = kFormatVersion;
  doc["root"] = KeyToJson(root);
  return doc.dump(1, '\t') + "\n";
}

enum class StoreState { Missing, Good, Corrupt, Newer, Unreadable };

struct ParseResult {
  StoreState state = StoreState::Good;
  KeyNode tree;
  std::string problem;
};

ParseResult ParseStore(const std::string& text) {
  ParseResult r;
  try {
    const json doc = json::parse(text);
    if (!doc.is_object()) throw FormatError("not a JSON object");
    const auto format = doc.find("format");
    if (format == doc.end() || *format != kFormatName) throw FormatError("not a registry store (\"format\")");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() == 0)
      throw FormatError("no valid \"version\"");
    if (version->get<std::uint64_t>() > static_cast<std::uint64_t>(kFormatVersion)) {
      r.state = StoreState::Newer;
      r.problem = "written by a newer version (format version " + version->dump() + ")";
      return r;
    }
    const auto root = doc.find("root");
    if (root == doc.end()) throw FormatError("no \"root\" key");
    KeyFromJson(*root, r.tree, "root", 0);
  } catch (const std::exception& e) {  // json::exception or FormatError
    r = ParseResult{};
    r.state = StoreState::Corrupt;
    r.problem = std::string("corrupt: ") + e.what();
  }
  return r;
}

// ---- files ------------------------------------------------------------------------------------

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Removes a temporary file unless it was renamed into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

bool Flock(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Snapshot {
  StoreState state = StoreState::Missing;
  std::string text;  // the file's bytes
  KeyNode tree;
  std::string problem;  // for every state but Good and Missing
  int error = 0;        // errno of an Unreadable file
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

// The parsed tree of each file, reused while the file holds the same bytes. Reading a small
// file is cheap; parsing it is not. Bytes rather than (inode, size, mtime): a freed inode comes
// back soon, and mtime ticks coarsely, so two versions of equal size written within one tick
// could look alike, and a writer working from the older one would lose the other's change.
class SnapshotCache {
 public:
  SnapshotPtr Find(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    return (it != entries_.end() && it->second->text == text) ? it->second : nullptr;
  }
  void Put(const std::string& path, SnapshotPtr snap) {
    std::lock_guard lock(mutex_);
    entries_[path] = std::move(snap);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, SnapshotPtr> entries_;
};

SnapshotCache& Cache() {
  static SnapshotCache cache;
  return cache;
}

std::string StoreFileName(RegRoot root) { return root == RegRoot::CurrentUser ? "hkcu.json" : "hklm.json"; }
mode_t FileMode(RegRoot root) { return root == RegRoot::CurrentUser ? 0600 : 0644; }
mode_t DirMode(RegRoot root) { return root == RegRoot::CurrentUser ? 0700 : 0755; }

// Reads and parses the store file; the caller holds the lock file. Reports problems of a file
// once per version of it (the first reader that parses it), and sets this thread's LastError
// every time.
SnapshotPtr LoadSnapshot(const std::string& path) {
  auto fail = [&](int err, std::string what) {
    auto snap = std::make_shared<Snapshot>();
    snap->state = StoreState::Unreadable;
    snap->error = err;
    snap->problem = path + ": " + std::move(what) + ": " + ErrnoText(err);
    ReportProblem(snap->problem);
    return snap;
  };

  // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
  UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK);
  if (!fd) {
    if (errno == ENOENT) return std::make_shared<Snapshot>();
    return fail(errno, "cannot open");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno, "cannot stat");
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");

  auto snap = std::make_shared<Snapshot>();
  if (st.st_size > kMaxFileSize) {
    snap->state = StoreState::Corrupt;
    snap->problem = path + ": corrupt: file too large (" + std::to_string(st.st_size) + " bytes); read as empty";
    ReportProblem(snap->problem);
    return snap;  // not cached: the cache knows files by their bytes, and these were not read
  }
  {
    std::string& text = snap->text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno, "cannot read");
      if (n == 0) break;  // shrank under us: parse what is there, which a parse error will show
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (SnapshotPtr cached = Cache().Find(path, text)) {
      if (cached->state != StoreState::Good) SetProblem(cached->problem);
      return cached;
    }
    ParseResult parsed = ParseStore(text);
    snap->state = parsed.state;
    snap->tree = std::move(parsed.tree);
    snap->problem = std::move(parsed.problem);
  }
  if (snap->state != StoreState::Good) {
    snap->problem = path + ": " + snap->problem + "; read as empty";
    ReportProblem(snap->problem);
  }
  Cache().Put(path, snap);
  return snap;
}

// Creates `dir` and its missing parents with `mode`.
int MakeDirectories(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (const int err = MakeDirectories(dir.substr(0, slash), mode); err != 0) return err;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string ParentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Moves a damaged store aside so that a fresh write keeps its bytes: "<file>.corrupt", or
// "<file>.corrupt.N" when earlier copies exist. The caller holds the exclusive lock.
int MoveAside(const std::string& path, std::string& movedTo) {
  for (int n = 0; n < 1000; ++n) {
    const std::string target = path + ".corrupt" + (n == 0 ? std::string() : "." + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      movedTo = target;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: other writers are held off by the lock.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), target.c_str()) != 0) return errno;
    movedTo = target;
    return 0;
  }
  return EEXIST;
}

// Replaces `path` with `text`: temp file, fsync, rename, fsync of the folder.
int WriteAtomically(const std::string& path, const std::string& text, mode_t mode) {
  std::string tempPath = path + ".tmp.XXXXXX";
  UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
  if (!fd) return errno;
  TempFileGuard guard(tempPath);
  if (::fchmod(fd.get(), mode) != 0) return errno;
  if (!WriteAll(fd.get(), text)) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return errno;
  guard.Release();
  UniqueFd dirFd = OpenFile(ParentDirectory(path), O_RDONLY | O_DIRECTORY);
  // Some file systems cannot fsync a folder (EINVAL); the data itself is already on disk.
  if (dirFd && ::fsync(dirFd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

struct StorePaths {
  std::string dir;
  std::string file;
  std::string lock;
};

std::optional<StorePaths> PathsOf(RegRoot root) {
  std::string dir = RegistryStore::RootDirectory(root);
  if (dir.empty()) return std::nullopt;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string file = dir + "/" + StoreFileName(root);
  std::string lock = file + ".lock";
  return StorePaths{std::move(dir), std::move(file), std::move(lock)};
}

const KeyNode& EmptyTree() {
  static const KeyNode empty;
  return empty;
}

// Runs `fn` on the current tree of `root` (empty when there is no readable file). Creates nothing.
template <class Fn>
auto ReadTree(RegRoot root, Fn&& fn) {
  SetProblem({});
  const auto paths = PathsOf(root);
  if (!paths) {
    SetProblem("registry: no folder for the store (HOME is not set)");
    return fn(EmptyTree());
  }
  SnapshotPtr snap;
  {
    // Without a lock file nobody has written yet; the store is replaced by rename, so an
    // unlocked reader still sees a whole file.
    UniqueFd lock = OpenFile(paths->lock, O_RDONLY);
    if (lock) Flock(lock.get(), LOCK_SH);
    snap = LoadSnapshot(paths->file);
  }
  return fn(snap->state == StoreState::Good ? snap->tree : EmptyTree());
}

// Outcome of a change to the tree.
struct Change {
  RegStatus status = ERROR_SUCCESS;
  bool modified = false;
};

// Read-modify-write of `root` under the exclusive lock. `mayCreate` false: a change that can only
// remove things, which finds nothing to remove when the folder does not exist.
template <class Fn>
RegStatus MutateTree(RegRoot root, bool mayCreate, Fn&& change) {
  SetProblem({});
  const auto paths = PathsOf(root);
  if (!paths) {
    SetProblem("registry: no folder for the store (HOME is not set)");
    return ERROR_PATH_NOT_FOUND;
  }
  if (!mayCreate) {
    struct stat st {};
    if (::stat(paths->dir.c_str(), &st) != 0 && errno == ENOENT) return ERROR_FILE_NOT_FOUND;
  }
  if (const int err = MakeDirectories(paths->dir, DirMode(root)); err != 0) {
    SetProblem(paths->dir + ": cannot create the folder: " + ErrnoText(err));
    return StatusFromErrno(err);
  }
  UniqueFd lock = OpenFile(paths->lock, O_RDWR | O_CREAT, FileMode(root));
  if (!lock) {
    const int err = errno;
    SetProblem(paths->lock + ": cannot open: " + ErrnoText(err));
    return StatusFromErrno(err);
  }
  if (!Flock(lock.get(), LOCK_EX)) {
    const int err = errno;
    SetProblem(paths->lock + ": cannot lock: " + ErrnoText(err));
    return StatusFromErrno(err);
  }

  const SnapshotPtr snap = LoadSnapshot(paths->file);
  switch (snap->state) {
    case StoreState::Unreadable:
      return StatusFromErrno(snap->error);  // never write over a file we could not read
    case StoreState::Newer:
      return ERROR_NOT_SUPPORTED;  // left for the version that understands it
    default:
      break;
  }
  const bool corrupt = snap->state == StoreState::Corrupt;
  KeyNode tree = corrupt ? KeyNode{} : snap->tree;
  const Change result = change(tree);
  if (result.status != ERROR_SUCCESS || !result.modified) return result.status;

  if (corrupt) {
    std::string movedTo;
    if (const int err = MoveAside(paths->file, movedTo); err != 0) {
      SetProblem(paths->file + ": corrupt and cannot be moved aside, left as it is: " + ErrnoText(err));
      return StatusFromErrno(err);
    }
    ReportProblem(paths->file + ": corrupt store kept as " + movedTo + "; writing a new one");
  }

  std::string text;
  try {
    text = SerializeStore(tree);
  } catch (const std::exception& e) {  // inputs are checked before they enter the tree
    SetProblem(paths->file + ": cannot encode the store: " + e.what());
    return ERROR_GEN_FAILURE;
  }
  if (const int err = WriteAtomically(paths->file, text, FileMode(root)); err != 0) {
    SetProblem(paths->file + ": cannot write: " + ErrnoText(err));
    return StatusFromErrno(err);
  }
  auto fresh = std::make_shared<Snapshot>();
  fresh->state = StoreState::Good;
  fresh->text = std::move(text);
  fresh->tree = std::move(tree);
  Cache().Put(paths->file, std::move(fresh));
  return ERROR_SUCCESS;
}

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
  if (std::string home = Environment("HOME"); !home.empty()) return home;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string RegistryStore::RootDirectory(RegRoot root) {
  if (root == RegRoot::LocalMachine) {
    if (std::string dir = Environment("VONDRA_HKLM_DIR"); !dir.empty()) return dir;
    return "/etc/lumavist-registry";
  }
  if (std::string dir = Environment("VONDRA_HKCU_DIR"); !dir.empty()) return dir;
  // A relative XDG_CONFIG_HOME is invalid and to be ignored.
  if (std::string xdg = Environment("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/')
    return xdg + "/lumavist-registry";
  if (std::string home = HomeDirectory(); !home.empty()) return home + "/.config/lumavist-registry";
  return {};
}

RegStatus RegistryStore::SetValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) {
  SetProblem({});
  const auto path = SplitKeyPath(key);
  const auto stored = Normalized(value);
  if (!path || !stored || !IsValidUtf8(name)) return ERROR_INVALID_PARAMETER;
  return MutateTree(root, true, [&](KeyNode& tree) {
    Change c;
    KeyNode& node = CreateKeyPath(tree, *path, c.modified);
    std::string folded = FoldName(name);
    auto it = LowerBound(node.values, folded);
    if (it != node.values.end() && it->folded == folded) {
      if (it->value != *stored) {
        it->value = *stored;  // the name keeps the spelling it was created with
        c.modified = true;
      }
    } else {
      node.values.insert(it, ValueEntry{std::string(name), std::move(folded), *stored});
      c.modified = true;
    }
    return c;
  });
}

RegStatus RegistryStore::SetValues(RegRoot root, std::string_view key,
                                   const std::vector<std::pair<std::string, RegValue>>& values) {
  SetProblem({});
  const auto path = SplitKeyPath(key);
  if (!path) return ERROR_INVALID_PARAMETER;
  std::vector<RegValue> stored;
  stored.reserve(values.size());
  for (const auto& [name, value] : values) {
    auto v = Normalized(value);
    if (!v || !IsValidUtf8(name)) return ERROR_INVALID_PARAMETER;
    stored.push_back(std::move(*v));
  }
  return MutateTree(root, true, [&](KeyNode& tree) {
    Change c;
    KeyNode& node = CreateKeyPath(tree, *path, c.modified);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::string folded = FoldName(values[i].first);
      auto it = LowerBound(node.values, folded);
      if (it != node.values.end() && it->folded == folded) {
        if (it->value != stored[i]) {
          it->value = stored[i];
          c.modified = true;
        }
      } else {
        node.values.insert(it, ValueEntry{values[i].first, std::move(folded), stored[i]});
        c.modified = true;
      }
    }
    return c;
  });
}

std::optional<RegValue> RegistryStore::GetValue(RegRoot root, std::string_view key, std::string_view name) {
  return ReadTree(root, [&](const KeyNode& tree) -> std::optional<RegValue> {
    const auto path = SplitKeyPath(key);
    if (!path || !IsValidUtf8(name)) return std::nullopt;
    const KeyNode* node = FindKey(tree, *path);
    if (!node) return std::nullopt;
    const ValueEntry* entry = FindIn(node->values, name);
    if (!entry) return std::nullopt;
    return entry->value;
  });
}

std::vector<std::optional<RegValue>> RegistryStore::GetValues(RegRoot root, std::string_view key,
                                                              const std::vector<std::string_view>& names) {
  return ReadTree(root, [&](const KeyNode& tree) {
    std::vector<std::optional<RegValue>> values(names.size());
    const auto path = SplitKeyPath(key);
    const KeyNode* node = path ? FindKey(tree, *path) : nullptr;
    if (!node) return values;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!IsValidUtf8(names[i])) continue;
      if (const ValueEntry* entry = FindIn(node->values, names[i])) values[i] = entry->value;
    }
    return values;
  });
}

RegStatus RegistryStore::DeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  SetProblem({});
  const auto path = SplitKeyPath(key);
  if (!path || !IsValidUtf8(name)) return ERROR_INVALID_PARAMETER;
  return MutateTree(root, false, [&](KeyNode& tree) {
    KeyNode* node = FindKey(tree, *path);
    ValueEntry* entry = node ? FindIn(node->values, name) : nullptr;
    if (!entry) return Change{ERROR_FILE_NOT_FOUND, false};
    node->values.erase(node->values.begin() + (entry - node->values.data()));
    return Change{ERROR_SUCCESS, true};
  });
}

RegStatus RegistryStore::CreateKey(RegRoot root, std::string_view key) {
  SetProblem({});
  const auto path = SplitKeyPath(key);
  if (!path) return ERROR_INVALID_PARAMETER;
  if (path->empty()) return ERROR_SUCCESS;  // the root always exists
  return MutateTree(root, true, [&](KeyNode& tree) {
    Change c;
    CreateKeyPath(tree, *path, c.modified);
    return c;
  });
}

RegStatus RegistryStore::DeleteKey(RegRoot root, std::string_view key) {
  SetProblem({});
  const auto path = SplitKeyPath(key);
  if (!path) return ERROR_INVALID_PARAMETER;
  if (path->empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
  return MutateTree(root, false, [&](KeyNode& tree) {
    const std::vector<std::string> parentPath(path->begin(), path->end() - 1);
    KeyNode* parent = FindKey(tree, parentPath);
    KeyNode* node = parent ? FindIn(parent->subkeys, path->back()) : nullptr;
    if (!node) return Change{ERROR_FILE_NOT_FOUND, false};
    parent->subkeys.erase(parent->subkeys.begin() + (node - parent->subkeys.data()));
    return Change{ERROR_SUCCESS, true};
  });
}

bool RegistryStore::KeyExists(RegRoot root, std::string_view key) {
  return ReadTree(root, [&](const KeyNode& tree) {
    const auto path = SplitKeyPath(key);
    return path && FindKey(tree, *path) != nullptr;
  });
}

std::vector<std::string> RegistryStore::SubKeys(RegRoot root, std::string_view key) {
  return ReadTree(root, [&](const KeyNode& tree) {
    std::vector<std::string> names;
    const auto path = SplitKeyPath(key);
    if (const KeyNode* node = path ? FindKey(tree, *path) : nullptr) {
      for (const KeyNode& k : node->subkeys) names.push_back(k.name);
    }
    return names;
  });
}

std::vector<std::string> RegistryStore::ValueNames(RegRoot root, std::string_view key) {
  return ReadTree(root, [&](const KeyNode& tree) {
    std::vector<std::string> names;
    const auto path = SplitKeyPath(key);
    if (const KeyNode* node = path ? FindKey(tree, *path) : nullptr) {
      for (const ValueEntry& v : node->values) names.push_back(v.name);
    }
    return names;
  });
}

std::optional<std::uint32_t> RegistryStore::GetDword(RegRoot root, std::string_view key, std::string_view name) {
  const auto v = GetValue(root, key, name);
  if (!v || v->type != RegType::Dword) return std::nullopt;
  return static_cast<std::uint32_t>(v->number);
}

std::optional<std::string> RegistryStore::GetString(RegRoot root, std::string_view key, std::string_view name) {
  auto v = GetValue(root, key, name);
  if (!v || v->type != RegType::String) return std::nullopt;
  return std::move(v->text);
}

std::optional<std::vector<std::uint8_t>> RegistryStore::GetBinary(RegRoot root, std::string_view key,
                                                                  std::string_view name) {
  auto v = GetValue(root, key, name);
  if (!v || v->type != RegType::Binary) return std::nullopt;
  return std::move(v->bytes);
}

std::string RegistryStore::LastError() { return t_lastError; }

}  // namespace platform
