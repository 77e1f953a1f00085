// libFuzzer program for the name rules of a view's file: web-address titles (percent
// escapes, queries), untitled and named paths, and the rename check. The texts come from
// outside: other instances, dropped files, typed names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/string.h>

#include "viewfile/file_commands.h"
#include "viewfile/view_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(const wxString& text) {
  using namespace lumavist::viewfile;
  ViewFile file;
  file.path = text;
  file.isUrl = IsUrl(text);
  const wxString name = TitleName(file);
  Check(name.Find('/') == wxNOT_FOUND);
  file.imageModified = true;
  Check(WindowTitle(file, true) == name + "*");
  UntitledCounter counter;
  ViewFile attached;
  AssignAttachedPath(attached, text, counter);
  Check(attached.path == (text.StartsWith("*") ? text.Mid(1) : text) || (text.empty() && attached.path == "0001"));
  if (const auto checked = CheckFileName(text)) {
    Check(checked->length() <= kMaxNameLength);
    for (const wxUniChar c : *checked) Check(wxString("<>:\"/\\|?*").Find(c) == wxNOT_FOUND);
  }
  const wxString folder = ContainingFolder(text);
  Check(folder.empty() || text.StartsWith(folder));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Exercise(wxString::FromUTF8(bytes.data(), bytes.size()));
  Exercise(wxString(bytes.data(), wxConvISO8859_1, bytes.size()));
  return 0;
}
