#include "ships/tracer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/util.h"
#include "engine/core/time.h"

namespace Game {
namespace {

constexpr uint8_t kMembers = 4;
constexpr uint8_t kAbsentSample = 255;
constexpr int32_t kAbsentList = -1;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// OpenSSL's block codec takes int lengths; these chunk sizes keep every call small and keep
// chunk boundaries on whole 3-byte / 4-character groups.
constexpr size_t kEncodeChunk = 3 * 65536;
constexpr size_t kDecodeChunk = 4 * 65536;

// Value of each byte as a Base64 character, -1 outside the RFC 4648 basic alphabet.
constexpr std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int k = 0; k < 64; ++k) {
    values[static_cast<unsigned char>(kAlphabet[k])] = static_cast<int8_t>(k);
  }
  return values;
}();

int Base64Value(char c) {
  return kBase64Values[static_cast<unsigned char>(c)];
}

std::string Describe(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7f) {
    return std::string("'") + c + "'";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("0x") + kHex[u >> 4] + kHex[u & 15];
}

// Checks the strict form; returns the number of padding characters.
size_t ValidateBase64(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw TraceFormatError("base64: length " + std::to_string(text.size()) +
                           " is not a multiple of 4");
  }
  size_t pad = 0;
  while (pad < text.size() && pad < 3 && text[text.size() - 1 - pad] == '=') {
    ++pad;
  }
  if (pad > 2) {
    throw TraceFormatError("base64: more than two padding characters");
  }
  const size_t data_end = text.size() - pad;
  // One pass with no early exit keeps the common (valid) case branch-free.
  int invalid = 0;
  for (size_t i = 0; i < data_end; ++i) {
    invalid |= Base64Value(text[i]);
  }
  for (size_t i = 0; invalid < 0 && i < data_end; ++i) {
    if (Base64Value(text[i]) < 0) {
      throw TraceFormatError("base64: invalid character " + Describe(text[i]) + " at " +
                             std::to_string(i));
    }
  }
  if (pad > 0) {
    // The last data character carries 2 (one '=') or 4 (two '=') bits past the final byte.
    const int unused_mask = pad == 1 ? 0x3 : 0xf;
    if ((Base64Value(text[data_end - 1]) & unused_mask) != 0) {
      throw TraceFormatError("base64: non-zero bits before the padding");
    }
  }
  return pad;
}

// Writes into a buffer sized up front; the caller gives the exact length.
class ByteWriter {
 public:
  explicit ByteWriter(size_t size) : mBytes(size) {}

  void U8(uint8_t v) { mBytes[mPos++] = v; }
  void U32(uint32_t v) {
    mBytes[mPos] = static_cast<uint8_t>(v);
    mBytes[mPos + 1] = static_cast<uint8_t>(v >> 8);
    mBytes[mPos + 2] = static_cast<uint8_t>(v >> 16);
    mBytes[mPos + 3] = static_cast<uint8_t>(v >> 24);
    mPos += 4;
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

  std::vector<uint8_t> Take() {
    mBytes.resize(mPos);
    return std::move(mBytes);
  }

 private:
  std::vector<uint8_t> mBytes;
  size_t mPos = 0;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : mBytes(bytes) {}

  size_t Remaining() const { return mBytes.size() - mPos; }

  uint8_t U8(const char* what) {
    Need(1, what);
    return mBytes[mPos++];
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      v |= static_cast<uint32_t>(mBytes[mPos++]) << (8 * k);
    }
    return v;
  }
  int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
  float F32(const char* what) { return std::bit_cast<float>(U32(what)); }

 private:
  void Need(size_t n, const char* what) const {
    if (Remaining() < n) {
      throw TraceFormatError(std::string("trace ends early in ") + what + " at byte " +
                             std::to_string(mPos));
    }
  }

  std::span<const uint8_t> mBytes;
  size_t mPos = 0;
};

void WriteSample(ByteWriter& w, const Tracer::Sample& sample) {
  if (!sample) {
    w.U8(kAbsentSample);
    return;
  }
  w.U8(kMembers);
  w.F32(sample->pos.x);
  w.F32(sample->pos.y);
  w.F32(sample->pos.z);
  w.F32(sample->time);
  w.F32(sample->ry);
  w.I32(sample->flag);
}

// Members follow in the order pos, time, ry, flag; those beyond the count stay zero.
Tracer::Sample ReadSample(ByteReader& r, int32_t index) {
  const uint8_t members = r.U8("member count");
  if (members == kAbsentSample) {
    return std::nullopt;
  }
  if (members > kMembers) {
    throw TraceFormatError("invalid member count " + std::to_string(members) + " of sample " +
                           std::to_string(index) + ", 4 expected");
  }
  TraceData d;
  if (members >= 1) {
    d.pos.x = r.F32("pos");
    d.pos.y = r.F32("pos");
    d.pos.z = r.F32("pos");
  }
  if (members >= 2) {
    d.time = r.F32("time");
  }
  if (members >= 3) {
    d.ry = r.F32("ry");
  }
  if (members >= 4) {
    d.flag = r.I32("flag");
  }
  return d;
}

}  // namespace

bool Tracer::Add(Engine::Vector3 pos, float ry, int32_t flg) {
  if (!mIsStart) {
    return false;
  }
  const float now = Engine::Time::time();
  if (mStartTime == 0.0f) {
    mStartTime = now;
  }
  if (flg == 0 && now < mNextTime) {
    return false;
  }
  mNextTime = now + kInterval;

  if (!mDatas) {
    mDatas.emplace();
  }
  if (mDatas->size() >= static_cast<size_t>(kMaxSamples)) {
    return false;
  }
  mDatas->push_back(TraceData{pos, now - mStartTime, ry, flg});
  return true;
}

std::string Tracer::Serialize() const {
  std::string text = Encode(mDatas);
  if (App::Util::IsTracing()) {
    const size_t count = mDatas ? mDatas->size() : 0;
    const size_t bps = count == 0 ? 0 : text.size() / count;
    APP_TRACE("base64 size:" + std::to_string(text.size()) + " bps:" + std::to_string(bps));
  }
  return text;
}

void Tracer::Deserialize(std::string_view base64) {
  SetDatas(Decode(base64));
}

void Tracer::SetDatas(Samples datas) {
  mDatas = std::move(datas);
  mPrevFlag = 0;
  mResult = TraceData{};
  mPrevIdx = -1;
  mPrevP = Engine::Vector3::Zero();
  mPrevV = Engine::Vector3::Zero();
  mSegStart = -1;
  mEndV = Engine::Vector3::Zero();
  mSearchFrom = 0;
  mPrevT = 0.0f;
  mAtEnd = false;
}

const TraceData* Tracer::Get(float t) {
  if (std::isnan(t)) {
    return nullptr;
  }
  // 1. The segment ends at the first present sample later than t. No sample before the previous
  // call's segment end is later than a t at least as large, so a forward replay resumes there.
  if (t < mPrevT) {
    mSearchFrom = 0;
  }
  mPrevT = t;
  int i = NextPresent(mSearchFrom);
  while (i >= 0 && !(List()[i]->time > t)) {
    i = NextPresent(i + 1);
  }
  if (i < 0) {
    mSearchFrom = static_cast<int>(List().size());
    return ReachEnd();
  }
  mSearchFrom = i;
  mAtEnd = false;

  // 2.-4. Segment A -> B with its tangents, worked out once per segment.
  if (i != mPrevIdx) {
    const int start = PrevPresent(i);
    if (start < 0) {
      return nullptr;
    }
    EnterSegment(start, i);
  }
  const TraceData& a = *List()[mSegStart];
  const TraceData& b = *List()[i];

  // 5.-6. Cubic Hermite position.
  const float s = (t - a.time) / (b.time - a.time);
  mResult.pos = App::Util::CalcSpline(a.pos, b.pos, mPrevV, mEndV, s);
  mPrevP = mResult.pos;

  // 7. Heading, the short way across +-pi.
  float ra = a.ry;
  const float rb = b.ry;
  if (std::fabs(rb - ra) > kPi) {
    ra += rb - ra >= 0.0f ? kTwoPi : -kTwoPi;
  }
  mResult.ry = s * rb + (1.0f - s) * ra;

  // 8. An event is reported by the first Get of the segment it starts.
  mResult.flag = a.flag == mPrevFlag ? 0 : a.flag;
  mPrevFlag = a.flag;
  return &mResult;
}

void Tracer::EnterSegment(int start, int end) {
  const TraceData& a = *List()[start];
  const TraceData& b = *List()[end];
  if (mPrevIdx == -1) {
    mPrevV = b.pos - a.pos;
  } else {
    // Leave A in the direction of the last replayed movement, with the chord's length.
    const Engine::Vector3 dir = (a.pos - mPrevP).Normalized();
    mPrevV = dir * (b.pos - a.pos).Magnitude();
  }
  // Arrive heading for the following sample; the last segment has none and ends along its own
  // chord.
  const int following = NextPresent(end + 1);
  mEndV = following < 0 ? b.pos - a.pos : List()[following]->pos - b.pos;
  mPrevIdx = end;
  mSegStart = start;
}

// The clock reached the last sample: its event, if not reported yet, is reported once there.
const TraceData* Tracer::ReachEnd() {
  if (mAtEnd) {
    return nullptr;
  }
  mAtEnd = true;
  const int last = PrevPresent(static_cast<int>(List().size()));
  if (last < 0 || PrevPresent(last) < 0) {
    return nullptr;  // fewer than two samples never place a ship
  }
  const TraceData& b = *List()[last];
  if (b.flag == 0 || b.flag == mPrevFlag) {
    return nullptr;
  }
  mResult.pos = b.pos;
  mResult.ry = b.ry;
  mResult.flag = b.flag;
  mPrevFlag = b.flag;
  mPrevP = b.pos;
  return &mResult;
}

float Tracer::TotalTime() const {
  const int last = PrevPresent(static_cast<int>(List().size()));
  if (last < 0) {
    throw std::out_of_range("TotalTime of a trace without samples");
  }
  return List()[last]->time;
}

bool Tracer::IsExitIntoTube() const {
  return std::any_of(List().begin(), List().end(), [](const Sample& sample) {
    return sample && sample->IsFlag(TraceData::IntoTube);
  });
}

std::vector<uint8_t> Tracer::ToBytes(const Samples& datas) {
  if (!datas) {
    ByteWriter w(4);
    w.I32(kAbsentList);
    return w.Take();
  }
  if (datas->size() > static_cast<size_t>(kMaxSamples)) {
    throw std::length_error("trace has " + std::to_string(datas->size()) +
                            " samples, more than the limit of " + std::to_string(kMaxSamples));
  }
  size_t size = 4;
  for (const Sample& sample : *datas) {
    size += sample ? kSampleBytes : 1;
  }
  ByteWriter w(size);
  w.I32(static_cast<int32_t>(datas->size()));
  for (const Sample& sample : *datas) {
    WriteSample(w, sample);
  }
  return w.Take();
}

Tracer::Samples Tracer::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxByteSize) {
    throw TraceFormatError("trace of " + std::to_string(bytes.size()) +
                           " bytes exceeds the limit of " + std::to_string(kMaxByteSize));
  }
  ByteReader r(bytes);
  const int32_t count = r.I32("sample count");
  Samples datas;
  if (count < kAbsentList) {
    throw TraceFormatError("invalid sample count " + std::to_string(count));
  }
  if (count > kMaxSamples) {
    throw TraceFormatError("sample count " + std::to_string(count) + " exceeds the limit of " +
                           std::to_string(kMaxSamples));
  }
  if (count >= 0) {
    // Every sample takes at least one byte; check before reserving.
    if (static_cast<size_t>(count) > r.Remaining()) {
      throw TraceFormatError("sample count " + std::to_string(count) + " exceeds the " +
                             std::to_string(r.Remaining()) + " bytes present");
    }
    datas.emplace();
    datas->reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      datas->push_back(ReadSample(r, k));
    }
  }
  if (r.Remaining() != 0) {
    throw TraceFormatError(std::to_string(r.Remaining()) + " bytes after the last sample");
  }
  return datas;
}

std::string Tracer::ToBase64(std::span<const uint8_t> bytes) {
  std::string text;
  text.resize(4 * ((bytes.size() + 2) / 3));
  size_t out = 0;
  for (size_t in = 0; in < bytes.size(); in += kEncodeChunk) {
    const size_t n = std::min(kEncodeChunk, bytes.size() - in);
    // EVP_EncodeBlock writes a terminating NUL after the 4 * ceil(n / 3) characters; the
    // string's own terminator makes room for it in the last chunk.
    out += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + out),
                                               bytes.data() + in, static_cast<int>(n)));
  }
  text.resize(out);
  return text;
}

std::vector<uint8_t> Tracer::FromBase64(std::string_view text) {
  // EVP_DecodeBlock is lenient (surrounding whitespace, padding inside the text) and counts
  // padding as zero bytes, so the strict form is checked first and the padding subtracted.
  const size_t pad = ValidateBase64(text);
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  size_t out = 0;
  for (size_t in = 0; in < text.size(); in += kDecodeChunk) {
    const size_t n = std::min(kDecodeChunk, text.size() - in);
    const int got = EVP_DecodeBlock(bytes.data() + out,
                                    reinterpret_cast<const unsigned char*>(text.data() + in),
                                    static_cast<int>(n));
    if (got < 0 || static_cast<size_t>(got) != n / 4 * 3) {
      throw TraceFormatError("base64: text does not decode");
    }
    out += static_cast<size_t>(got);
  }
  bytes.resize(out - pad);
  return bytes;
}

std::string Tracer::Encode(const Samples& datas) {
  return ToBase64(ToBytes(datas));
}

Tracer::Samples Tracer::Decode(std::string_view base64) {
  if (base64.size() > kMaxTextSize) {
    throw TraceFormatError("trace text of " + std::to_string(base64.size()) +
                           " characters exceeds the limit of " + std::to_string(kMaxTextSize));
  }
  return FromBytes(FromBase64(base64));
}

int Tracer::NextPresent(int from) const {
  const int n = static_cast<int>(List().size());
  for (int k = std::max(from, 0); k < n; ++k) {
    if (List()[k]) {
      return k;
    }
  }
  return -1;
}

int Tracer::PrevPresent(int before) const {
  for (int k = std::min(before, static_cast<int>(List().size())) - 1; k >= 0; --k) {
    if (List()[k]) {
      return k;
    }
  }
  return -1;
}

const Tracer::SampleList& Tracer::List() const {
  static const SampleList kNone;
  return mDatas ? *mDatas : kNone;
}

}  // namespace Game
