#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector3.h"

namespace Game {

// One recorded sample of a flight.
struct TraceData {
  // Event bits; the recorder sets at most one per sample.
  enum Flag : int32_t {
    RollL = 1,
    RollR = 2,
    Reverse = 4,
    Pitch = 8,
    OpenTube = 16,
    Dead = 32,
    Clear = 64,
    IntoTube = 128,
  };

  bool IsFlag(int32_t flg) const { return (flag & flg) > 0; }

  Engine::Vector3 pos;  // world position
  float time = 0.0f;    // seconds since the first sample of the trace
  float ry = 0.0f;      // heading in radians, atan2(forward.x, forward.z)
  int32_t flag = 0;     // Flag bits; 0 for a periodic sample
};

// Raised by every decoding failure of a trace text; callers treat it as "no trace".
class TraceFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records a flight as sparse timed samples, converts it to and from its shared text form, and
// replays it as a forward-only cursor.
//
// Text form: standard Base64 (RFC 4648 alphabet, padded, no line breaks) of the little-endian
// bytes: int32 sample count (-1 = absent list), then per sample a member count byte (4 when
// written, 0-3 read with the missing trailing members zero, 255 = absent sample with no further
// bytes), pos.x, pos.y, pos.z, time, ry as IEEE singles and flag as int32.
//
// Absent samples stay in the list (so tools can show them) and are skipped by the replay,
// TotalTime and IsExitIntoTube, which see only the present samples.
//
// Size limit: a trace text above kMaxTextSize characters, or a sample count above kMaxSamples,
// is refused with a TraceFormatError before anything is decoded, so decoding outside input takes
// a few MB at most. kMaxSamples full samples fill the text limit (about 26 hours of flight); the
// recorder stops storing there, so every recorded trace decodes.
class Tracer {
 public:
  using Sample = std::optional<TraceData>;  // nullopt: absent sample
  using SampleList = std::vector<Sample>;
  using Samples = std::optional<SampleList>;  // nullopt: absent list

  static constexpr float kInterval = 3.0f;  // period of the periodic samples, seconds
  static constexpr size_t kSampleBytes = 25;
  static constexpr size_t kMaxTextSize = size_t{1} << 20;  // characters (1 MiB)
  static constexpr size_t kMaxByteSize = kMaxTextSize / 4 * 3;
  static constexpr int32_t kMaxSamples = static_cast<int32_t>((kMaxByteSize - 4) / kSampleBytes);

  // Records a sample at the current game-clock time; false when nothing was stored (recording
  // off, a periodic sample before the period ran out, or kMaxSamples already stored).
  bool Add(Engine::Vector3 pos, float ry, int32_t flg);

  std::string Serialize() const;
  // Replaces the samples with the decoded text and rewinds the replay cursor. On a
  // TraceFormatError nothing changes.
  void Deserialize(std::string_view base64);

  // The replayed sample at replay time t, or nullptr before the first or at or after the last
  // sample. Exception: the first call that reaches the last sample returns it once when it
  // carries an event not yet reported (a recorded Dead), so that event is replayed too. The
  // result is one object reused by every call; its time field is not filled. Expects
  // non-decreasing t from one caller; a forward replay costs time linear in the samples.
  const TraceData* Get(float t);

  // Time of the last present sample; std::out_of_range when there is none.
  float TotalTime() const;
  bool IsExitIntoTube() const;

  bool IsStart() const { return mIsStart; }
  void SetStart(bool on) { mIsStart = on; }

  const Samples& Datas() const { return mDatas; }
  // Replaces the samples and rewinds the replay cursor (tools and tests).
  void SetDatas(Samples datas);

  // The byte and text layers of the format, for tools and benchmarks. Encoding more than
  // kMaxSamples samples throws std::length_error; decoding refuses what exceeds the limits.
  static std::vector<uint8_t> ToBytes(const Samples& datas);
  static Samples FromBytes(std::span<const uint8_t> bytes);
  static std::string ToBase64(std::span<const uint8_t> bytes);
  // Strict: the length must be a multiple of 4, only the alphabet is allowed, '=' only as one
  // or two final characters, and the bits that padding leaves unused must be zero.
  static std::vector<uint8_t> FromBase64(std::string_view text);
  static std::string Encode(const Samples& datas);
  static Samples Decode(std::string_view base64);

 private:
  int NextPresent(int from) const;
  int PrevPresent(int before) const;
  void EnterSegment(int start, int end);
  const TraceData* ReachEnd();
  const SampleList& List() const;

  Samples mDatas = SampleList{};
  float mStartTime = 0.0f;  // game-clock time of the first sample; 0 = not started
  float mNextTime = 0.0f;   // earliest game-clock time of the next periodic sample
  bool mIsStart = false;

  // Replay cursor.
  int32_t mPrevFlag = 0;
  TraceData mResult;
  int mPrevIdx = -1;  // segment end of the previous Get; -1 = none yet
  Engine::Vector3 mPrevP;
  Engine::Vector3 mPrevV;  // start tangent of segment mPrevIdx
  int mSegStart = -1;      // start sample of segment mPrevIdx
  Engine::Vector3 mEndV;   // end tangent of segment mPrevIdx
  int mSearchFrom = 0;     // no sample before it is later than mPrevT
  float mPrevT = 0.0f;
  bool mAtEnd = false;  // the previous Get was at or past the last sample
};

}  // namespace Game
