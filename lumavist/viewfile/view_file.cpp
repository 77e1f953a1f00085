/*
 * Holds the naming rules for a view: what an attached path means, whether it counts as a file, and
 * which name and modified mark the window title shows. AssignAttachedPath sets the path and
 * hasFile, and WindowTitle later builds on TitleName and MeasurementsCountModified without
 * changing the view.
 */
#include "viewfile/view_file.h"

#include <string>

namespace lumavist::viewfile {

// A 300 by 150 picture gives left 100, top 50, right 200, bottom 100.
GreyRect CentreThird(std::int32_t width, std::int32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return {w / 3.0f, h / 3.0f, w - w / 3.0f, h - h / 3.0f};
}
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded up to the first "?" or "#"; the query stays as it is.
wxString UnescapeUrl(const wxString& url) {
  const std::string in = url.utf8_string();
  std::string out;
  out.reserve(in.size());
  bool extra = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    // Once set, this stays set, so a "%" in the query or fragment is copied unchanged.
    if (c == '?' || c == '#') extra = true;
    // Both digits must exist: "%20" becomes 2 * 16 + 0 = 32, a space, while a trailing "%2" is
    // copied as it stands.
    if (!extra && c == '%' && i + 2 < in.size()) {
      const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  wxString decoded = wxString::FromUTF8(out);
  // Escapes that make no valid UTF-8 are shown as they were written.
  return decoded.empty() && !out.empty() ? url : decoded;
}

}  // namespace

wxString UntitledName(std::uint32_t number) { return wxString::Format("%04u", number); }

bool IsUrl(const wxString& path) {
  const int colon = path.Find("://");
  // Rejects a missing "://" as well as an empty scheme before it.
  if (colon <= 0) return false;
  for (int i = 0; i < colon; ++i) {
    const wxUniChar c = path[static_cast<std::size_t>(i)];
    // The scheme must start with a letter; digits, "+", "-" and "." are accepted only after that.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                            c == '-' || c == '.'))))
      return false;
  }
  return true;
}

void AssignAttachedPath(ViewFile& file, const wxString& path, UntitledCounter& counter) {
  file.isUrl = false;
  if (path.empty()) {
    file.untitledNumber = counter.Next();
    file.path = UntitledName(file.untitledNumber);
    file.hasFile = false;
    return;
  }
  if (path[0] == '*') {
    file.path = path.Mid(1);
    file.hasFile = false;
    return;
  }
  file.path = path;
  const int slash = path.Find('/', true);
  const int dot = path.Find('.', true);
  // The dot must follow the last slash and have text after it: "/a.b/c" and "/a/c." do not count
  // as files.
  file.hasFile = dot != wxNOT_FOUND && dot > slash && static_cast<std::size_t>(dot) + 1 < path.size();
}

wxString TitleName(const ViewFile& file) {
  wxString name = file.path;
  if (file.isUrl) {
    name = UnescapeUrl(name);
    // Cut before the slash search, since a query may hold slashes: "x/a.png?p=1/2" gives "a.png",
    // not "2".
    const int query = name.Find('?', true);
    if (query != wxNOT_FOUND) name.Truncate(static_cast<std::size_t>(query));
  }
  const int slash = name.Find('/', true);
  return slash == wxNOT_FOUND ? name : name.Mid(static_cast<std::size_t>(slash) + 1);
}

bool MeasurementsCountModified(const ViewFile& file, bool microscope) {
  return microscope && file.measurementsModified && (!file.openedFromFile || file.layerCount > 0);
}

wxString WindowTitle(const ViewFile& file, bool microscope) {
  wxString title = TitleName(file);
  if (file.imageModified || MeasurementsCountModified(file, microscope)) title += "*";
  return title;
}

}  // namespace lumavist::viewfile
