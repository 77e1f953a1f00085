// The text a network camera and the library exchange about parameters, over RTSP
// (GET_PARAMETER, SET_PARAMETER) or HTTP (GET and PUT of /para): the reply's status line,
// headers and body, and the body's parameter lines. Everything here reads data from the
// network: lengths are bounded and anything malformed is refused, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnelm {

inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct Reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  const std::string* Header(std::string_view name) const;
};

enum class ParseStatus { Complete, Incomplete, Malformed };

// Parses one reply at the start of `data`, whose status line must begin with `protocol`
// ("RTSP/1.0" or "HTTP/1.1"; "HTTP/1.0" is taken for HTTP too). On Complete, `consumed`
// is the reply's length. A body is read by its Content-Length only.
ParseStatus ParseReply(std::string_view data, std::string_view protocol, Reply* out, std::size_t* consumed);

// One parameter as the camera lists it.
struct ParamLine {
  std::uint32_t id = 0;  // 0..63
  std::int32_t value = 0, minimum = 0, maximum = 0, defaultValue = 0;
};
// A picture size the camera streams at.
struct StreamSize {
  std::int32_t width = 0, height = 0;
  friend bool operator==(const StreamSize&, const StreamSize&) = default;
};
inline constexpr std::size_t kMaxStreamSizes = 16;
inline constexpr std::size_t kMaxCodecs = 64;
struct ParamList {
  std::uint32_t flags = 0;
  std::vector<ParamLine> parameters;  // each id at most once, value and default in range
  // The sizes the camera can stream at and the one it streams at; none when not listed.
  std::vector<StreamSize> sizes;
  std::int32_t sizeIndex = -1;
  // The streams the camera can send, as four-character codes (first character in the low
  // byte); parameter 24 is an index into this list.
  std::vector<std::uint32_t> codecs;
};

// The camera's list: lines "<id>: <value> <min> <max> <default>", an optional
// "flags: <number>" (decimal or 0x hexadecimal), an optional "sizes: <current index>
// <width>x<height> ..." (1 to 16 sizes, each side 1..65535) and an optional "codecs: <code> ..."
// (at most kMaxCodecs codes of four printable characters), each ended by CRLF or LF; empty
// lines are skipped. Nothing when any line is malformed.
std::optional<ParamList> ParseParamList(std::string_view body);
// The body of a change: "<id>: <value>\r\n".
std::string FormatParamChange(std::uint32_t id, std::int32_t value);
// The body of a size change: "size: <index>\r\n".
std::string FormatSizeChange(std::int32_t index);

}  // namespace tarnelm
