/*
 * Finds a command's picture in an installed icon theme and returns it as recoloured SVG text. The
 * command is mapped to a theme icon name, the name to a file below the given roots, and the file's
 * text to one with the wanted colour. A miss at any of these steps gives an empty optional instead
 * of an error, which lets the caller fall back to another picture.
 */
#include "mainframe/icon_theme.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace lumavist::mainframe {
namespace {

struct NamedIcon {
  std::int32_t command;
  // Holds the bare name; FindThemeIcon adds the suffix and extension that each theme uses.
  const char* name;
};

// Commands whose meaning a theme picture carries; the measuring shapes are drawn.
constexpr NamedIcon kNames[] = {
    {57601, "document-open"},       {57603, "document-save"},      {30835, "camera-photo"},
    {30248, "document-save-as"},    {30844, "alarm"},              {30771, "folder-pictures"},
    {31476, "view-grid"},           {30980, "zoom-in"},            {30864, "edit-select"},
    {30858, "insert-text"},         {31620, "insert-object"},      {31399, "display-brightness"},
    {30244, "view-dual"},           {31516, "x-office-document"},  {31478, "system-run"},
    {31452, "media-record"},        {31597, "media-playback-pause"}, {31596, "media-playback-start"},
    {31457, "go-jump"},             {31458, "find-location"},      {31402, "network-wired"},
    {31448, "media-skip-backward"}, {31446, "media-skip-forward"}, {31107, "emblem-system"},
};

// Where each theme keeps its pictures, relative to the theme folder.
constexpr const char* kAdwaitaFolders[] = {"actions", "devices", "places", "status", "mimetypes", "emblems",
                                           "categories", "legacy", "apps"};

}  // namespace

std::string_view ThemeIconName(std::int32_t command) {
  for (const NamedIcon& icon : kNames)
    if (icon.command == command) return icon.name;
  // An empty name makes FindThemeIcon return nothing, so unlisted commands need no check in
  // ThemeIconSvg.
  return {};
}

std::vector<std::filesystem::path> ThemeIconRoots() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
  std::vector<std::filesystem::path> roots;
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');)
    if (!dir.empty()) roots.push_back(std::filesystem::path(dir) / "icons");
  return roots;
}

std::optional<std::filesystem::path> FindThemeIcon(std::string_view name,
                                                   const std::vector<std::filesystem::path>& roots) {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  const std::string file(name);
  // Root order outranks theme order: a Breeze picture in the first root is taken before an Adwaita
  // one in the second.
  for (const auto& root : roots) {
    for (const char* folder : kAdwaitaFolders) {
      auto path = root / "Adwaita" / "scalable" / folder / (file + "-symbolic.svg");
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    for (const char* folder : kAdwaitaFolders) {
      auto path = root / "breeze" / folder / "16" / (file + ".svg");
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
  }
  return std::nullopt;
}

std::string RecolourSymbolic(std::string svg, std::string_view colour) {
  // Adwaita draws its symbolic pictures in #2e3436 (a few in #2e3434); Breeze in #232629.
  for (std::string_view grey : {"#2e3436", "#2e3434", "#232629"}) {
    // The search resumes after the inserted colour. Restarting at the same place would loop
    // forever when the colour equals the grey, as with "#2e3436" for "#2e3436".
    for (std::size_t at = svg.find(grey); at != std::string::npos; at = svg.find(grey, at + colour.size()))
      svg.replace(at, grey.size(), colour);
  }
  return svg;
}

std::optional<std::string> ThemeIconSvg(std::int32_t command, const std::vector<std::filesystem::path>& roots,
                                        std::string_view colour) {
  const auto path = FindThemeIcon(ThemeIconName(command), roots);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened has its fail bit set without end of file, and stops here.
  if (!in.good() && !in.eof()) return std::nullopt;
  // Rejects an empty file or one that holds something other than SVG.
  if (svg.find("<svg") == std::string::npos) return std::nullopt;
  return RecolourSymbolic(std::move(svg), colour);
}

}  // namespace lumavist::mainframe
