// An inotify watch over a few folders: what was created, deleted or moved in them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lumavist::browse {

struct FolderEvent {
  std::filesystem::path folder;  // the watched folder the change happened in
  std::string name;              // the entry's name, empty when the folder itself went
  bool isDirectory = false;
  bool gone = false;             // deleted or moved away (else created, moved in or written)
};

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  bool Watch(const std::filesystem::path& folder);
  void Unwatch(const std::filesystem::path& folder);
  void UnwatchAll();
  bool Watching(const std::filesystem::path& folder) const;
  // Events that arrived, waiting at most `timeoutMs` for the first.
  std::vector<FolderEvent> Take(int timeoutMs = 0);

 private:
  int fd_ = -1;
  std::map<int, std::filesystem::path> folders_;
};

}  // namespace lumavist::browse
