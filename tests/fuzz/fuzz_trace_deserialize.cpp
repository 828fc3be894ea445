// Trace texts come from other players' machines: decoding any input either yields samples or
// raises TraceFormatError, and whatever decodes must re-encode to the same samples and replay
// without faults.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ships/tracer.h"

namespace {

bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SameSamples(const Game::Tracer::Samples& a, const Game::Tracer::Samples& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  if (!a) {
    return true;
  }
  if (a->size() != b->size()) {
    return false;
  }
  for (size_t k = 0; k < a->size(); ++k) {
    const auto& x = (*a)[k];
    const auto& y = (*b)[k];
    if (x.has_value() != y.has_value()) {
      return false;
    }
    if (x && !(SameBits(x->pos.x, y->pos.x) && SameBits(x->pos.y, y->pos.y) &&
               SameBits(x->pos.z, y->pos.z) && SameBits(x->time, y->time) &&
               SameBits(x->ry, y->ry) && x->flag == y->flag)) {
      return false;
    }
  }
  return true;
}

// Whatever decoded must survive a round trip and a replay walk.
void Exercise(const Game::Tracer::Samples& samples) {
  const std::string text = Game::Tracer::Encode(samples);
  const Game::Tracer::Samples back = Game::Tracer::Decode(text);
  if (!SameSamples(samples, back) || Game::Tracer::Encode(back) != text) {
    __builtin_trap();
  }

  Game::Tracer tracer;
  tracer.SetDatas(samples);
  float total = 0.0f;
  try {
    total = tracer.TotalTime();
  } catch (const std::out_of_range&) {
  }
  static_cast<void>(tracer.IsExitIntoTube());

  static_cast<void>(tracer.Get(-1.0f));
  static_cast<void>(tracer.Get(NAN));
  const float step = std::isfinite(total) && total > 0.0f ? total / 32.0f : 0.5f;
  for (int k = 0; k <= 34; ++k) {
    if (const Game::TraceData* got = tracer.Get(step * static_cast<float>(k))) {
      static_cast<void>(std::isfinite(got->pos.x + got->ry));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As a trace text.
  Game::Tracer tracer;
  try {
    tracer.Deserialize(std::string_view(reinterpret_cast<const char*>(data), size));
    Exercise(tracer.Datas());
  } catch (const Game::TraceFormatError&) {
  }

  // As the byte string beneath the Base64, which mutations reach more directly.
  try {
    Exercise(Game::Tracer::FromBytes({data, size}));
  } catch (const Game::TraceFormatError&) {
  }
  return 0;
}
