// The task library's diagnostic log. It writes only to a file that already exists: a user
// or support engineer turns it on by creating the file, the program never does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumavist::core {

// Opens `path` for logging when the file exists (it is emptied); otherwise logging stays
// off. Replaces a log opened before. Returns whether a log is open.
bool ostrel_log_open(const std::filesystem::path& path);
void ostrel_log_close();
bool ostrel_log_is_open();

// Writes one line when a log is open: "[yy-mm-dd HH:MM:SS]<tid> <source>(<line>): <message>\r\n"
// with the bracketed local time and thread id, `source` cut after its last '\' or '/',
// the message formatted printf-style (%ls takes char16_t text) and cut to 4,095 bytes.
void ostrel_log(const char* source_file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The line as ostrel_log writes it, for a given time and thread id.
std::string ostrel_log_line(std::chrono::system_clock::time_point when, std::uint32_t thread_id,
                            std::string_view source_file, int line, std::string_view message);

}  // namespace lumavist::core
