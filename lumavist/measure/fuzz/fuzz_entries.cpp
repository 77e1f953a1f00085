#include "fuzz/fuzz_entries.h"

#include <cstdlib>
#include <span>
#include <vector>

#include "measure/measurement_set.h"
#include "measure/object_record.h"

namespace lumavist::measure::fuzz {

namespace {

// The base record alone, for every class, so the base reader meets every category.
class BaseOnly : public Mobj {
 public:
  using Mobj::Mobj;
  std::int32_t GetMeasureKind() const override { return 0; }
  void DrawD2D(DrawTarget& target, bool noFrame) override { DrawLabelD2D(target, noFrame); }
  void DrawGdi(DrawTarget& target, bool noFrame) override { DrawLabelGdi(target, noFrame); }
};

}  // namespace

void FuzzObjectRecords(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::int32_t version = 1 + data[0] % 24;  // 23 and 24 are refused
  MeasureSession session;
  session.userMeasureKeys = {"a", "area2", "len"};
  for (const KindClass k : {KindClass::Point, KindClass::Angle, KindClass::Rect, KindClass::Poly, KindClass::Text,
                            KindClass::Line2, KindClass::Circle, KindClass::Scalebar}) {
    session.RegisterKind(k, [](std::int32_t category, MeasureSession&) { return std::make_unique<BaseOnly>(category); });
  }
  MeasurementSet set(session, nullptr, nullptr);
  CLayer* layer = set.AddLayer(nullptr);
  const std::span<const std::uint8_t> records(data + 1, size - 1);
  std::size_t offset = 0;
  while (offset < records.size()) {
    const std::size_t before = offset;
    std::unique_ptr<Mobj> o = CreateObjectFromRecord(records, offset, version, layer);
    if (!o) break;
    if (offset <= before || offset > records.size()) std::abort();  // a read object always advances within the data
    std::vector<std::uint8_t> out(o->RecordSize());
    std::uint8_t* c = out.data();
    o->WriteRecord(c, 0, 0);
    if (static_cast<std::size_t>(c - out.data()) != out.size()) std::abort();
    std::size_t again = 0;
    if (!CreateObjectFromRecord(out, again, kNewestBlobVersion, layer) || again != out.size()) std::abort();
    layer->AddObject(std::move(o));
  }
}

}  // namespace lumavist::measure::fuzz
