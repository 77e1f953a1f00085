// Shared fixtures: a temporary HKCU store with a profile under it, and a fake
// image-file library.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/image_formats.h"
#include "testsupport/temp_dir.h"
#include "settings/profile.h"

namespace settings_test {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("settings-test") {}
  wxString wx() const { return wxString::FromUTF8(path().string()); }
};

inline void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Points HKEY_CURRENT_USER at a fresh folder for the test's lifetime.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.path().empty());
    if (const char* old = std::getenv("VONDRA_HKCU_DIR")) saved_ = old;
    setenv("VONDRA_HKCU_DIR", store_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("VONDRA_HKCU_DIR", saved_->c_str(), 1);
    else unsetenv("VONDRA_HKCU_DIR");
  }

  TempDir store_;
  lumavist::settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};

 private:
  std::optional<std::string> saved_;
};

// Ids: 1 tif, 2 jpg, 3 png, 4 bmp, 5 webp (no information record). tif, jpg and png can
// carry the measurement blob. Default options of a format: bytes id*16 + 0..11.
class FakeFormats : public lumavist::settings::ImageFormatLibrary {
 public:
  std::vector<lumavist::settings::ExtensionFormat> ExtensionTable() const override {
    return {{"tif", 1}, {"tiff", 1}, {"jpg", 2}, {"jpeg", 2}, {"png", 3}, {"bmp", 4}, {"webp", 5}};
  }
  std::optional<lumavist::settings::FormatInfo> GetFormatInfo(std::uint32_t id) const override {
    static const std::map<std::uint32_t, lumavist::settings::FormatInfo> infos = {
        {1, {1, "tif", "TIFF", "Tagged Image File", 0x210}},
        {2, {2, "jpg", "JPEG", "JPEG Image", 0x210}},
        {3, {3, "png", "PNG", "Portable Network Graphics", 0x210}},
        {4, {4, "bmp", "BMP", "Windows Bitmap", 0x010}},
    };
    const auto it = infos.find(id);
    if (it == infos.end()) return std::nullopt;
    return it->second;
  }
  std::uint32_t FormatForPath(const wxString& path) const override {
    const auto dot = path.find_last_of('.');
    if (dot == wxString::npos) return 0;
    const wxString ext = path.Mid(dot + 1);
    for (const auto& row : ExtensionTable())
      if (row.extension.IsSameAs(ext, false)) return row.id;
    return 0;
  }
  lumavist::settings::IoptValue DefaultOptions(std::uint32_t id) const override {
    lumavist::settings::IoptValue v;
    for (std::size_t i = 0; i < v.bytes.size(); ++i) v.bytes[i] = static_cast<std::uint8_t>(id * 16 + i);
    return v;
  }
};

}  // namespace settings_test
