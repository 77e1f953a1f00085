// Makes a new edition key pair: writes the private key file (mode 0600, never
// overwritten) and the C++ source of the public key record that the program compiles in.
//   edition_keygen PRIVATE_KEY_FILE PUBLIC_KEY_SOURCE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "edition_keys.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PRIVATE_KEY_FILE PUBLIC_KEY_SOURCE\n", argv[0]);
    return 2;
  }
  const auto key = edition_tools::GenerateKeyPair();
  if (!key) {
    std::fprintf(stderr, "edition_keygen: no key could be made (random source unavailable?)\n");
    return 1;
  }
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string text = edition_tools::FormatPrivateKeyFile(*key);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::fsync(fd) != 0 || ::close(fd) != 0 || !written) {
    std::fprintf(stderr, "edition_keygen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::ofstream source(argv[2], std::ios::binary | std::ios::trunc);
  source << edition_tools::FormatPublicKeySource(*key);
  if (!source.flush()) {
    std::fprintf(stderr, "edition_keygen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("private key: %s (keep it out of any repository)\npublic key record: %s\n", argv[1], argv[2]);
  return 0;
}
