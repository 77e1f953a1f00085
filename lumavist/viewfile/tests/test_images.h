// Pictures and services the view-file tests share.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "image/quessel_files.h"
#include "viewfile/view_save.h"

namespace viewfile_test {

using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;

// A 24-bit scene whose three channels differ everywhere and vary across the picture.
inline PackedDib ColourScene(std::int32_t width = 37, std::int32_t height = 23) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  PackedDib dib = lumavist::image::NewPackedDib(h);
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows start Stride() bytes apart, not width * 3: DIB rows are padded to a multiple of four
    // bytes, so 37 pixels take 111 bytes in a row of 112.
    std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride();
    for (std::int32_t x = 0; x < width; ++x) {
      // At the default size no channel wraps: blue runs from 20 to 128, green from 90 to 200 and
      // red from 120 to 200. Larger scenes wrap modulo 256 in the cast, for example green at row
      // 34, where 260 becomes 4. The result is still the same on each call, which is what the
      // comparisons need.
      row[x * 3 + 0] = static_cast<std::uint8_t>(20 + x * 3);        // blue
      row[x * 3 + 1] = static_cast<std::uint8_t>(90 + y * 5);        // green
      row[x * 3 + 2] = static_cast<std::uint8_t>(200 - x - y * 2);   // red
    }
  }
  return dib;
}

// An 8-bit grey scene (identity grey palette) of the same size rules.
inline PackedDib GreyScene(std::int32_t width = 37, std::int32_t height = 23) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 8;
  PackedDib dib = lumavist::image::NewPackedDib(h);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride();
    // At the default size the brightest sample is 30 + 36 * 4 + 22 * 3 = 240, so nothing wraps.
    for (std::int32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(30 + x * 4 + y * 3);
  }
  return dib;
}

// Pixel bytes of the rows (padding left out).
inline std::vector<std::uint8_t> Rows(const PackedDib& dib) {
  std::vector<std::uint8_t> out;
  const BitmapInfoHeader h = dib.Header();
  // Three bytes a pixel, so the picture must be 24-bit. Leaving the padding out lets pictures be
  // compared whatever their padding bytes hold: the default scene gives 23 rows of 111 bytes, 2553
  // in all.
  const std::size_t used = static_cast<std::size_t>(h.biWidth) * 3;
  for (std::int32_t y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride();
    out.insert(out.end(), row, row + used);
  }
  return out;
}

// A file that is missing or cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held; an empty vector leaves an empty file. The stream is closed on
// return, so the file can be read or run at once. A failed write is not reported here.
inline void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A measurement blob as the measurement set writes it: 16-byte kind tag, 16-byte digest,
// 32-bit total length, body. The tests carry it as bytes.
inline std::vector<std::uint8_t> SampleBlob(std::size_t bodyBytes = 200) {
  // The header takes 16 + 16 + 4 = 36 bytes, so the default blob is 236 bytes long.
  std::vector<std::uint8_t> blob(36 + bodyBytes);
  const char tag[] = "LayerBlobTest01";
  // Fifteen characters and the terminating zero fill the 16-byte tag exactly; a longer text would
  // be cut without its zero.
  std::copy(tag, tag + 16, blob.begin());
  // The digest field holds a fixed pattern, not a digest computed from the body.
  for (std::size_t i = 16; i < 32; ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
  const auto total = static_cast<std::uint32_t>(blob.size());
  // The length counts the header too, 236 for the default body, and is stored in the machine's
  // byte order.
  std::memcpy(blob.data() + 32, &total, 4);
  for (std::size_t i = 36; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return blob;
}

// A fresh folder under the test temp folder, removed afterwards.
class TempFolder {
 public:
  // Process id and counter keep folders apart between test programs running at once and within one
  // program. Clearing first matters because an id can come round again and find the folder of a
  // run that was killed.
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("viewfile_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // A test may have taken permissions away from the folder, so they are given back before the
  // removal. The error_code forms keep the destructor from throwing.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // The name is taken as UTF-8, and FromUTF8 gives an empty string for other bytes. Tests of
  // undecodable names must start from path() instead.
  wxString operator/(const char* name) const { return wxString::FromUTF8((path_ / name).string()); }

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

// Save services answered by the test: scripted dialog choices and reminder answers,
// every failure box and recent file kept.
class ScriptedSaveServices : public lumavist::viewfile::SaveServices {
 public:
  // Points at the member below unless a test sets its own writer, which must then outlive the
  // calls that save.
  lumavist::viewfile::ImageWriter* writer = &quessel;
  std::deque<std::optional<lumavist::viewfile::SaveAsChoice>> dialogChoices;
  std::vector<lumavist::viewfile::SaveAsRequest> dialogRequests;
  std::deque<lumavist::viewfile::ReminderAnswer> reminderAnswers;
  int reminders = 0;
  std::vector<wxString> failures;
  std::vector<wxString> recent;
  std::optional<wxString> quickSavePath;
  lumavist::image::QuesselFormats formats;
  lumavist::viewfile::QuesselWriter quessel;

  lumavist::viewfile::ImageWriter& Writer() override { return *writer; }
  std::optional<lumavist::viewfile::SaveAsChoice> RunSaveAsDialog(
      const lumavist::viewfile::SaveAsRequest& request) override {
    // Recorded before the answer is looked up, so a dialog that is then cancelled still counts as
    // shown.
    dialogRequests.push_back(request);
    // With no choice left the dialog acts as if cancelled, so an unexpected Save As cannot write a
    // file.
    if (dialogChoices.empty()) return std::nullopt;
    auto c = dialogChoices.front();
    dialogChoices.pop_front();
    return c;
  }
  lumavist::viewfile::ReminderAnswer RemindMeasurementsLost(const wxString&, std::uint32_t) override {
    ++reminders;
    // With the script used up the answer is Cancel.
    auto a = reminderAnswers.empty() ? lumavist::viewfile::ReminderAnswer::Cancel : reminderAnswers.front();
    if (!reminderAnswers.empty()) reminderAnswers.pop_front();
    return a;
  }
  void ShowFailure(const wxString& text) override { failures.push_back(text); }
  wxString Text(const char* key) const override {
    // This text has a place for the file name. All others come back as their key, so tests can
    // compare keys instead of translated wording.
    if (std::string(key) == "ids_savefilefail2") return "Cannot save %s";
    return key;
  }
  void AddRecentFile(const wxString& path) override { recent.push_back(path); }
  const lumavist::settings::ImageFormatLibrary& Formats() const override { return formats; }
  std::optional<wxString> QuickSavePath(const lumavist::viewfile::ViewFile&, const PackedDib&) override {
    return quickSavePath;
  }
  bool ConfirmQuickSaveName(wxString&) override { return true; }
  std::deque<bool> replaceAnswers;
  std::vector<wxString> replaceQuestions;
  bool ConfirmReplace(const wxString& path) override {
    replaceQuestions.push_back(path);
    // Without a scripted answer the replacement is refused, so a test must allow overwriting
    // explicitly.
    const bool yes = !replaceAnswers.empty() && replaceAnswers.front();
    if (!replaceAnswers.empty()) replaceAnswers.pop_front();
    return yes;
  }
};

}  // namespace viewfile_test
