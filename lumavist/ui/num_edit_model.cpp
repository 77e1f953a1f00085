/*
 * Decides what a number field may hold, without touching a window. ParseNumber first checks the
 * whole text against a fixed grammar and only then converts it; classification, reading and the
 * typing rules all rest on it. Typing and pasting build the text as it would become and pass it to
 * one shared decision, which accepts it or rebuilds the previous value. The state carried between
 * calls is the model's range, step, verbosity and decimals, and the decimals only grow. The
 * integer checks further down keep no state.
 */
#include "ui/num_edit_model.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "ui/ui_text.h"

namespace lumavist::ui {
namespace {

// Plain ASCII comparison: bytes of multi-byte UTF-8 characters never match, and the locale plays
// no part.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "C" numeric rules, whatever locale the process runs under.
locale_t CLocale() {
  // Created once on first use and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

std::string Utf8(const std::u32string& s) {
  wxString w;
  for (char32_t c : s) w.Append(wxUniChar(static_cast<wxUint32>(c)));
  return w.utf8_string();
}

}  // namespace

// The text is scanned by hand because strtod alone would also take leading blanks, hexadecimal,
// "inf", "nan" and trailing characters. "-1.5e3" passes the scan and gives -1500.
std::optional<float> ParseNumber(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: ".5" and "5." are numbers, "." and "-." are
  // not.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    // "1e" is not a number yet, so "1e5" can be pasted into an edit but not typed from left to
    // right.
    if (expDigits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;

  // strtod needs a terminated string, which a string_view does not promise.
  const std::string text(t);
  const double d = strtod_l(text.c_str(), nullptr, CLocale());  // overflow gives ±HUGE_VAL
  // Above FLT_MAX plus half a unit in the last place a float is infinite.
  constexpr double kFloatLimit = 3.4028235677973366e38;
  // Tested as a double, since converting a value beyond float's range is undefined in C++. "1e39"
  // becomes infinity and so reads as out of range, not as a non-number.
  if (std::fabs(d) >= kFloatLimit) {
    return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

std::string FormatG(float x) {
  char buf[64];
  // Six significant digits hide the float's binary error: 0.1f widened to double is about
  // 0.100000001, yet gives "0.1".
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::general, 6);
  std::string s(buf, r.ptr);
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::string FormatFixed(float x, int decimals) {
  // The longest finite result needs 296 characters: a sign, 39 integer digits, the point and 255
  // decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::fixed,
                               std::clamp(decimals, 0, 255));
  return r.ec == std::errc() ? std::string(buf, r.ptr) : FormatG(x);
}

NumClass NumEditModel::Classify(std::string_view text) const {
  // Must come before parsing, which would reject a lone sign and make it impossible to begin
  // typing "-5".
  if (text == "+" || text == "-") return NumClass::Sign;
  const std::optional<float> v = ParseNumber(text);
  if (!v) return NumClass::NotANumber;
  if (*v < minimum_ || *v > maximum_) return NumClass::OutOfRange;
  return NumClass::InRange;
}

const char* NumEditModel::Message(NumClass c) {
  switch (c) {
    case NumClass::OutOfRange: return kNumOutOfRangeText;
    case NumClass::NotANumber: return kNumNotANumberText;
    default: return nullptr;
  }
}

float NumEditModel::ValueOf(std::string_view text) const {
  if (Classify(text) != NumClass::InRange) return minimum_;
  // InRange is returned only after a successful parse, so the optional holds a value here.
  return *ParseNumber(text);
}

void NumEditModel::RaiseDecimals(float x) {
  const std::string g = FormatG(x);
  const std::size_t point = g.find('.');
  // A whole number leaves the decimals alone: after 2.125 has raised them to 3, 5 is shown as
  // "5.000".
  if (point == std::string::npos) return;
  const std::size_t after = g.size() - point - 1;
  if (after > decimals_) decimals_ = static_cast<std::uint8_t>(std::min<std::size_t>(after, 255));
}

std::optional<std::string> NumEditModel::TextFor(float x) {
  // Written as a negated test so that NaN, which fails both comparisons, is refused too. It
  // precedes RaiseDecimals so that a refused value cannot widen the display.
  if (!(x >= minimum_ && x <= maximum_)) return std::nullopt;
  RaiseDecimals(x);
  return FormatFixed(x, decimals_);
}

std::string NumEditModel::MakeFormat(float x) {
  // Unlike TextFor this has no range check, so any x passed in can raise the decimals.
  RaiseDecimals(x);
  return "%." + std::to_string(decimals_) + "f";
}

float NumEditModel::Stepped(float value, int steps) const {
  // With value 9, step 0.5 and 3 steps the sum is 10.5, which a maximum of 10 cuts to 10.
  const float v = value + static_cast<float>(steps) * step_;
  if (v > maximum_) return maximum_;
  return std::max(v, minimum_);
}

namespace {

// Classifies the edited text and decides: keep it, or put back the value held before.
TypingOutcome Decide(NumEditModel& model, const EditText& before, const EditText& after) {
  TypingOutcome out;
  // The value the edit holds before the key, read without a message: one key never shows
  // two boxes.
  const float previous = model.ValueOf(Utf8(before.text));
  const std::string text = Utf8(after.text);
  out.cls = model.Classify(text);
  if (model.verbose()) out.message = NumEditModel::Message(out.cls);
  switch (out.cls) {
    case NumClass::InRange:
      // Called only for its effect on the decimals. "1.25" raises them to 2, while "1.50" counts
      // as 1 because trailing zeros are not formatted.
      model.MakeFormat(*ParseNumber(text));  // the decimals follow what the user typed
      [[fallthrough]];
    case NumClass::Sign:
      out.action = TypingOutcome::Accept;
      out.result = after;
      return out;
    default: break;
  }
  out.action = TypingOutcome::Refuse;
  out.result = after;
  // An empty text is not a number, so deleting the last digit of "7" brings "7" back; the user
  // replaces it by typing over the selection. If the previous text was a lone sign, the minimum is
  // what returns. Should the range admit no such value, the edited text stays.
  if (const auto restored = model.TextFor(previous)) {
    out.result.text.clear();
    for (wxUniChar c : wxString::FromUTF8(*restored)) out.result.text.push_back(static_cast<char32_t>(c.GetValue()));
  }
  out.result.from = 0;
  // Everything is selected, so the next key replaces the restored value.
  out.result.to = static_cast<long>(out.result.text.size());
  return out;
}

// The selection of `e`, ordered and held to the text.
std::pair<long, long> Selection(const EditText& e) {
  const long len = static_cast<long>(e.text.size());
  // A selection made backwards is turned round: from 5 to 2 in a text of four characters becomes 2
  // to 4.
  return {std::clamp(std::min(e.from, e.to), 0L, len), std::clamp(std::max(e.from, e.to), 0L, len)};
}

}  // namespace

TypingOutcome TypeIntoNumEdit(NumEditModel& model, const EditText& before, char32_t ch) {
  TypingOutcome out;
  if (ch == U' ') {
    out.action = TypingOutcome::Drop;
    return out;
  }
  // Backspace is the one control character the model handles itself, since its result has to be
  // judged like any other edit.
  const bool backspace = ch == 8;
  if ((ch < 32 && !backspace) || ch == 127) {
    out.action = TypingOutcome::Pass;  // Enter, Tab, Escape, control keys: the edit's own handling
    return out;
  }
  EditText after = before;
  auto [from, to] = Selection(before);
  if (backspace) {
    // With no selection the range grows to the character before the caret: caret 2 in "123" erases
    // "2" and leaves "13". At the start of the text nothing is erased.
    if (from == to && from > 0) --from;
    after.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    after.from = after.to = from;
  } else {
    // With no selection this replaces zero characters, which is an insertion at the caret.
    after.text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), 1, ch);
    after.from = after.to = from + 1;
  }
  return Decide(model, before, after);
}

TypingOutcome PasteIntoNumEdit(NumEditModel& model, const EditText& before, const std::u32string& text) {
  EditText after = before;
  const auto [from, to] = Selection(before);
  // The paste is judged whole and blanks are not dropped as they are in typing, so " 5" pasted
  // into an empty edit is refused.
  after.text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
  after.from = after.to = from + static_cast<long>(text.size());
  return Decide(model, before, after);
}

int SpinPositionAfter(int position, int delta) {
  // Put back to the middle before an end is reached, so every click keeps stepping.
  const int a = delta < 0 ? -delta : delta;
  // From 1 a step down gives 49, and from 999 a step up gives 51; from 50 a step up is simply 51.
  // The delta is kept on recentring, so the position still shows the direction.
  if (a >= position || position >= kSpinHigh - a) return kSpinMiddle + delta;
  return position + delta;
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  // Digits only, so "+5" and "-5" are refused; leading zeros are allowed and "007" is 7.
  if (t.empty() || !std::all_of(t.begin(), t.end(), IsDigit)) return std::nullopt;
  std::uint32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars reports overflow instead of wrapping: "4294967296" is refused.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// Stops at the first character that does not fit: "12px" gives 12, "-3x" gives -3 and "abc" gives
// 0.
std::int64_t LeadingInteger(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::int64_t v = 0;
  constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far beyond any bound; no overflow
  while (i < t.size() && IsDigit(t[i])) {
    // Once the cap is reached further digits keep it there, and ten times the cap still fits 64
    // bits.
    v = std::min(v * 10 + (t[i++] - '0'), kCap);
  }
  return negative ? -v : v;
}

wxString RangeMessageText(RangeMessage range, std::uint32_t lo, std::uint32_t hi) {
  if (range == RangeMessage::OutOfRange) return UiText("ids_outofrange");
  // The translated text must take two unsigned numbers, the lower bound first.
  return wxString::Format(UiText("ids_intminmax"), lo, hi);
}

FieldCheck CheckUnsignedField(std::string_view text, std::uint32_t lo, std::uint32_t hi, RangeMessage range) {
  FieldCheck c;
  const std::optional<std::uint32_t> v = ParseUnsigned(text);
  if (!v) {
    c.key = "ids_integerinvalid";
    c.message = UiText(c.key);
    return c;
  }
  // Set before the range test, so a number outside the bounds is still reported in `value`
  // although ok stays false.
  c.value = *v;
  if (*v < lo || *v > hi) {
    c.key = range == RangeMessage::OutOfRange ? "ids_outofrange" : "ids_intminmax";
    c.message = RangeMessageText(range, lo, hi);
    return c;
  }
  c.ok = true;
  return c;
}

FieldCheck CheckLeadingIntegerField(std::string_view text, std::uint32_t lo, std::uint32_t hi) {
  FieldCheck c;
  const std::int64_t v = LeadingInteger(text);
  // The bounds widen to 64 bits signed, so a negative entry compares as less than lo. A text
  // without a number counts as 0 and passes when lo is 0.
  if (v < lo || v > hi) {
    c.key = "ids_intminmax";
    c.message = RangeMessageText(RangeMessage::MinMax, lo, hi);
    return c;
  }
  c.ok = true;
  // The range test has already confined v to 32 bits, so the cast loses nothing.
  c.value = static_cast<std::uint32_t>(v);
  return c;
}

}  // namespace lumavist::ui
