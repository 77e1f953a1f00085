// The browser's file operations on the local file system. Nothing is ever overwritten or
// lost: a copy is written under a temporary name and renamed into place only when complete,
// a move across file systems removes its source only after such a copy, a name already
// taken gets " (2)", " (3)"... before its extension, and delete goes to the desktop trash
// (freedesktop.org layout) when the file's file system has one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavist::browse {

struct FileOpFailure {
  std::filesystem::path source;
  std::string reason;
};

struct FileOpReport {
  std::vector<std::filesystem::path> created;  // the new paths (copies, moved files, trashed names)
  std::vector<FileOpFailure> failed;
};

// `name` in `folder` when free, else the first free "stem (n).ext".
std::filesystem::path FreeName(const std::filesystem::path& folder, const std::filesystem::path& name);

FileOpReport CopyInto(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder);
// Files already in `folder` stay where they are.
FileOpReport MoveInto(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder);
// Renames within the file's folder; empty on success, else the reason (the name is taken,
// holds a "/", is empty...).
std::string RenameFile(const std::filesystem::path& from, const std::string& newName);

// Symbolic links (the shortcuts of this system) to each source in `folder`, named as the
// source and pointing at its absolute path. A name already taken by a link asks `taken`:
// replace that link, skip this source, or stop the rest; a name taken by anything else
// gets the next free name (nothing but a link is ever replaced).
enum class LinkConflict { Replace, Skip, Stop };
using AskLinkConflict = std::function<LinkConflict(const std::filesystem::path& existing)>;
FileOpReport LinkInto(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder,
                      const AskLinkConflict& taken);

// What files dropped on the browser do: the key rule of the desktop's drag and drop. A drag
// the browser started itself is refused unless it makes links (Alt, or Ctrl with Shift).
enum class DropKind { None, Copy, Move, Link };
DropKind DropKindFor(bool ownDrag, bool ctrl, bool shift, bool alt);
// Copies, moves or links `files` into `folder` with the rules of paste.
FileOpReport DropInto(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                      DropKind kind, const AskLinkConflict& taken);

// The facts the Properties dialog lists for one file, as label and text: name, folder, link
// target, type, size in bytes, last change, permissions and, when known, the picture's size
// and bits per pixel. Empty when the file cannot be examined.
struct PictureFacts {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitCount = 0;
};
std::vector<std::pair<std::string, std::string>> FileProperties(const std::filesystem::path& file,
                                                                 const PictureFacts& picture);

// The user's home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::filesystem::path HomeTrash();
// Moves each file into the trash of its file system (the home trash, or <mount>/.Trash-<uid>
// made when missing). Files for which there is none are reported in `failed` with reason
// kNoTrash and left in place; the caller asks before deleting them for good.
inline constexpr const char* kNoTrash = "no trash on this file system";
FileOpReport MoveToTrash(const std::vector<std::filesystem::path>& files, const std::filesystem::path& homeTrash);
// Deletes for good (a link itself, never its target).
FileOpReport DeleteForGood(const std::vector<std::filesystem::path>& files);

}  // namespace lumavist::browse

namespace lumavist::browse {

// The desktop's copied-files clipboard text: "copy" or "cut", then one file URI a line.
std::string CopiedFilesText(bool cut, const std::vector<std::filesystem::path>& files);
// The files of such a text (or of a plain URI list); `cut` tells which it was.
std::vector<std::filesystem::path> ParseCopiedFiles(std::string_view text, bool& cut);

}  // namespace lumavist::browse
