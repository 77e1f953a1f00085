/*
 * Turns the text a camera sends into structures and writes the lines that ask it for a change.
 * ParseReply cuts one reply off the front of a byte buffer, and ParseParamList reads a body of
 * parameter lines; both fill a local object and hand it over only once everything has passed, so a
 * refused input leaves no half-read result. Line and number splitting is shared by small helpers
 * that return views into the caller's text, which must outlive them. Nothing is kept between
 * calls.
 */
#include "param_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace tarnelm {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A whole decimal number (optional sign) or, when `hex` is allowed, 0x hexadecimal.
template <typename T>
bool Number(std::string_view s, T* out, bool hex = false) {
  if (s.empty()) return false;
  int base = 10;
  // A bare "0x" is too short to count as hexadecimal and then fails as decimal, because the parse
  // stops at the x.
  if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  // std::from_chars takes a minus but no plus, so the plus is removed here. Without the second
  // check "+-5" would pass as -5.
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-') return false;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  // Requiring the parse to reach the end refuses "12a"; overflow is reported through ec. After
  // "12a" *out already holds 12, so callers must not use it on false.
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  while (!(s = Trim(s)).empty()) {
    // npos is the largest size_t, so the minimum is the nearer separator, and npos only when
    // neither occurs.
    const std::size_t end = std::min(s.find(' '), s.find('\t'));
    out.push_back(s.substr(0, end));
    if (end == std::string_view::npos) break;
    s.remove_prefix(end);
  }
  return out;
}

}  // namespace

// The comparison is exact, so pass the name in lower case, as ParseReply stores it. The first
// match wins, and the pointer lasts only as long as the headers stay unchanged.
const std::string* Reply::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return &v;
  return nullptr;
}

ParseStatus ParseReply(std::string_view data, std::string_view protocol, Reply* out, std::size_t* consumed) {
  const std::size_t end = data.find("\r\n\r\n");
  // The size limit also applies before the blank line arrives, so a peer that never ends its
  // header cannot keep the caller buffering.
  if (end == std::string_view::npos) return data.size() > kMaxHeaderBytes ? ParseStatus::Malformed : ParseStatus::Incomplete;
  if (end > kMaxHeaderBytes) return ParseStatus::Malformed;
  Reply reply;
  // Keeping the last line's CRLF means each search for a line end below succeeds, even when there
  // are no headers.
  std::string_view head = data.substr(0, end + 2);
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view status = head.substr(0, lineEnd);
  head.remove_prefix(lineEnd + 2);
  // "<protocol> <3 digits> <reason>"
  std::string_view version = status.substr(0, status.find(' '));
  const bool http = protocol.starts_with("HTTP/");
  if (version != protocol && !(http && version == "HTTP/1.0")) return ParseStatus::Malformed;
  if (status.size() < version.size() + 4 || status[version.size()] != ' ') return ParseStatus::Malformed;
  const std::string_view code = status.substr(version.size() + 1, 3);
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return ParseStatus::Malformed;
  // A fourth digit is refused: in "RTSP/1.0 200 OK" the code sits at 9 to 11, and position 12 must
  // be a space or the end.
  if (status.size() > version.size() + 4 && status[version.size() + 4] != ' ') return ParseStatus::Malformed;
  reply.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  if (reply.status < 100) return ParseStatus::Malformed;

  std::size_t length = 0;
  bool haveLength = false;
  while (!head.empty()) {
    const std::size_t e = head.find("\r\n");
    const std::string_view line = head.substr(0, e);
    head.remove_prefix(e + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return ParseStatus::Malformed;
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value(Trim(line.substr(colon + 1)));
    if (name.empty() || reply.headers.size() >= 64) return ParseStatus::Malformed;
    if (name == "content-length") {
      // A repeated length is refused even when both agree, since the body's end must not be
      // ambiguous.
      if (haveLength || !Number(value, &length) || length > kMaxBodyBytes) return ParseStatus::Malformed;
      haveLength = true;
    }
    if (name == "transfer-encoding") return ParseStatus::Malformed;  // bodies are sized, not chunked
    reply.headers.emplace_back(std::move(name), std::move(value));
  }
  const std::size_t bodyAt = end + 4;
  // Cannot wrap, as the blank line was found within data. With end 40 and length 10 the body
  // starts at 44 and 54 bytes are consumed; without a Content-Length the body is empty.
  if (data.size() - bodyAt < length) return ParseStatus::Incomplete;
  reply.body.assign(data.substr(bodyAt, length));
  *consumed = bodyAt + length;
  *out = std::move(reply);
  return ParseStatus::Complete;
}

// An empty body gives an empty list, not a failure.
std::optional<ParamList> ParseParamList(std::string_view body) {
  ParamList list;
  bool seen[64] = {};
  bool flagsSeen = false, sizesSeen = false, codecsSeen = false;
  while (!body.empty()) {
    const std::size_t e = body.find('\n');
    const std::string_view line = Trim(body.substr(0, e));
    body.remove_prefix(e == std::string_view::npos ? body.size() : e + 1);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, colon));
    const auto words = Words(line.substr(colon + 1));
    if (key == "flags") {
      if (flagsSeen || words.size() != 1 || !Number(words[0], &list.flags, true)) return std::nullopt;
      flagsSeen = true;
      continue;
    }
    if (key == "sizes") {
      // The first word is the index, so "sizes: 1 640x480 1280x720" has three words and allows
      // index 0 or 1; index 2 fails as 2 + 1 >= 3.
      if (sizesSeen || words.size() < 2 || words.size() > kMaxStreamSizes + 1 || !Number(words[0], &list.sizeIndex) ||
          list.sizeIndex < 0 || static_cast<std::size_t>(list.sizeIndex) + 1 >= words.size())
        return std::nullopt;
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        const std::size_t x = word.find('x');
        StreamSize s;
        if (x == std::string_view::npos || !Number(word.substr(0, x), &s.width) ||
            !Number(word.substr(x + 1), &s.height) || s.width < 1 || s.height < 1 || s.width > 65535 ||
            s.height > 65535)
          return std::nullopt;
        list.sizes.push_back(s);
      }
      sizesSeen = true;
      continue;
    }
    if (key == "codecs") {
      if (codecsSeen || words.empty() || words.size() > kMaxCodecs) return std::nullopt;
      for (const std::string_view w : words) {
        if (w.size() != 4) return std::nullopt;
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < 4; ++i) {
          const auto c = static_cast<unsigned char>(w[i]);
          if (c < 0x21 || c > 0x7E) return std::nullopt;
          // "H264" becomes 0x34363248.
          code |= std::uint32_t{c} << (8 * i);
        }
        list.codecs.push_back(code);
      }
      codecsSeen = true;
      continue;
    }
    ParamLine p;
    // An unknown key fails as a number and so refuses the whole list. The range test must precede
    // seen[p.id], which has 64 entries.
    if (!Number(key, &p.id) || p.id >= 64 || seen[p.id] || words.size() != 4) return std::nullopt;
    if (!Number(words[0], &p.value) || !Number(words[1], &p.minimum) || !Number(words[2], &p.maximum) ||
        !Number(words[3], &p.defaultValue))
      return std::nullopt;
    if (p.minimum > p.maximum || p.value < p.minimum || p.value > p.maximum || p.defaultValue < p.minimum ||
        p.defaultValue > p.maximum)
      return std::nullopt;
    seen[p.id] = true;
    list.parameters.push_back(p);
  }
  return list;
}

std::string FormatParamChange(std::uint32_t id, std::int32_t value) {
  return std::to_string(id) + ": " + std::to_string(value) + "\r\n";
}

// The key is "size", not the "sizes" of the camera's list.
std::string FormatSizeChange(std::int32_t index) { return "size: " + std::to_string(index) + "\r\n"; }

}  // namespace tarnelm
