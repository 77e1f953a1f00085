#include "measure_fixtures.h"

namespace measuretest {

bool TailKind::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  Mobj::WriteRecord(c, dx, dy);
  PutI32(c, tail);
  if (polyTail_) {
    for (const char ch : {'P', 'O', 'L', 'Y'}) PutU8(c, static_cast<std::uint8_t>(ch));
  }
  return true;
}

bool TailKind::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  in.I32(tail);
  if (polyTail_) in.Skip(4);
  return in.ok();
}

void RegisterTailKinds(MeasureSession& session) {
  for (const KindClass k : {KindClass::Point, KindClass::Angle, KindClass::Rect, KindClass::Poly, KindClass::Text,
                            KindClass::Line2, KindClass::Circle, KindClass::Scalebar}) {
    session.RegisterKind(k, [k](std::int32_t category, MeasureSession&) {
      auto o = std::make_unique<TailKind>(category, k == KindClass::Poly);
      o->madeAs = k;
      return o;
    });
  }
}

std::unique_ptr<TailKind> MakeObject(std::int32_t category, std::int32_t tail) {
  auto o = std::make_unique<TailKind>(category);
  o->tail = tail;
  o->rect = {tail, tail, tail + 1, tail + 1};
  o->finished = true;
  return o;
}

SessionFixture::SessionFixture() {
  session.prompt = &prompt;
  session.hook = [this](std::int32_t event, ViewHandle* view, const EventPayload& payload) {
    heard.push_back({event, view, payload});
  };
  RegisterTailKinds(session);
}

std::vector<std::int32_t> SessionFixture::Events() const {
  std::vector<std::int32_t> out;
  for (const HeardEvent& e : heard) out.push_back(e.event);
  return out;
}

SetFixture::SetFixture(int layers, int objects) {
  set = std::make_unique<MeasurementSet>(session, &view, [this](ViewHandle*) {
    ++changes;
    return 7;
  });
  std::int32_t n = 0;
  for (int l = 0; l < layers; ++l) {
    CLayer* layer = set->AddLayer(nullptr);
    for (int i = 0; i < objects; ++i) layer->AddObject(MakeObject(0, n++));
  }
  if (layers > 0) set->SetCurrentLayer(0);
  Forget();
  changes = 0;
  view.invalidations = 0;
}

std::vector<std::int32_t> SetFixture::Order() const {
  std::vector<std::int32_t> out;
  for (const auto& o : set->Layers()[0]->Objects()) out.push_back(static_cast<const TailKind&>(*o).tail);
  return out;
}

}  // namespace measuretest
