// The question put before a downloaded setup starts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class wxWindow;

namespace lumavist::update {

// A confirmation for UpdateEnvironment::confirm_install: a Yes/No box over `parent`
// naming the version and the file.
std::function<bool(const std::string& version, const std::filesystem::path& setup)> InstallConfirmation(
    wxWindow* parent);

}  // namespace lumavist::update
