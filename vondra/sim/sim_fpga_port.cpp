/*
 * Answers each shifted-in command by preparing 16 reply bytes that ReadBack then returns, while
 * the log of shifts lets Programmed rebuild the data sent.
 */
#include "sim/sim_fpga_port.h"

#include <algorithm>

namespace vondra::sim {

void SimFpgaPort::Enter(bool enter) {
  if (enter && !entered_) ++enters;
  if (!enter && entered_) ++leaves;
  entered_ = enter;
}

void SimFpgaPort::ShiftOut(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  shifts.push_back({bytes[0], std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end())});
  answer_.assign(16, 0);
  switch (bytes[0]) {
    case 0x0F:
      // Low byte first: the default id 0x0F8101CF is answered as CF 01 81 0F.
      for (int i = 0; i < 4; ++i) answer_[i] = static_cast<std::uint8_t>(deviceId >> (8 * i));
      break;
    case 0xF2:
      std::copy(state.begin(), state.end(), answer_.begin());
      break;
    case 0x0B:
      answer_[0] = enableAnswer;
      break;
    case 0xD8:
      answer_[0] = blockStatus;
      break;
    default:
      break;
  }
}

void SimFpgaPort::ReadBack(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // The first byte read back is a filler; the answer starts at index 1, and bytes past its end
  // read 0.
  bytes[0] = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i) bytes[i] = i - 1 < answer_.size() ? answer_[i - 1] : 0;
}

std::vector<std::uint8_t> SimFpgaPort::Programmed() const {
  std::vector<std::uint8_t> out;
  for (const FpgaShift& s : shifts)
    if (s.command == 0xEE) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

}  // namespace vondra::sim
