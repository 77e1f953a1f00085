// The rules of the Save As dialog that need no window: the file types of a filter text,
// the format id of a type, the extension kept in step with the chosen type, the type
// selected first, and when the "Option" button is offered.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace lumavist::saving {

// Format ids of the program's own writers in the save dialogs.
inline constexpr std::uint32_t kFormatTft = 64;
inline constexpr std::uint32_t kFormatFits = 65;
inline constexpr std::uint32_t kFormatRaw = 66;

struct FileType {
  wxString description;
  wxString patterns;  // "*.tif;*.tiff"
};

// The types of a filter text "description|patterns|description|patterns..." (a trailing
// "|" or "||" ends it).
std::vector<FileType> SplitFilter(const wxString& filter);
// The extensions of a pattern text, without "*." ("*.tif;*.tiff" -> tif, tiff); an entry
// without "." gives an empty extension.
std::vector<wxString> PatternExtensions(const wxString& patterns);

// The format id of a type: its first extension, without regard to case; "fit" and "fits"
// give kFormatFits in the astronomy edition, "raw" kFormatRaw and "tft" kFormatTft in the
// microscope edition, any other the image-file library's id of the extension, 0 when it has none.
std::uint32_t FormatIdOfPatterns(const wxString& patterns, bool astronomy);
std::uint32_t FormatIdOfExtension(const wxString& extension, bool astronomy);

// The file name as the type change leaves it: the folder part cut off; an extension that
// is one of the type's stays, any other is replaced by the type's first extension in
// lower case (added when there is none).
wxString SyncExtension(const wxString& name, const wxString& patterns);

// The format a confirmed name is written in: the format of its extension when that is a
// known one (a type listing several formats, or all files, leaves the name to decide), else
// the type's own. Call with the name SyncExtension gave, so bytes and extension agree.
std::uint32_t FormatIdOfConfirmedName(const wxString& name, const wxString& patterns, bool astronomy);

// The type selected first (0-based): the first whose patterns hold the extension of the
// initial name; failing that, the preferred extension; failing that, the stored one (cut
// at its first blank); else the first type. An empty pattern ends each search and is
// selected.
std::size_t SelectInitialType(const std::vector<FileType>& types, const wxString& initialName,
                              const wxString& preferredExtension, const wxString& storedExtension);

// "Option" is offered for the program's own formats and for library formats with a dialog.
bool OptionOffered(std::uint32_t formatId);

// Bits per channel the option dialogs are told: the bit count of a single-channel image
// (1 to 16), a third of it above 32 bits, else 8.
int BitsPerChannelOf(std::uint32_t bitCount);

}  // namespace lumavist::saving
