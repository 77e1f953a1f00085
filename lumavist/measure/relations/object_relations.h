// The measurements that relate two selected objects (centre distances, distances to lines,
// angles between lines, areas and perimeters with their mean and ratio), chosen only by the
// pair's geometry categories, so kinds of one category relate alike.
#pragma once

#include <array>
#include <cstdint>

namespace lumavist::measure {

class MeasureSession;
class Mobj;
class ResultSheet;

enum class Relation : std::int32_t {
  Centres,
  CentreToLine,
  CentreToLinePair,
  CentreToCentrePair,
  Angles,
  Lines,
  LineToCentre,
  LineToFirstLine,
  LineToLinePair,
  LineToCentrePair,
  CentresAndAreas,
  AreasAndPerimeters,
  FirstLines,
  FirstLineToLinePair,
  LinePairToCentre,
  LinePairToCentrePair,
  Circles,
  CentrePairs,
  CentrePairToLinePair,
  NcRatios,
};

struct RelationRow {
  std::int32_t a;  // category of the relation's first object
  std::int32_t b;
  Relation relation;
};

// Tried in order, each row in both orders before the next; the first match decides.
inline constexpr std::array<RelationRow, 89> RelationTable{{
    {0, 0, Relation::Centres},                  {0, 2, Relation::CentreToLine},
    {0, 3, Relation::Centres},                  {0, 5, Relation::Centres},
    {0, 6, Relation::Centres},                  {0, 8, Relation::CentreToLinePair},
    {0, 9, Relation::CentreToLinePair},         {0, 10, Relation::Centres},
    {0, 11, Relation::Centres},                 {0, 12, Relation::Centres},
    {0, 13, Relation::CentreToCentrePair},      {0, 14, Relation::CentreToLinePair},
    {1, 1, Relation::Angles},                   {1, 11, Relation::Angles},
    {2, 2, Relation::Lines},                    {2, 3, Relation::LineToCentre},
    {2, 5, Relation::LineToCentre},             {2, 6, Relation::LineToCentre},
    {2, 8, Relation::LineToFirstLine},          {2, 9, Relation::LineToLinePair},
    {2, 10, Relation::LineToCentre},            {2, 11, Relation::LineToCentre},
    {2, 12, Relation::LineToCentre},            {2, 13, Relation::LineToCentrePair},
    {2, 14, Relation::LineToFirstLine},         {3, 3, Relation::CentresAndAreas},
    {3, 5, Relation::CentresAndAreas},          {3, 6, Relation::CentresAndAreas},
    {3, 26, Relation::AreasAndPerimeters},      {3, 8, Relation::CentreToLinePair},
    {3, 9, Relation::CentreToLinePair},         {3, 10, Relation::CentresAndAreas},
    {3, 11, Relation::Centres},                 {3, 12, Relation::Centres},
    {3, 13, Relation::CentreToCentrePair},      {3, 14, Relation::CentreToLinePair},
    {5, 5, Relation::CentresAndAreas},          {5, 6, Relation::CentresAndAreas},
    {5, 26, Relation::AreasAndPerimeters},      {5, 10, Relation::CentresAndAreas},
    {5, 8, Relation::CentreToLinePair},         {5, 9, Relation::CentreToLinePair},
    {5, 11, Relation::Centres},                 {5, 12, Relation::Centres},
    {5, 13, Relation::CentreToCentrePair},      {5, 14, Relation::CentreToLinePair},
    {6, 6, Relation::CentresAndAreas},          {6, 10, Relation::CentresAndAreas},
    {6, 8, Relation::CentreToLinePair},         {6, 9, Relation::CentreToLinePair},
    {6, 11, Relation::Centres},                 {6, 12, Relation::Centres},
    {6, 13, Relation::CentreToCentrePair},      {6, 14, Relation::CentreToLinePair},
    {6, 26, Relation::AreasAndPerimeters},      {6, 5, Relation::AreasAndPerimeters},
    {6, 3, Relation::AreasAndPerimeters},       {26, 26, Relation::AreasAndPerimeters},
    {8, 8, Relation::FirstLines},               {8, 9, Relation::FirstLineToLinePair},
    {8, 10, Relation::LinePairToCentre},        {8, 11, Relation::LinePairToCentre},
    {8, 12, Relation::LinePairToCentre},        {8, 13, Relation::LinePairToCentrePair},
    {8, 14, Relation::FirstLines},              {9, 10, Relation::LinePairToCentre},
    {9, 11, Relation::LinePairToCentre},        {9, 12, Relation::LinePairToCentre},
    {9, 13, Relation::LinePairToCentrePair},    {9, 14, Relation::FirstLineToLinePair},
    {10, 10, Relation::Circles},                {10, 11, Relation::Centres},
    {10, 12, Relation::Centres},                {10, 13, Relation::CentreToCentrePair},
    {10, 14, Relation::CentreToLinePair},       {10, 26, Relation::AreasAndPerimeters},
    {11, 11, Relation::Angles},                 {11, 12, Relation::Angles},
    {11, 13, Relation::CentreToCentrePair},     {11, 14, Relation::CentreToLinePair},
    {12, 12, Relation::Centres},                {12, 13, Relation::CentreToCentrePair},
    {12, 14, Relation::CentreToLinePair},       {13, 13, Relation::CentrePairs},
    {13, 14, Relation::CentrePairToLinePair},   {14, 14, Relation::FirstLines},
    {29, 29, Relation::NcRatios},               {29, 30, Relation::NcRatios},
    {30, 30, Relation::NcRatios},
}};

// Appends the rows that relate the two objects to a value sheet; true when a table row
// matched and its relation could read what it needs. Texts, decimals, the angle unit and
// "ShowAllAngle" come from the session.
bool RelateObjects(ResultSheet& sheet, Mobj& first, Mobj& second, const MeasureSession& session);

// The angle rows of a relation: one row in the angle unit, or with "ShowAllAngle" three rows
// in radians, degrees and multiples of pi; the indexed form numbers the name ("%s.%d").
void AddAngleRows(ResultSheet& sheet, double radians, const MeasureSession& session);
void AddIndexedAngleRows(ResultSheet& sheet, double radians, std::int32_t number, const MeasureSession& session);

}  // namespace lumavist::measure
