// The update component's log. Each line names the place that wrote it by a number:
// "(<number>): <message>\n". Lines always go to the debugger output; to the file only
// when it existed when the component started (the component never creates it).
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace lumavist::update {

class UpdateLog {
 public:
  // Opens `path`, emptied, when it exists; otherwise file logging stays off.
  void open(const std::filesystem::path& path);
  void close();
  bool is_open() const;
  // The message is formatted printf-style and cut to 4,095 bytes.
  void write(int site, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  mutable std::mutex lock_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace lumavist::update
