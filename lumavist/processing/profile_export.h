// What the line profile writes out: the grey value of a sample, the tab-separated text of
// the chosen columns, a spreadsheet of the samples and the records of the running log of a
// live profile. Text files end their lines with CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "processing/profile_sampling.h"

namespace lumavist::processing {

// trunc(0.587 G + 0.299 R + 0.114 B) in double precision, at most `max`.
std::int32_t ProfileLuminance(const ProfileSample& sample, std::int32_t max);
// Some sample has red unlike green or blue.
bool IsColourProfile(const std::vector<ProfileSample>& samples);

struct ProfileColumns {
  bool red = true, green = true, blue = true, brightness = true;
  bool Any() const { return red || green || blue || brightness; }
};

// A colour profile: the chosen columns (red, green, blue, brightness) tab-separated; a grey
// profile: its grey values alone. One line per sample.
std::string ProfileExportText(const std::vector<ProfileSample>& samples, std::int32_t max,
                              const ProfileColumns& columns);
// False when the file cannot be written.
bool WriteProfileText(const std::filesystem::path& path, const std::vector<ProfileSample>& samples,
                      std::int32_t max, const ProfileColumns& columns);
// A workbook of one sheet, one row per sample from row 1: red, green, blue and brightness
// (colour) or the brightness alone (grey). False when it cannot be written, with the reason
// (a missing spreadsheet module names itself) in `why`.
bool WriteProfileWorkbook(const std::filesystem::path& path, const std::vector<ProfileSample>& samples,
                          std::int32_t max, std::string* why = nullptr);

// Local time of a log record.
struct LogStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LogStamp LogStampNow();
// "yyyymmddThh:mm:ss.mmm[, tag]: v0,v1,...": the grey values of the samples, the tag when not 0.
std::string ProfileLogRecord(const LogStamp& stamp, std::uint64_t tag, const std::vector<ProfileSample>& samples,
                             std::int32_t max);

}  // namespace lumavist::processing
