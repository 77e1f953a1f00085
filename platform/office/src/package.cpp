/*
 * Unpacks a zip-based document into a list of named parts in memory and packs such a list into a
 * new archive. FromFile reads the bytes and passes them to FromBytes, which enforces the size and
 * entry limits while unpacking. Lookups and edits then touch the list alone, until ToBytes builds
 * an archive from it and SaveAs puts that in place of the target. The zip library is reached
 * through a call table, so both conversions fetch it first and throw when it is not available.
 */
#include "office/package.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/zip_module.h"

namespace office {
namespace {

// Discards instead of closing, because the archive is opened for reading and has nothing to write
// back.
struct ArchiveCloser {
  const ZipCalls* z;
  void operator()(zip_t* archive) const { z->discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
  const ZipCalls* z;
  void operator()(zip_file_t* f) const { z->closeEntry(f); }
};

// The message belongs to the error object, so it is copied before the object is finished. The
// caller must not use the error afterwards.
std::string ZipErrorText(const ZipCalls* z, zip_error_t* error) {
  std::string text = z->errorText(error);
  z->errorFini(error);
  return text;
}

const ZipCalls* CallsOf(const platform::ZipModule& zip) {
  const ZipCalls* z = zip.Calls();
  if (!z) throw DocumentError(zip.Error());
  return z;
}

}  // namespace

const platform::ZipModule& TheZipModule() {
  static const platform::ZipModule module("Reading and writing documents");
  return module;
}

Package Package::FromBytes(const std::uint8_t* data, std::size_t size, const platform::ZipModule& zip) {
  if (size > kMaxPackageBytes) throw DocumentError("the document is too large");
  if (size == 0) throw DocumentError("not a valid document package: the file is empty");
  const ZipCalls* z = CallsOf(zip);
  zip_error_t error;
  z->errorInit(&error);
  // The 0 leaves `data` with the caller. It has to stay valid until the archive is discarded,
  // which happens before this function returns.
  zip_source_t* source = z->sourceBufferCreate(data, size, 0, &error);
  if (!source) throw DocumentError("cannot read the document: " + ZipErrorText(z, &error));
  Archive archive(z->openFromSource(source, ZIP_RDONLY | ZIP_CHECKCONS, &error), ArchiveCloser{z});
  if (!archive) {
    // An archive that opened owns the source; after a failed open it is still ours to free.
    z->sourceFree(source);
    throw DocumentError("not a valid document package: " + ZipErrorText(z, &error));
  }
  z->errorFini(&error);

  const zip_int64_t count = z->entryCount(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxPackageEntries)
    throw DocumentError("the document package has too many entries");
  Package package;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    z->statInit(&st);
    if (z->statIndex(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
      throw DocumentError("damaged entry in the document package");
    std::string name = st.name;
    if (name.empty() || name.back() == '/') continue;  // folders carry nothing
    // Without a recorded size the checks below would have nothing to compare, so such an entry is
    // refused too.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
      throw DocumentError("the part " + name + " is too large");
    // Declared sizes are added up before the buffer is allocated, so a small archive that expands
    // enormously is refused early.
    total += st.size;
    if (total > kMaxPackageBytes) throw DocumentError("the document expands beyond the size limit");
    // Lookups stop at the first match, so a second part of the same name could never be reached.
    if (package.Has(name)) throw DocumentError("the part " + name + " appears twice");
    std::unique_ptr<zip_file_t, FileCloser> file(z->openEntry(archive.get(), static_cast<zip_uint64_t>(i), 0),
                                                 FileCloser{z});
    if (!file) throw DocumentError("cannot open the part " + name + ": " + z->archiveErrorText(archive.get()));
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    std::size_t got = 0;
    // One read may deliver less than was asked for.
    while (got < bytes.size()) {
      const zip_int64_t n = z->readEntry(file.get(), bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // The entry must end exactly where its declared size says, so one more read has to return 0.
    // Reaching the end is also where libzip compares the checksum.
    char extra;
    if (got != bytes.size() || z->readEntry(file.get(), &extra, 1) != 0)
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
  // Kept outside the try block because its errors already name the path, which would otherwise
  // appear twice.
  const std::string bytes = ReadWholeFile(path);
  try {
    return FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const DocumentError& e) {
    throw DocumentError(path + ": " + e.what());
  }
}

// Names are compared exactly, so "xl/Workbook.xml" and "xl/workbook.xml" are different parts.
bool Package::Has(const std::string& name) const {
  for (const Part& p : parts_)
    if (p.name == name) return true;
  return false;
}

// The reference points into the package, so a later Put or Remove may invalidate it.
const std::string& Package::Get(const std::string& name) const {
  for (const Part& p : parts_)
    if (p.name == name) return p.bytes;
  throw DocumentError("the document lacks its part " + name);
}

// An existing part is replaced where it stands and keeps its place in the archive; a new one goes
// to the end.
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

std::string Package::ToBytes(const platform::ZipModule& zip) const {
  const ZipCalls* z = CallsOf(zip);
  zip_error_t error;
  z->errorInit(&error);
  zip_source_t* buffer = z->sourceBufferCreate(nullptr, 0, 0, &error);
  if (!buffer) throw DocumentError("cannot build the document: " + ZipErrorText(z, &error));
  z->sourceKeep(buffer);  // read back after the archive is closed
  zip_t* archive = z->openFromSource(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    // Two references are held at this point, one from creating the source and one from keeping it,
    // and the failed open took neither.
    z->sourceFree(buffer);
    z->sourceFree(buffer);
    throw DocumentError("cannot build the document: " + ZipErrorText(z, &error));
  }
  z->errorFini(&error);
  // Takes the message before discarding the archive that owns it, then drops the kept reference.
  // It always throws, and the code after each call relies on that.
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + z->archiveErrorText(archive);
    z->discard(archive);
    z->sourceFree(buffer);
    throw DocumentError(text);
  };
  for (const Part& p : parts_) {
    // The bytes are not copied here; the library reads them during close, so the parts must not
    // change before then.
    zip_source_t* s = z->sourceBuffer(archive, p.bytes.data(), p.bytes.size(), 0);
    if (!s) fail("cannot add " + p.name);
    if (z->addFile(archive, p.name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      // A source passes to the archive only when the entry was added.
      z->sourceFree(s);
      fail("cannot add " + p.name);
    }
  }
  // A failed close leaves the archive open, so `fail` can still discard it.
  if (z->close(archive) != 0) fail("cannot build the document");

  std::string out;
  if (z->sourceOpen(buffer) != 0) {
    z->sourceFree(buffer);
    throw DocumentError("cannot read the built document");
  }
  char chunk[65536];
  zip_int64_t n;
  while ((n = z->sourceRead(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  z->sourceClose(buffer);
  z->sourceFree(buffer);
  // Tested after the clean-up, so a read error releases the buffer as well.
  if (n < 0) throw DocumentError("cannot read the built document");
  return out;
}

void Package::SaveAs(const std::string& path) const {
  // The archive is complete before the target is touched, so a packing error leaves the old file
  // as it was.
  const std::string bytes = ToBytes();
  const int rc = platform::ReplaceFileAtomically(
      path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (rc != 0) throw DocumentError("cannot write " + path + ": " + std::strerror(rc));
}

}  // namespace office
