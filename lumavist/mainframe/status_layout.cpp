/*
 * Turns a layout kind, the edition and the screen's measurements into a list of sized panes, and
 * decides when that list must be rebuilt. A layout message passes through LayoutOfMessage into
 * StatusLayoutState, whose returned action tells the caller whether to build. BuildStatusLayout
 * then sizes the image and live layouts from templates and text measurements, and the other
 * layouts from fixed widths or shares of the maximized width. The current layout, stitch icon and
 * progress values live in objects the caller owns, so the functions here keep no state of their
 * own.
 */
#include "mainframe/status_layout.h"

#include <algorithm>
#include <array>

#include "settings/mul_div.h"

namespace lumavist::mainframe {
namespace {

// The bases are weights, not pixels. They add up to 880 here, so on a 1920 pixel screen the file
// name gets 1920 x 200 / 880 = 436 pixels. The first entry becomes the stretching pane, so the
// order matters.
constexpr std::array<StatusTemplatePane, 7> kImageAstronomy = {{{kPaneFileName, 200, 0},
                                                                 {kPaneImageSize, 120, 0},
                                                                 {kPaneImageInfo, 80, 0},
                                                                 {kPaneZoom, 120, kIconZoom},
                                                                 {kPaneSelection, 120, 0},
                                                                 {kPaneCursor, 120, 0},
                                                                 {kPaneFramePosition, 120, 0}}};
constexpr std::array<StatusTemplatePane, 8> kImageMicroscope = {{{kPaneFileName, 200, 0},
                                                                  {kPaneImageSize, 120, 0},
                                                                  {kPaneImageInfo, 80, 0},
                                                                  {kPaneZoom, 120, kIconZoom},
                                                                  {kPaneSelection, 180, 0},
                                                                  {kPaneCursor, 140, 0},
                                                                  {kPaneLengthUnit, 120, 0},
                                                                  {kPaneResolution, 240, kIconCalibration}}};
// The bases add up to 1000, so the countdown's 240 gives 1920 x 240 / 1000 = 460 pixels after
// truncation.
constexpr std::array<StatusTemplatePane, 5> kLiveAstronomy = {{{kPaneLiveState, 300, 0},
                                                               {kPaneCountdown, 240, 0},
                                                               {kPaneFrameInfo, 260, 0},
                                                               {kPanePictureSize, 100, 0},
                                                               {kPaneTemperature, 100, kIconTemperature}}};
constexpr std::array<StatusTemplatePane, 7> kLiveMicroscope = {{{kPaneLiveState, 200, 0},
                                                                {kPaneCountdown, 200, 0},
                                                                {kPaneFrameInfo, 200, 0},
                                                                {kPanePictureSize, 80, 0},
                                                                {kPaneMagnification, 150, kIconCalibration},
                                                                {kPaneLengthUnit, 170, 0},
                                                                {kPaneTemperature, 70, kIconTemperature}}};

// Scales a length given at 96 dpi: 24 becomes 36 at 144 dpi.
int Lp(const StatusSizing& s, int logical) { return settings::MulDiv(logical, s.dpi, 96); }

// Without a measuring function a text counts as 0 wide, which leaves the text-ruled panes with
// little more than their padding.
int Extent(const StatusSizing& s, const wxString& text) { return s.textWidth ? s.textWidth(text) : 0; }

// Without a translator the key itself is shown. Its size is passed along because a string_view
// need not end in a null character.
wxString Text(const StatusSizing& s, std::string_view key) {
  return s.text ? s.text(key) : wxString::FromUTF8(key.data(), key.size());
}

// The width of a template pane with a text rule, or nothing for a proportional one.
std::optional<int> RuleWidth(int id, const StatusSizing& s) {
  const int pad = Lp(s, 24);
  const wxString mul = Text(s, "ids_mul");
  // The samples hold long values rather than the current ones, so a pane keeps its width while its
  // numbers change.
  switch (id) {
    case kPaneZoom:
      return Extent(s, wxString::Format("%s: 9999.9%%", Text(s, "ids_zoom"))) + pad;
    case kPaneImageSize:
      return Extent(s, wxString::Format("%d %s %d", 99999, mul, 99999)) + pad;
    case kPanePictureSize:
      return Extent(s, wxString::Format("%d %s %d", 9999, mul, 9999)) + pad;
    case kPaneSelection:
      return Extent(s, wxString::Format("%s: %d %s %d", Text(s, "ids_selection"), 99999, mul, 99999)) + pad;
    case kPaneFramePosition:
      return Extent(s, wxString::Format("%d/%d", 99999, 99999)) + pad;
    case kPaneCursor:
      return Extent(s, wxString::Format("XY: 9999, 9999; RGB: 65535, 65535, 65535; %s: 65535", Text(s, "ids_gray"))) +
             pad;
    case kPaneFrameInfo:
      return Extent(s, wxString::Format("%s: 9999/9999; %s: 999.9; %s: 99999999", Text(s, "ids_hw"),
                                        Text(s, "ids_framerate"), Text(s, "ids_frame"))) +
             pad;
    case kPaneLengthUnit:
      return UnitTextWidth(s) + pad;
    case kPaneTemperature: {
      // Room for the icon alone: 16 + 8 = 24 pixels at 96 dpi and 24 + 8 = 32 at 144 dpi, as the 8
      // is not scaled. The text and its padding are added only when the camera reports a
      // temperature.
      int width = Lp(s, 16) + 8;
      if (s.liveTemperature)
        width += pad + Extent(s, wxString::Format("-999.9%s", Text(s, s.celsius ? "ids_ucelsius" : "ids_ufahrenheit")));
      return width;
    }
    case kPaneMagnification: {
      // The table holds a thousand slots, most of them empty and alike: each distinct text is
      // measured once (a measurement is a text layout, the bulk of opening a live window).
      std::vector<wxString> texts{wxString::Format("%s: 0", Text(s, "ids_pixel"))};
      texts.reserve(s.magnifications.size() + 1);
      for (const auto& m : s.magnifications) texts.push_back(wxString::Format("%s: %.2f", m.name, m.value));
      // std::unique drops only neighbouring duplicates, so equal texts must be brought together
      // first. The pixel text is in the list even when the table is empty.
      std::sort(texts.begin(), texts.end());
      texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
      int widest = 0;
      for (const wxString& text : texts) widest = std::max(widest, Extent(s, text));
      return widest + Lp(s, 16) + pad;
    }
    default:
      return std::nullopt;
  }
}

// Sizes a template's panes in template order. A text rule wins over the base; panes without one,
// such as the file name, take their part of the maximized width.
std::vector<StatusPaneSpec> Proportional(StatusLayout layout, bool astronomy, const StatusSizing& s) {
  const auto panes = ProportionalTemplate(layout, astronomy);
  std::uint32_t sum = 0;
  // Panes with a text rule count here too, although their own base goes unused. The widths
  // therefore need not add up to the screen width, and the stretching first pane takes up the
  // difference.
  for (const auto& p : panes) sum += p.base;
  std::vector<StatusPaneSpec> out;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    StatusPaneSpec spec;
    spec.id = panes[i].id;
    spec.icon = panes[i].icon;
    spec.stretch = (i == 0);
    const auto rule = RuleWidth(spec.id, s);
    // The product is formed before the division, in unsigned arithmetic, so that the fraction is
    // not lost early. The divisor of 1 covers a sum of zero.
    spec.width = rule ? *rule : static_cast<int>(s.maximizedWidth * panes[i].base / (sum ? sum : 1));
    // The live layout empties all its panes on a build. The image layout empties just the cursor
    // pane and, for astronomy, the frame position, leaving the other texts in place.
    spec.clearText = (layout == StatusLayout::Live) ||
                     (layout == StatusLayout::Image &&
                      (spec.id == kPaneCursor || (astronomy && spec.id == kPaneFramePosition)));
    out.push_back(spec);
  }
  return out;
}

// cx x share >> 10 in unsigned 32-bit arithmetic.
int Share(const StatusSizing& s, std::uint32_t share) { return static_cast<int>((s.maximizedWidth * share) >> 10); }

}  // namespace

// Other status bar messages, such as kMsgRefreshCommandUI, give nothing, which OnLayoutMessage
// takes as no action.
std::optional<StatusLayout> LayoutOfMessage(UINT message) {
  switch (message) {
    case kMsgLiveStatusLayout: return StatusLayout::Live;
    case kMsgBrowseStatusLayout: return StatusLayout::Browse;
    case kMsgImageStatusLayout: return StatusLayout::Image;
    case kMsgThumbnailStatusLayout: return StatusLayout::Thumbnail;
    case kMsgStitchStatusLayout: return StatusLayout::Stitch;
    case kMsgEdfStatusLayout: return StatusLayout::FocusStacking;
    case kMsgCompareStatusLayout: return StatusLayout::Compare;
    case kMsgDatabaseStatusLayout: return StatusLayout::Database;
    default: return std::nullopt;
  }
}

std::span<const StatusTemplatePane> ProportionalTemplate(StatusLayout layout, bool astronomy) {
  // The two arrays differ in length, so their deduced spans would be different types. Naming the
  // dynamic-extent span on one side gives the conditional a common type. The arrays are static, so
  // the returned span stays valid.
  if (layout == StatusLayout::Image)
    return astronomy ? std::span<const StatusTemplatePane>(kImageAstronomy) : std::span(kImageMicroscope);
  if (layout == StatusLayout::Live)
    return astronomy ? std::span<const StatusTemplatePane>(kLiveAstronomy) : std::span(kLiveMicroscope);
  return {};
}

int UnitTextWidth(const StatusSizing& s) {
  // The pixel text is measured separately because unitNames begins at unit 1. It also gives a
  // width when no units are listed.
  int widest = Extent(s, wxString::Format("%s 1/1000000000", Text(s, "ids_pixel")));
  for (const wxString& name : s.unitNames)
    widest = std::max(widest, Extent(s, wxString::Format("%s 1/1000000000", name)));
  return widest;
}

// The initialisers below follow the field order of StatusPaneSpec: id, width, stretch, icon,
// clearText, textKey. Reordering those fields would silently change the layouts.
std::vector<StatusPaneSpec> BuildStatusLayout(StatusLayout layout, bool astronomy, const StatusSizing& s) {
  switch (layout) {
    case StatusLayout::Idle:
      return {{kPaneName, 200, true, kIconApplication}};
    case StatusLayout::Image:
    case StatusLayout::Live:
      return Proportional(layout, astronomy, s);
    case StatusLayout::Browse:
      // Shares are in 1024ths of the maximized width: 120 on a 1920 pixel screen gives 230400 >>
      // 10 = 225 pixels.
      return {{kPaneBrowseName, Share(s, 120), true},
              {kPaneBrowseSize, Share(s, 200)},
              {kPaneBrowseSelection, Share(s, 180), false, kIconBrowse}};
    case StatusLayout::Thumbnail:
      return {{kPaneThumbnail, 256, false, kIconBrowse}};
    case StatusLayout::Stitch:
      // The quality pane starts with its translated label and no icon; StitchStateIcon determines
      // the icon later.
      return {{kPaneImageSize, Share(s, 240), true, 0, true},
              {kPaneStitchQuality, Share(s, 40), false, 0, false, "ids_quality"},
              {kPaneZoom, Share(s, 120), false, kIconZoom, true}};
    case StatusLayout::FocusStacking:
      return {{kPaneImageSize, Share(s, 240), true, 0, true}, {kPaneZoom, Share(s, 120), false, kIconZoom, true}};
    case StatusLayout::Compare:
      return {{kPaneZoom, Share(s, 200), true, kIconZoom}, {kPaneImageSize, Share(s, 200)}};
    case StatusLayout::Database:
      return {{kPaneDatabaseA, Share(s, 200), true}, {kPaneDatabaseB, Share(s, 200)}};
  }
  // Reached only by a value outside the enumeration.
  return {};
}

StatusLayoutAction StatusLayoutState::OnLayoutMessage(UINT message, WPARAM wParam) {
  const auto target = LayoutOfMessage(message);
  // While locked, layout messages are dropped, not queued, so the sender must repeat one that
  // still matters after unlocking.
  if (!target || locked_) return {};
  if (message == kMsgLiveStatusLayout) {
    if (layout_ == StatusLayout::Live) {
      // When already live, only wParam 2 forces a rebuild; other values change nothing.
      if (wParam != 2) return {};
      return {true, true, true};
    }
    // With wParam 0 the live layout is not entered, but the docking panes are still laid out
    // again.
    if (wParam == 0) return {false, false, true};
    layout_ = StatusLayout::Live;
    return {true, true, true};
  }
  if (layout_ == *target) return {};
  StatusLayoutAction action;
  // A wParam of 0 leaves the stored layout alone, so a later message for the same target can still
  // build it.
  if (wParam != 0) {
    layout_ = *target;
    action.build = true;
  }
  // The image layout repaints only when it was built.
  action.repaint = (message == kMsgImageStatusLayout) ? action.build : true;
  action.recalc = true;
  return action;
}

// Ignores the lock, and asks for a build even when the layout is idle already.
StatusLayoutAction StatusLayoutState::OnChildClosed(bool childActive) {
  if (childActive) return {};
  layout_ = StatusLayout::Idle;
  return {true, true, false};
}

int StitchStateIcon::IconOf(std::int32_t state) {
  switch (state) {
    case 1: return kIconStitchGood;
    case 2: return kIconStitchPoor;
    case 3: return kIconStitchFair;
    case 4: return kIconStitchPoor;
    default: return 0;
  }
}

StitchStateIcon::Change StitchStateIcon::Set(std::int32_t state) {
  const int icon = IconOf(state);
  // Reported as a change even when no icon was set, so the caller clears the pane's text as well.
  if (icon == 0) {
    current_ = 0;
    return {true, 0};
  }
  // Icons are compared, not states: going from state 2 to 4 keeps kIconStitchPoor and reports no
  // change.
  if (icon == current_) return {};
  current_ = icon;
  return {true, icon};
}

void ApplyStatusProgress(ProgressPane& pane, const wxString& text, std::int32_t show, std::int32_t position) {
  // The range is set only on switching on, while the position is stored as given on every call
  // with show > 0.
  if (show > 0) {
    if (!pane.on) {
      pane.on = true;
      pane.range = 100;
    }
    pane.position = position;
  } else if (!(show < 0 && !pane.on)) {
    // Reached with show 0, or with a negative show while the bar is on.
    pane.on = false;
    pane.range = 0;
    pane.position = 0;
  }
  pane.text = text;
}

std::vector<std::int32_t> DoubleClickCommands(int paneId) {
  switch (paneId) {
    case kPaneFileName: return {31190};
    case kPaneImageSize: return {30903};
    case kPaneResolution: return {30866};
    case kPaneZoom: return {30780};
    case kPaneLengthUnit: return {31175};
    case kPaneMagnification: return {30881};
    case kPaneFrameInfo: return {31055};
    case kPaneRotateMove: return {31050, 31052};
    default: return {};
  }
}

int PaneContextMenu(int paneId) {
  switch (paneId) {
    case kPaneFileName: return 346;
    case kPaneZoom: return 345;
    case kPaneLengthUnit: return 221;
    default: return 0;
  }
}

// For example, x 300 and y 20 pack to 20 x 65536 + 300 = 1311020. Each coordinate is masked first,
// so a negative x cannot spill into y.
LPARAM PackPanePoint(int x, int y) {
  const auto ux = static_cast<std::uint32_t>(x) & 0xFFFFu;
  const auto uy = static_cast<std::uint32_t>(y) & 0xFFFFu;
  return static_cast<LPARAM>(ux | (uy << 16));
}

void UnpackPanePoint(LPARAM lParam, int& x, int& y) {
  // Narrowing to 32 unsigned bits first keeps y within 0 to 65535. A packed -1 comes back as
  // 65535.
  const auto v = static_cast<std::uint32_t>(lParam);
  x = static_cast<int>(v & 0xFFFFu);
  y = static_cast<int>(v >> 16);
}

}  // namespace lumavist::mainframe
