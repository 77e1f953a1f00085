// The zip package under .docx and .xlsx files: every entry held in memory, in its order,
// so that parts can be read, changed, added and the whole written back atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class ZipModule;
}

namespace office {

// Every failure of the document layer: a file that cannot be read, is not a package,
// lacks a part or is damaged, or cannot be written. The text says which and where.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ceilings that keep a hostile archive from exhausting memory.
inline constexpr std::size_t kMaxPackageEntries = 10000;
inline constexpr std::uint64_t kMaxPartBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;

// The libzip module packages are read and written with (loaded with the first package); without
// it reading or writing a package throws a DocumentError naming it.
const platform::ZipModule& TheZipModule();

class Package {
 public:
  struct Part {
    std::string name;
    std::string bytes;
  };

  // Throws DocumentError when the bytes are not a consistent zip archive or exceed the ceilings.
  static Package FromBytes(const std::uint8_t* data, std::size_t size,
                           const platform::ZipModule& zip = TheZipModule());
  static Package FromFile(const std::string& path);

  bool Has(const std::string& name) const;
  // Throws DocumentError naming the part when it is missing.
  const std::string& Get(const std::string& name) const;
  void Put(const std::string& name, std::string bytes);  // replaces or appends
  void Remove(const std::string& name);
  const std::vector<Part>& Parts() const { return parts_; }

  std::string ToBytes(const platform::ZipModule& zip = TheZipModule()) const;
  // Temporary file beside the target, then rename: the old file survives any failure.
  void SaveAs(const std::string& path) const;

 private:
  std::vector<Part> parts_;
};

// Reads a whole file, refusing anything above kMaxPackageBytes.
std::string ReadWholeFile(const std::string& path);

}  // namespace office
