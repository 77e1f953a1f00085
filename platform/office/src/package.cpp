#include "office/package.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace office {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string ZipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

Package Package::FromBytes(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxPackageBytes) throw DocumentError("the document is too large");
  if (size == 0) throw DocumentError("not a valid document package: the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (!source) throw DocumentError("cannot read the document: " + ZipErrorText(&error));
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    throw DocumentError("not a valid document package: " + ZipErrorText(&error));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxPackageEntries)
    throw DocumentError("the document package has too many entries");
  Package package;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
      throw DocumentError("damaged entry in the document package");
    std::string name = st.name;
    if (name.empty() || name.back() == '/') continue;  // folders carry nothing
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
      throw DocumentError("the part " + name + " is too large");
    total += st.size;
    if (total > kMaxPackageBytes) throw DocumentError("the document expands beyond the size limit");
    if (package.Has(name)) throw DocumentError("the part " + name + " appears twice");
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!file) throw DocumentError("cannot open the part " + name + ": " + zip_strerror(archive.get()));
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    char extra;
    if (got != bytes.size() || zip_fread(file.get(), &extra, 1) != 0)
      throw DocumentError("the part " + name + " is damaged");
    package.parts_.push_back({std::move(name), std::move(bytes)});
  }
  return package;
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (const int error = platform::ReadRegularFile(path, static_cast<std::size_t>(kMaxPackageBytes), bytes); error != 0)
    throw DocumentError(path + ": " + platform::RegularFileErrorText(error));
  return bytes;
}

Package Package::FromFile(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  try {
    return FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const DocumentError& e) {
    throw DocumentError(path + ": " + e.what());
  }
}

bool Package::Has(const std::string& name) const {
  for (const Part& p : parts_)
    if (p.name == name) return true;
  return false;
}

const std::string& Package::Get(const std::string& name) const {
  for (const Part& p : parts_)
    if (p.name == name) return p.bytes;
  throw DocumentError("the document lacks its part " + name);
}

void Package::Put(const std::string& name, std::string bytes) {
  for (Part& p : parts_)
    if (p.name == name) {
      p.bytes = std::move(bytes);
      return;
    }
  parts_.push_back({name, std::move(bytes)});
}

void Package::Remove(const std::string& name) {
  std::erase_if(parts_, [&](const Part& p) { return p.name == name; });
}

std::string Package::ToBytes() const {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw DocumentError("cannot build the document: " + ZipErrorText(&error));
  zip_source_keep(buffer);  // read back after the archive is closed
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    zip_source_free(buffer);
    throw DocumentError("cannot build the document: " + ZipErrorText(&error));
  }
  zip_error_fini(&error);
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    throw DocumentError(text);
  };
  for (const Part& p : parts_) {
    zip_source_t* s = zip_source_buffer(archive, p.bytes.data(), p.bytes.size(), 0);
    if (!s) fail("cannot add " + p.name);
    if (zip_file_add(archive, p.name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      fail("cannot add " + p.name);
    }
  }
  if (zip_close(archive) != 0) fail("cannot build the document");

  std::string out;
  if (zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    throw DocumentError("cannot read the built document");
  }
  char chunk[65536];
  zip_int64_t n;
  while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (n < 0) throw DocumentError("cannot read the built document");
  return out;
}

void Package::SaveAs(const std::string& path) const {
  const std::string bytes = ToBytes();
  const int rc = platform::ReplaceFileAtomically(
      path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (rc != 0) throw DocumentError("cannot write " + path + ": " + std::strerror(rc));
}

}  // namespace office
