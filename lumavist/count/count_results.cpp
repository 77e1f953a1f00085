/*
 * Turns count records into sorted, unit-converted text rows and into the CSV, sheet and clipboard
 * forms, without touching the user interface. The outputs share one row builder, which takes rows
 * sorted ascending and reads them backwards for descending order; the list form adds an id column
 * and closing total and average rows. Areas and lengths arrive in pixels and are scaled as the
 * texts are made. Class statistics are computed beforehand from the records, and column widths are
 * converted to and from stored fractions here too.
 */
#include "count/count_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "measure/panes/list_exports.h"

namespace lumavist::count {

namespace {

// Numbers go through printf under the C runtime's current locale, as the user reads them.
std::string Fixed(double v, std::int32_t decimals) {
  // A double has at most 309 digits before the point; with a sign, the point and six decimals that
  // fits well within the buffer. Pair has room for two such numbers.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}
std::string Pair(double x, double y, std::int32_t decimals) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "(%.*f, %.*f)", decimals, x, decimals, y);
  return buffer;
}
std::string Int(std::int64_t v) { return std::to_string(v); }

// Values outside 0 to 6 fall back to 2, so 9 gives two decimals and not six. The upper limit also
// bounds the scale in PercentDistributor.
std::int32_t Decimals(std::int32_t n) { return n >= 0 && n <= 6 ? n : 2; }

// An index without a class gives an empty name, so a record of a class that is gone still gets its
// row.
std::string NameOf(const CountTableInput& in, std::int32_t classIndex) {
  return classIndex >= 0 && static_cast<std::size_t>(classIndex) < in.classNames.size()
             ? in.classNames[static_cast<std::size_t>(classIndex)]
             : std::string();
}

template <class T>
const T& Shown(const std::vector<T>& v, std::size_t i, bool ascending) {
  // Turns the order round without a second sort: of three rows, index 0 gives the third when
  // descending. Rows with equal keys are reversed as well.
  return ascending ? v[i] : v[v.size() - 1 - i];
}

// The rows of one table; `totals` adds the list's total and average rows (the CSV has
// none) and the by-object id column.
std::vector<CountRow> Rows(const CountTableInput& in, bool list) {
  std::vector<CountRow> rows;
  const std::int32_t n = Decimals(in.decimals);
  // Lengths scale with the factor and areas with its square. At a factor of 0.5, 40 pixels of
  // length become 20 and 100 square pixels become 25.
  const double f = in.unitFactor, f2 = f * f;
  // Without a positive total a share has no meaning, so those cells stay empty.
  const bool haveTotal = in.total > 0;
  switch (in.kind) {
    case CountTableKind::Scenario2: {
      if (in.objects.empty()) break;
      // Takes each printed share off 100 %, so that the remainder row can close the gap that
      // rounding leaves.
      PercentDistributor shares(n);
      double sum = 0;
      for (std::size_t i = 0; i < in.objects.size(); ++i) {
        const CountObjectRecord& o = Shown(in.objects, i, in.ascending);
        sum += o.area;
        rows.push_back({{NameOf(in, o.classIndex), Fixed(o.area * f2, n),
                         haveTotal ? shares.Take(o.area * 100 / in.total) : std::string()},
                        o.id});
      }
      // Keeps the remainder's area from going negative when the areas add up to more than the
      // total.
      const double covered = sum < 0 ? 0 : std::min(in.total, sum);
      rows.push_back({{in.remainderName, Fixed((in.total - covered) * f2, n), haveTotal ? shares.Rest() : std::string()},
                      static_cast<std::int64_t>(in.objects.size()) + 1});
      break;
    }
    case CountTableKind::ByObject: {
      double perimeter = 0, area = 0, intensity = 0;
      for (std::size_t i = 0; i < in.objects.size(); ++i) {
        const CountObjectRecord& o = Shown(in.objects, i, in.ascending);
        perimeter += o.perimeter;
        area += o.area;
        intensity += o.intensity;
        CountRow row{{NameOf(in, o.classIndex), Pair(o.x * f, o.y * f, n), Fixed(o.perimeter * f, n), Fixed(o.area * f2, n),
                      haveTotal ? Fixed(o.area * 100 / in.total, n) : std::string(), Fixed(o.intensity, n)},
                     o.id};
        // The id is a column of the list alone. Putting it in front moves the other cells one
        // place on, in line with the headings.
        if (list) row.cells.insert(row.cells.begin(), Int(o.id));
        rows.push_back(std::move(row));
      }
      const auto count = static_cast<double>(in.objects.size());
      // With a single object, both rows would repeat its values. They are added after the loop and
      // so stay at the bottom in either sort direction. Areas of 10, 20 and 30 give a total of 60
      // and an average of 20.
      if (list && in.objects.size() > 1) {
        const double share = area * 100 / in.total;
        rows.push_back({{in.totalName, "", "", Fixed(perimeter * f, n), Fixed(area * f2, n),
                         haveTotal ? Fixed(share, n) : std::string(), Fixed(intensity, n)},
                        -1});
        rows.push_back({{in.averageName, "", "", Fixed(perimeter * f / count, n), Fixed(area * f2 / count, n),
                         haveTotal ? Fixed(share / count, n) : std::string(), Fixed(intensity / count, n)},
                        -2});
      }
      break;
    }
    case CountTableKind::ByCategory: {
      std::int64_t m = 0;
      for (const CountClassStats& c : in.classes) m += c.count;
      for (std::size_t i = 0; i < in.classes.size(); ++i) {
        const CountClassStats& c = Shown(in.classes, i, in.ascending);
        // The share is by number of objects: counts of 3 and 1 give 75 and 25 percent. The row
        // number 0 is no object id.
        CountRow row{{NameOf(in, c.classIndex), Int(c.count), m > 0 ? Fixed(c.count * 100.0 / static_cast<double>(m), n) : ""}, 0};
        if (c.count > 0) {
          // Count times mean area is the summed area of the class, so the share of the total needs
          // no sum of its own.
          for (std::string cell :
               {Fixed(c.intensityMean, n), Fixed(c.intensityDeviation, n), Fixed(c.areaMean * f2, n),
                Fixed(c.areaDeviation * f2, n), haveTotal ? Fixed(c.count * c.areaMean * 100 / in.total, n) : std::string(),
                Fixed(c.perimeterMean * f, n), Fixed(c.perimeterDeviation * f, n)})
            row.cells.push_back(std::move(cell));
        } else {
          // A class without objects has no mean to show. Blank cells keep the row at the ten
          // columns of this table.
          row.cells.resize(10);
        }
        rows.push_back(std::move(row));
      }
      break;
    }
  }
  return rows;
}

}  // namespace

// Works in two passes, because the deviations need the finished means. The mean fields hold plain
// sums until they are divided. Records whose class index is out of range are left out, and a class
// without objects keeps its zeros and is not divided by.
std::vector<CountClassStats> ComputeClassStats(const std::vector<CountObjectRecord>& objects, std::int32_t classCount) {
  std::vector<CountClassStats> stats(static_cast<std::size_t>(std::max(0, classCount)));
  for (std::size_t i = 0; i < stats.size(); ++i) stats[i].classIndex = static_cast<std::int32_t>(i);
  const auto valid = [&](const CountObjectRecord& o) { return o.classIndex >= 0 && o.classIndex < classCount; };
  for (const CountObjectRecord& o : objects) {
    if (!valid(o)) continue;
    CountClassStats& s = stats[static_cast<std::size_t>(o.classIndex)];
    ++s.count;
    s.intensityMean += o.intensity;
    s.areaMean += o.area;
    s.perimeterMean += o.perimeter;
  }
  for (CountClassStats& s : stats)
    if (s.count) {
      s.intensityMean /= s.count;
      s.areaMean /= s.count;
      s.perimeterMean /= s.count;
    }
  for (const CountObjectRecord& o : objects) {
    if (!valid(o)) continue;
    CountClassStats& s = stats[static_cast<std::size_t>(o.classIndex)];
    s.intensityDeviation += (s.intensityMean - o.intensity) * (s.intensityMean - o.intensity);
    s.areaDeviation += (s.areaMean - o.area) * (s.areaMean - o.area);
    s.perimeterDeviation += (s.perimeterMean - o.perimeter) * (s.perimeterMean - o.perimeter);
  }
  for (CountClassStats& s : stats)
    if (s.count) {
      // Divides by the number of objects, not by one less: areas of 2 and 4 have a mean of 3 and a
      // deviation of 1, and a single object gives 0.
      s.intensityDeviation = std::sqrt(s.intensityDeviation / s.count);
      s.areaDeviation = std::sqrt(s.areaDeviation / s.count);
      s.perimeterDeviation = std::sqrt(s.perimeterDeviation / s.count);
    }
  return stats;
}

// Counts in whole units of the last printed decimal, so the subtractions are exact. With two
// decimals the scale is 100 and the rest starts at 10000.
PercentDistributor::PercentDistributor(std::int32_t decimals) : decimals_(Decimals(decimals)), scale_(1) {
  for (std::int32_t i = 0; i < decimals_; ++i) scale_ *= 10;
  rest_ = 100 * scale_;
}

// Rounds a share to the printed decimals, takes the rounded value off the rest and returns its
// text. Three shares of a third print as 33.33 and leave 10000 - 3 * 3333 = 1, which is 0.01.
std::string PercentDistributor::Take(double percent) {
  // Share texts beyond any real share (a total of 0) are not taken from the rest.
  if (!std::isfinite(percent) || std::fabs(percent) > 1e12) return {};
  const double scaled = percent * static_cast<double>(scale_);
  // Halves go away from zero: with no decimals, 12.5 becomes 13 and -12.5 becomes -13. The limit
  // above keeps the product within 1e18 at six decimals, which fits 64 bits.
  const auto v = static_cast<std::int64_t>(scaled >= 0 ? std::trunc(scaled + 0.5) : std::trunc(scaled - 0.5));
  rest_ -= v;
  return Text(v);
}

std::string PercentDistributor::Text(std::int64_t fixed) const {
  // Adding 1 before the sign is turned keeps the smallest 64-bit value from overflowing.
  const std::uint64_t magnitude = fixed < 0 ? static_cast<std::uint64_t>(-(fixed + 1)) + 1 : static_cast<std::uint64_t>(fixed);
  std::string text = fixed < 0 ? "-" : "";
  text += std::to_string(magnitude / static_cast<std::uint64_t>(scale_));
  if (decimals_ > 0) {
    std::string part = std::to_string(magnitude % static_cast<std::uint64_t>(scale_));
    // The part after the point is padded with zeros at the left: with two decimals, -5 gives
    // "-0.05" and not "-0.5".
    text += "." + std::string(static_cast<std::size_t>(decimals_) - part.size(), '0') + part;
  }
  return text;
}

// Sorts ascending and stably, so equal keys keep the order they came in. Column numbers are those
// of the list, with the id as 0. Id and category have no key and leave the order alone.
void SortCountObjects(std::vector<CountObjectRecord>& objects, CountTableKind kind, std::int32_t column) {
  using R = const CountObjectRecord&;
  const auto by = [&](auto less) { std::stable_sort(objects.begin(), objects.end(), less); };
  if (kind == CountTableKind::Scenario2) {
    if (column > 0) by([](R a, R b) { return a.area < b.area; });
    return;
  }
  switch (column) {
    // Positions are ordered by x, and by y where x is equal.
    case 2: by([](R a, R b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }); break;
    case 3: by([](R a, R b) { return a.perimeter < b.perimeter; }); break;
    // The share is the area over a common total, so both columns sort by area.
    case 4:
    case 5: by([](R a, R b) { return a.area < b.area; }); break;
    case 6: by([](R a, R b) { return a.intensity < b.intensity; }); break;
    default: break;
  }
}

// Works on the numbers behind the texts, so values that print alike are still ordered. The name
// column has no key and leaves the class order.
void SortCountClasses(std::vector<CountClassStats>& classes, std::int32_t column) {
  using S = const CountClassStats&;
  const auto by = [&](auto key) {
    std::stable_sort(classes.begin(), classes.end(), [&](S a, S b) { return key(a) < key(b); });
  };
  switch (column) {
    case 1:  // the column shows the count, so it sorts by the count
    case 2: by([](S s) { return static_cast<double>(s.count); }); break;
    case 3: by([](S s) { return s.intensityMean; }); break;
    case 4: by([](S s) { return s.intensityDeviation; }); break;
    case 5: by([](S s) { return s.areaMean; }); break;
    case 6: by([](S s) { return s.areaDeviation; }); break;
    // The same product as in the share column; the common total would not change the order.
    case 7: by([](S s) { return s.count * s.areaMean; }); break;
    case 8: by([](S s) { return s.perimeterMean; }); break;
    case 9: by([](S s) { return s.perimeterDeviation; }); break;
    default: break;
  }
}

// Gives the units per pixel. A ratio of 1000000 at 2000000 pixels per metre gives 0.5; if either
// is not positive, the factor is 1 and values stay in pixels.
double CountUnitFactor(double unitsPerMetre, double pixelsPerMetre) {
  return unitsPerMetre > 0 && pixelsPerMetre > 0 ? unitsPerMetre / pixelsPerMetre : 1.0;
}

std::vector<int> CountColumnWidths(int available, int columns, const std::vector<std::uint8_t>* stored, int minWidth) {
  std::vector<int> widths;
  if (columns <= 0) return widths;
  // Stored bytes count only if they hold exactly one double per column, 24 bytes for three.
  // Otherwise the columns get equal shares: 900 pixels over three columns give 300 each.
  const bool usable = stored && stored->size() == static_cast<std::size_t>(columns) * sizeof(double);
  for (int i = 0; i < columns; ++i) {
    double p = 0;
    if (usable) std::memcpy(&p, stored->data() + static_cast<std::size_t>(i) * sizeof(double), sizeof(double));
    // Written as a negated comparison so that NaN, too, falls back to the equal share.
    if (!usable || !(p >= 0.001)) p = 1.0 / columns;
    widths.push_back(std::max(minWidth, static_cast<int>(std::lround(available * p))));
  }
  return widths;
}

std::vector<std::uint8_t> CountColumnFractions(const std::vector<int>& widths, int clientWidth) {
  std::vector<std::uint8_t> bytes(widths.size() * sizeof(double));
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // A width of 250 in a client width of 1000 is stored as 0.25. A client width of 0 stores 0,
    // which CountColumnWidths replaces by an equal share.
    const double p = clientWidth > 0 ? static_cast<double>(widths[i]) / clientWidth : 0.0;
    std::memcpy(bytes.data() + i * sizeof(double), &p, sizeof(double));
  }
  return bytes;
}

std::vector<CountRow> BuildCountRows(const CountTableInput& in) {
  if (in.objects.empty()) return {};
  return Rows(in, true);
}

std::string CountCsv(const CountTableInput& in, bool byteOrderMark) {
  std::string out;
  if (byteOrderMark) out.assign(reinterpret_cast<const char*>(measure::kUtf8Mark), 3);
  const std::vector<CountRow> rows = Rows(in, false);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Line breaks go between rows, so the text has none at its end. The CSV has no heading row.
    if (r) out += "\r\n";
    for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
      if (c) out += ',';
      out += measure::CsvQuote8(rows[r].cells[c]);
    }
  }
  return out;
}

std::vector<CountSheetCell> CountSheetCells(const CountTableInput& in, const std::vector<std::string>& headings) {
  std::vector<CountSheetCell> cells;
  // Headings take row 0 and the table rows start at 1. Empty texts produce no cell in either.
  for (std::size_t c = 0; c < headings.size(); ++c)
    if (!headings[c].empty()) cells.push_back({0, static_cast<int>(c), false, 0, headings[c]});
  const std::vector<CountRow> rows = Rows(in, false);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
      const std::string& text = rows[r].cells[c];
      if (text.empty()) continue;
      CountSheetCell cell{static_cast<int>(r + 1), static_cast<int>(c), false, 0, text};
      // The count is written as a number, so the sheet can calculate with it; "12" becomes 12. The
      // other cells keep their formatted text.
      if (in.kind == CountTableKind::ByCategory && c == 1) {
        cell.isNumber = true;
        cell.number = static_cast<double>(std::strtoll(text.c_str(), nullptr, 10));
        cell.text.clear();
      }
      cells.push_back(std::move(cell));
    }
  return cells;
}

// Puts the heading line before the rows. Replacing byte by byte does not harm UTF-8 names, as tabs
// and line breaks do not occur inside a multi-byte character.
std::string CountClipboardText(const CountTableInput& in, const std::vector<std::string>& headings) {
  std::string out;
  const auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c) out += '\t';
      // A tab or line break inside a name would shift the cells of a pasted table.
      for (const char ch : cells[c]) out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
    }
    out += "\r\n";
  };
  line(headings);
  for (const CountRow& row : Rows(in, false)) line(row.cells);
  return out;
}

}  // namespace lumavist::count
