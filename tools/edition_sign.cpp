// Signs an edition document into an edition file with the edition private key.
//   edition_sign PRIVATE_KEY_FILE EDITION.xml OUTPUT.exml
// The document must be XML with the root `lumavist` and version "2"; the written file is
// decoded again with the key's public half and compared before the tool reports success.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "edition_keys.h"
#include "rsa_block.h"

namespace {

// Binary mode keeps the bytes exactly as stored, which matters for the signature. An empty file
// succeeds with an empty string.
bool ReadAll(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a failure. The output is opened only after the signed
// bytes have been checked, so a refused key or document leaves an earlier output file as it was.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PRIVATE_KEY_FILE EDITION.xml OUTPUT.exml\n", argv[0]);
    return 2;
  }
  std::string keyText, xml;
  if (!ReadAll(argv[1], keyText)) {
    std::perror(argv[1]);
    return 1;
  }
  const auto key = edition_tools::ParsePrivateKeyFile(keyText);
  if (!key) {
    std::fprintf(stderr, "edition_sign: %s is not an edition private key file\n", argv[1]);
    return 1;
  }
  if (!ReadAll(argv[2], xml)) {
    std::perror(argv[2]);
    return 1;
  }
  pugi::xml_document doc;
  // load_buffer parses a copy, so `xml` stays untouched and the signature covers the document's
  // own bytes, not a rewritten form of the tree.
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    std::fprintf(stderr, "edition_sign: %s: %s at offset %td\n", argv[2], parsed.description(), parsed.offset);
    return 1;
  }
  const pugi::xml_node root = doc.document_element();
  // pugixml answers a missing attribute with an empty string, so a root without a version is
  // refused here as well.
  if (std::string_view(root.name()) != "lumavist" || std::string_view(root.attribute("version").value()) != "2") {
    std::fprintf(stderr, "edition_sign: %s: the root must be <lumavist version=\"2\">\n", argv[2]);
    return 1;
  }

  const auto record = key->PublicRecord();
  std::vector<std::uint8_t> signedBytes, check;
  const std::vector<std::uint8_t> plain(xml.begin(), xml.end());
  // The limit applies to the signed size: 1048576 bytes are 8192 blocks of 128. At 117 document
  // bytes per block, that leaves room for 958464 bytes of XML.
  if (!lumavist::shell::RsaSignBlocks(plain, record, key->privateExponent, signedBytes) ||
      signedBytes.size() > 1048576 || lumavist::shell::ExmlDecrypt(signedBytes, record, check) != 0 ||
      check != plain) {
    std::fprintf(stderr, "edition_sign: signing failed (bad key, or the file would exceed 1 MiB)\n");
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(signedBytes.data()), static_cast<std::streamsize>(signedBytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "edition_sign: cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("%s: %zu blocks\n", argv[3], signedBytes.size() / 128);
  return 0;
}
