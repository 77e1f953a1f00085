// Numbers typed into edit fields: the floating-point edit's classification, formatting and
// typing rules, the spin rule, and the integer checks of dialog fields with their messages.
// Plain logic, no windows; numbers are read and written with "." whatever the locale.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <wx/string.h>

namespace lumavist::ui {

// How a text reads as a number of an edit.
enum class NumClass : int {
  InRange = 0,     // a number within [minimum, maximum]
  OutOfRange = 1,  // a number outside the range
  NotANumber = 2,  // empty, letters, or anything after the number
  Sign = 3,        // exactly "+" or "-": a number being started
};

inline constexpr const char* kNumOutOfRangeText = "Given value is out of range.\n";
inline constexpr const char* kNumNotANumberText = "Characters must be a number.\n";

// Reads a whole text as a decimal number: optional sign, digits with an optional point,
// optional exponent. Hexadecimal, "inf" and "nan" are not numbers. Magnitudes beyond the
// float range read as infinities, tiny ones as zero.
std::optional<float> ParseNumber(std::string_view text);

// printf's "%G" and "%.<n>f" without regard to the locale.
std::string FormatG(float x);
std::string FormatFixed(float x, int decimals);

// An edit's text, caret and selection (character positions).
struct EditText {
  std::u32string text;
  long from = 0;  // selection start (caret when from == to)
  long to = 0;
};

// The value state of a numeric edit and its rules.
class NumEditModel {
 public:
  static constexpr float kLowest = -FLT_MAX;
  static constexpr float kHighest = FLT_MAX;

  NumClass Classify(std::string_view text) const;
  // The message a verbose edit shows for a class (empty for classes 0 and 3).
  static const char* Message(NumClass c);

  // The text's value: the number, or the minimum when the text is not a valid number.
  float ValueOf(std::string_view text) const;
  // The text that shows x, raising the decimals as needed; nullopt (and nothing changed)
  // when x is outside the range.
  std::optional<std::string> TextFor(float x);
  // Raises the decimals for x as TextFor does and returns the fixed-point format.
  std::string MakeFormat(float x);
  // value + steps x step, held to the range.
  float Stepped(float value, int steps) const;

  int decimals() const { return decimals_; }
  float step() const { return step_; }
  void set_step(float s) { step_ = s; }
  float minimum() const { return minimum_; }
  float maximum() const { return maximum_; }
  void SetRange(float lo, float hi) {
    minimum_ = lo;
    maximum_ = hi;
  }
  bool verbose() const { return verbose_; }
  void set_verbose(bool v) { verbose_ = v; }

 private:
  void RaiseDecimals(float x);
  std::uint8_t decimals_ = 0;
  bool verbose_ = false;
  float step_ = 1;
  float minimum_ = kLowest;
  float maximum_ = kHighest;
};

// What one typed character does to a numeric edit.
struct TypingOutcome {
  enum Action { Drop, Pass, Accept, Refuse } action = Pass;
  EditText result;         // Accept: the text with the character; Refuse: the restored text, all selected
  NumClass cls = NumClass::InRange;  // class of the text with the character
  const char* message = nullptr;     // a verbose edit's message, or null
};

// The typing rule: a space is dropped; other characters (including backspace) are put into
// the text; a text that is then out of range or not a number is replaced by the value the
// edit held before, all selected. Keys that are not characters pass.
TypingOutcome TypeIntoNumEdit(NumEditModel& model, const EditText& before, char32_t ch);
// The same rule for text pasted over the selection.
TypingOutcome PasteIntoNumEdit(NumEditModel& model, const EditText& before, const std::u32string& text);

// The spin rule: the up-down position after a step of d from p; it is put back to the
// middle before it can reach either end of 0..1000.
int SpinPositionAfter(int position, int delta);
inline constexpr int kSpinLow = 0, kSpinHigh = 1000, kSpinMiddle = 50;

// --- integer fields of dialogs -----------------------------------------------------------

// A whole text as an unsigned decimal integer (surrounding blanks allowed); nullopt for
// empty, negative, non-numeric or too large entries.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);
// The leading decimal integer of a text, 0 when it does not start with one (the options
// tree's numeric items).
std::int64_t LeadingInteger(std::string_view text);

// How a field's range fault is told.
enum class RangeMessage {
  OutOfRange,  // "ids_outofrange"
  MinMax,      // "ids_intminmax" with the two bounds
};

struct FieldCheck {
  bool ok = false;
  std::uint32_t value = 0;
  std::string key;  // translation key of the message when not ok
  wxString message; // the message text
};

// Checks an unsigned integer field against [lo, hi]: "ids_integerinvalid" for a text that
// is no such number, else the range message.
FieldCheck CheckUnsignedField(std::string_view text, std::uint32_t lo, std::uint32_t hi,
                              RangeMessage range = RangeMessage::OutOfRange);
// The options-tree form: the leading integer (0 when none), the range told as "ids_intminmax".
FieldCheck CheckLeadingIntegerField(std::string_view text, std::uint32_t lo, std::uint32_t hi);

// The text of a range message ("ids_intminmax" formatted with the bounds).
wxString RangeMessageText(RangeMessage range, std::uint32_t lo, std::uint32_t hi);

}  // namespace lumavist::ui
