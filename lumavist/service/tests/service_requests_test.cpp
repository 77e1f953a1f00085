// The hidden service commands: the space-bar gate, the vendor request's fields, buffer
// and result texts over a camera that records what it was sent, and the A/D offset.
#include "service/service_requests.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumavist::service {
namespace {

// A camera that records the last request and answers as the test says.
struct RecordingCamera final : capture::CameraObject {
  HRESULT put_RealTime(std::int32_t) override { return S_OK; }
  // The value is copied only when exactly two bytes are passed. Any other length is recorded as 0,
  // so a wrong size shows up in sent.
  HRESULT set_Name(const char* name, const void* data, std::uint32_t length) override {
    names.push_back(name);
    std::int16_t v = 0;
    if (length == sizeof v) std::memcpy(&v, data, sizeof v);
    sent.push_back(v);
    return nameResult;
  }
  // Records the arguments and the outgoing bytes before the reply is written over the buffer, so
  // out holds what the caller passed in and not the answer.
  HRESULT VenReq(std::uint8_t obscure, std::uint8_t request, std::uint8_t directionIn, std::uint16_t value,
                 std::uint16_t index, void* buffer, std::uint32_t length, std::uint32_t* transferred) override {
    ++calls;
    last = {obscure, request, directionIn, value, index, length};
    // With a null buffer the end pointer gets 0 added, which makes the range empty whatever the
    // length says.
    out.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + (buffer ? length : 0));
    hadBuffer = buffer != nullptr;
    if (directionIn && buffer) {
      // Bounded by both sizes, so the copy neither overruns the caller's buffer nor reads past
      // reply. The transferred count is set apart from it, which lets a test claim more or fewer
      // bytes than were copied.
      const std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(reply.size()));
      std::memcpy(buffer, reply.data(), n);
    }
    *transferred = reportTransferred;
    return result;
  }
  HRESULT get_Option(std::uint32_t, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT get_Temperature(std::int16_t*) override { return E_NOTIMPL; }
  const VondraModel* query_Model() override { return nullptr; }
  std::uint32_t get_BinningNumber() override { return 0; }
  HRESULT get_BinningValue(std::uint32_t, const char**) override { return E_NOTIMPL; }

  // Holds the latest call only; calls counts them all. It starts zeroed.
  struct Request {
    std::uint8_t obscure, request, directionIn;
    std::uint16_t value, index;
    std::uint32_t length;
  } last{};
  int calls = 0;
  bool hadBuffer = false;
  std::vector<std::uint8_t> out, reply;
  std::uint32_t reportTransferred = 0;
  HRESULT result = S_OK;
  HRESULT nameResult = S_OK;
  std::vector<std::string> names;
  std::vector<std::int16_t> sent;
};

// Pins the constants to literal numbers, so a changed header value fails here. kAdOffsetNone is
// the lowest 16-bit value and lies outside -255..255, so no accepted number can be mistaken for
// it.
TEST(DeveloperCommands, IdsAndMasks) {
  EXPECT_EQ(kCmdDeveloperSettings, 31585);
  EXPECT_EQ(kCmdVendorRequest, 31586);
  EXPECT_EQ(kCmdAdOffset, 31678);
  EXPECT_EQ(kPrivateFlagIpp, 0x2000u);
  EXPECT_EQ(kPrivateFlagSimd, 0x4000u);
  EXPECT_EQ(kNetworkFactoryFlag, 0x20u);
  EXPECT_EQ(kAdOffsetNone, -32768);
  EXPECT_STREQ(kAdOffsetName, "~adoffset");
}

TEST(DeveloperCommands, RunOnlyWithTheSpaceBarAndTheRightCamera) {
  struct Row {
    int command;
    bool space;
    std::int32_t kind;
    bool runs;
  };
  // The developer settings need the space bar alone and run even with kind 0. The other two
  // commands also need kind 1, and an unknown command does not run whatever the rest says.
  const Row rows[] = {
      {kCmdDeveloperSettings, false, 1, false}, {kCmdDeveloperSettings, true, 0, true},
      {kCmdVendorRequest, true, 1, true},       {kCmdVendorRequest, false, 1, false},
      {kCmdVendorRequest, true, 0, false},      {kCmdVendorRequest, true, 2, false},
      {kCmdAdOffset, true, 1, true},            {kCmdAdOffset, true, 3, false},
      {kCmdAdOffset, false, 1, false},          {12345, true, 1, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DeveloperCommandRuns(r.command, r.space, r.kind), r.runs) << r.command << " " << r.space << " " << r.kind;
}

TEST(VendorRequest, HexFields) {
  struct Row {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  // Blank text counts as 0 and outer blanks are dropped. ffff is the largest value that fits;
  // 10000 is 65536 and is refused rather than cut to 0. A prefix without digits is refused too.
  const Row rows[] = {{"", 0},          {"   ", 0},          {"1f", 0x1F},         {" 1F ", 0x1F},
                      {"0x10", 0x10},   {"ffff", 0xFFFF},    {"10000", std::nullopt}, {"1g", std::nullopt},
                      {"-1", std::nullopt}, {"1 2", std::nullopt}, {"0x", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(ParseHexField(r.text), r.value) << '"' << r.text << '"';
}

TEST(VendorRequest, OutBufferText) {
  struct Row {
    const char* text;
    std::uint32_t length;
    std::vector<std::uint8_t> bytes;
  };
  // Characters 2i and 2i+1 give the high and low half of byte i. The result has exactly the asked
  // length and starts out as zeros, so short text leaves a zero tail.
  const Row rows[] = {
      {"0a1B", 2, {0x0A, 0x1B}},
      {"abc", 2, {0xAB, 0xC0}},          // an odd last character gives the high half
      {"zz1z", 2, {0x00, 0x10}},         // other characters leave their half 0
      {"", 3, {0, 0, 0}},
      {"112233445566", 2, {0x11, 0x22}}, // text beyond the length is not written
      {"ff", 0, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(OutBufferFromText(r.text, r.length), r.bytes) << r.text;
}

TEST(VendorRequest, ResultTexts) {
  EXPECT_EQ(ResultText(S_OK), "HRESULT: OK");
  EXPECT_EQ(ResultText(E_FAIL), "HRESULT: FAIL");
  // Only S_OK and E_FAIL have words. Other codes are printed as eight hex digits with leading
  // zeros, even a success code such as 1.
  EXPECT_EQ(ResultText(E_NOTIMPL), "HRESULT: 0x80004001");
  EXPECT_EQ(ResultText(static_cast<HRESULT>(1)), "HRESULT: 0x00000001");
}

TEST(VendorRequest, InShowsTheTransferredBytes) {
  RecordingCamera camera;
  camera.reply = {0xDE, 0xAD, 0xBE, 0xEF};
  // The camera copies all four reply bytes but reports two, so the text "dead" shows that the
  // display follows the reported count, not the buffer size.
  camera.reportTransferred = 2;
  VendorRequestFields f;
  f.directionIn = true;
  f.obscure = true;
  // As a 16-bit field 1a5 is well formed; the cut to a byte turns 0x01A5 into 0xA5.
  f.request = "1a5";  // only the low eight bits go out
  f.value = "12";
  f.index = "3";
  f.length = "4";
  const VendorRequestOutcome o = SendVendorRequest(camera, f);
  EXPECT_EQ(o.badField, VendorField::None);
  EXPECT_EQ(camera.last.request, 0xA5);
  EXPECT_EQ(camera.last.obscure, 1);
  EXPECT_EQ(camera.last.directionIn, 1);
  EXPECT_EQ(camera.last.value, 0x12);
  EXPECT_EQ(camera.last.index, 3);
  EXPECT_EQ(camera.last.length, 4u);
  EXPECT_EQ(o.lengthText, "2");
  EXPECT_EQ(o.bufferText, "dead");
  EXPECT_EQ(o.result, "HRESULT: OK");

  // A count above the length is not believed: nothing past the buffer is shown.
  camera.reportTransferred = 4000;
  // The shown count is min(4000, 4) = 4, so the hex text ends with the fourth byte.
  const VendorRequestOutcome big = SendVendorRequest(camera, f);
  EXPECT_EQ(big.lengthText, "4");
  EXPECT_EQ(big.bufferText, "deadbeef");

  camera.result = E_FAIL;
  // The camera still copies its reply and reports 4000, but the result decides. The buffer text is
  // present and empty, which clears that field, while the length text is absent, which leaves it
  // alone.
  const VendorRequestOutcome failed = SendVendorRequest(camera, f);
  EXPECT_EQ(failed.result, "HRESULT: FAIL");
  EXPECT_EQ(failed.bufferText, "");
  EXPECT_FALSE(failed.lengthText);
}

TEST(VendorRequest, OutSendsTheBufferAndKeepsTheFields) {
  RecordingCamera camera;
  // The defaults describe an out request, and the value and index left empty here parse as 0.
  VendorRequestFields f;
  f.request = "b0";
  f.length = "3";
  f.buffer = "0102030405";
  VendorRequestOutcome o = SendVendorRequest(camera, f);
  EXPECT_EQ(camera.last.directionIn, 0);
  // The text holds five bytes, but the length field of 3 decides how many go out.
  EXPECT_EQ(camera.out, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(o.lengthText);
  EXPECT_FALSE(o.bufferText);
  EXPECT_EQ(o.result, "HRESULT: OK");
  // Length 0 sends no buffer.
  f.length = "";
  // A code with the top bit set, to show that the number is printed as unsigned hex.
  camera.result = static_cast<HRESULT>(0x80070005);
  o = SendVendorRequest(camera, f);
  // The buffer text is still filled in; the empty length parses as 0 and the camera gets a null
  // pointer.
  EXPECT_FALSE(camera.hadBuffer);
  EXPECT_EQ(o.result, "HRESULT: 0x80070005");
}

TEST(VendorRequest, AMalformedFieldSendsNothing) {
  struct Row {
    VendorRequestFields fields;
    VendorField bad;
  };
  // The second row has two malformed fields, x and 1g, and reports the value because it comes
  // before the index. In the last row 10000 is valid hex but too large for 16 bits, which counts
  // as malformed.
  const Row rows[] = {
      {{false, false, "1g", "1", "1", "1", ""}, VendorField::Request},
      {{false, false, "1", "x", "1g", "1", ""}, VendorField::Value},  // fields are read in order
      {{false, false, "1", "1", "q", "1", ""}, VendorField::Index},
      {{false, true, "1", "1", "1", "10000", ""}, VendorField::Length},
  };
  for (const Row& r : rows) {
    // A new camera for each row, so the zero call count speaks for that row alone.
    RecordingCamera camera;
    EXPECT_EQ(SendVendorRequest(camera, r.fields).badField, r.bad);
    EXPECT_EQ(camera.calls, 0);
  }
}

TEST(AdOffset, EntriesAndTheStoredValue) {
  struct Row {
    const char* text;
    AdOffsetError error;
    std::int16_t send;
    bool store;
  };
  // Empty text is accepted: it sends -32768 and asks not to store, so the saved offset survives.
  // The twenty-digit number is out of range rather than wrapped or called malformed, and a lone
  // sign is not a number.
  const Row rows[] = {
      {"-255", AdOffsetError::None, -255, true}, {"255", AdOffsetError::None, 255, true},
      {" 7 ", AdOffsetError::None, 7, true},     {"", AdOffsetError::None, -32768, false},
      {"256", AdOffsetError::OutOfRange, 0, false}, {"-256", AdOffsetError::OutOfRange, 0, false},
      {"99999999999999999999", AdOffsetError::OutOfRange, 0, false},
      {"12a", AdOffsetError::NotANumber, 0, false}, {"-", AdOffsetError::NotANumber, 0, false},
  };
  for (const Row& r : rows) {
    const AdOffsetEntry e = ParseAdOffset(r.text);
    EXPECT_EQ(e.error, r.error) << r.text;
    // With an error the send and store columns are fillers, so they are not compared.
    if (r.error != AdOffsetError::None) continue;
    EXPECT_EQ(e.send, r.send) << r.text;
    EXPECT_EQ(e.store, r.store) << r.text;
  }
  // 1000 fits in 16 bits and is then clamped to 255. For 0x1FFFF the low 16 bits are 0xFFFF, or
  // -1, already in range; clamping before the cut would give 255 instead.
  EXPECT_EQ(ShownAdOffset(1000), 255);
  EXPECT_EQ(ShownAdOffset(-1000), -255);
  EXPECT_EQ(ShownAdOffset(0x1FFFF), -1);  // taken as 16-bit first
  EXPECT_EQ(ShownAdOffset(17), 17);

  RecordingCamera camera;
  EXPECT_EQ(ApplyAdOffset(camera, -255), S_OK);
  EXPECT_EQ(camera.names, (std::vector<std::string>{"~adoffset"}));
  // The recorder turns any length but two into 0, so -255 here also proves that a 16-bit value was
  // passed.
  EXPECT_EQ(camera.sent, (std::vector<std::int16_t>{-255}));
}

}  // namespace
}  // namespace lumavist::service
