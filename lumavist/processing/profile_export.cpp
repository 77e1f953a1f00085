/*
 * Turns the samples of a line profile into text, a workbook or log records. One coloured sample
 * makes text and workbook use the colour layout for every row, so rows keep one shape. Text is
 * built whole in memory and then handed on for a single replacement of the file. Samples are
 * indexed red, green, blue throughout.
 */
#include "processing/profile_export.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdint>

#include "office/new_workbook.h"
#include "office/package.h"
#include "platform/atomic_file.h"

namespace lumavist::processing {
namespace {

constexpr const char* kLineEnd = "\r\n";

void AppendNumber(std::string& out, long long v) { out.append(std::to_string(v)); }

}  // namespace

std::int32_t ProfileLuminance(const ProfileSample& s, std::int32_t max) {
  // For red 100, green 150, blue 200 the sum is 88.05 + 29.9 + 22.8 = 140.75, and the cast drops
  // the fraction to give 140.
  const double sum = 0.587 * s[1] + 0.299 * s[0] + 0.114 * s[2];
  const auto v = static_cast<std::int32_t>(sum);
  return v > max ? max : v;
}

bool IsColourProfile(const std::vector<ProfileSample>& samples) {
  for (const ProfileSample& s : samples)
    if (s[0] != s[1] || s[0] != s[2]) return true;
  return false;
}

std::string ProfileExportText(const std::vector<ProfileSample>& samples, std::int32_t max,
                              const ProfileColumns& columns) {
  std::string out;
  const bool colour = IsColourProfile(samples);
  for (const ProfileSample& s : samples) {
    if (!colour) {
      // `columns` has no say here: a grey profile writes its one value even with brightness
      // unchosen.
      AppendNumber(out, ProfileLuminance(s, max));
      out.append(kLineEnd);
      continue;
    }
    // Reset for each line, so tabs fall only between chosen columns. Green and blue alone of {1,
    // 2, 3} give "2", a tab and "3"; no chosen column leaves just the line end.
    bool first = true;
    const auto column = [&](bool chosen, long long v) {
      if (!chosen) return;
      if (!first) out.push_back('\t');
      first = false;
      AppendNumber(out, v);
    };
    column(columns.red, s[0]);
    column(columns.green, s[1]);
    column(columns.blue, s[2]);
    column(columns.brightness, ProfileLuminance(s, max));
    out.append(kLineEnd);
  }
  return out;
}

bool WriteProfileText(const std::filesystem::path& path, const std::vector<ProfileSample>& samples,
                      std::int32_t max, const ProfileColumns& columns) {
  const std::string text = ProfileExportText(samples, max, columns);
  // Beside the file and renamed over it: a full disk or a kill leaves the older file whole.
  return platform::ReplaceFileAtomically(
             path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) == 0;
}

bool WriteProfileWorkbook(const std::filesystem::path& path, const std::vector<ProfileSample>& samples,
                          std::int32_t max, std::string* why) {
  try {
    office::NewWorkbook book(path.string());
    const int sheet = book.AddSheet("Sheet1");
    const bool colour = IsColourProfile(samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const int row = static_cast<int>(i);
      const ProfileSample& s = samples[i];
      const double grey = ProfileLuminance(s, max);
      if (!colour) {
        // Cells are {column, row} counted from 0, so sample 0 lands in the sheet's first row.
        book.Put(sheet, {0, row}, grey);
        continue;
      }
      for (int c = 0; c < 3; ++c) book.Put(sheet, {c, row}, static_cast<double>(s[static_cast<std::size_t>(c)]));
      book.Put(sheet, {3, row}, grey);
    }
    // Kept inside the try so that a DocumentError thrown while closing also ends as false with its
    // reason.
    book.Close();
    return true;
  } catch (const office::DocumentError& e) {
    if (why) *why = e.what();
    return false;
  }
}

LogStamp LogStampNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Taken from the same `now` as the calendar fields, so the milliseconds belong to that second.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(ms)};
}

std::string ProfileLogRecord(const LogStamp& stamp, std::uint64_t tag, const std::vector<ProfileSample>& samples,
                             std::int32_t max) {
  // Also protects samples[0] below; no samples means no record, not a bare stamp.
  if (samples.empty()) return {};
  char head[64];
  std::snprintf(head, sizeof head, "%04d%02d%02dT%02d:%02d:%02d.%03d", stamp.year, stamp.month, stamp.day, stamp.hour,
                stamp.minute, stamp.second, stamp.millisecond);
  std::string out(head);
  // Tag 7 with greys 12 and 13 gives the stamp followed by ", 7: 12,13"; tag 0 gives ": 12,13".
  if (tag != 0) {
    out.append(", ");
    out.append(std::to_string(tag));
  }
  out.append(": ");
  AppendNumber(out, ProfileLuminance(samples[0], max));
  for (std::size_t i = 1; i < samples.size(); ++i) {
    out.push_back(',');
    AppendNumber(out, ProfileLuminance(samples[i], max));
  }
  out.append(kLineEnd);
  return out;
}

}  // namespace lumavist::processing
