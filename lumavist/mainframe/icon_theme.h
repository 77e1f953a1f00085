// Tool-bar pictures from an installed freedesktop icon theme (Adwaita or Breeze): the
// command-to-icon-name table, the lookup of the SVG file, and its recolouring so that the
// monochrome pictures follow the light or dark style.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavist::mainframe {

// The theme icon name of a tool-bar command (without "-symbolic"), or empty when the
// command has a drawn picture of its own.
std::string_view ThemeIconName(std::int32_t command);

// The icon directories to search: each "<dir>/icons" of $XDG_DATA_DIRS (default
// "/usr/local/share:/usr/share"), in order.
std::vector<std::filesystem::path> ThemeIconRoots();

// The SVG file of `name` under `roots`: Adwaita's scalable symbolic picture first, then
// Breeze's 16-pixel one; nothing when neither theme has it.
std::optional<std::filesystem::path> FindThemeIcon(std::string_view name,
                                                   const std::vector<std::filesystem::path>& roots);

// The SVG text with the themes' foreground greys replaced by `colour` ("#rrggbb").
std::string RecolourSymbolic(std::string svg, std::string_view colour);

// Reads and recolours the theme picture of `command`; nothing without a theme file.
std::optional<std::string> ThemeIconSvg(std::int32_t command, const std::vector<std::filesystem::path>& roots,
                                        std::string_view colour);

}  // namespace lumavist::mainframe
