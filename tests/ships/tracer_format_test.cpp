/*
 * Pins down the byte layout and Base64 text of recorded traces, and how the decoder treats damaged
 * or oversized input. Expected bytes come from a small builder and from fixed strings, so an
 * encoder and decoder that are wrong in the same way do not pass by agreeing with each other. The
 * global allocation operators are replaced to measure the largest request made while a flag is
 * set; tests arm it around a single decode to show that refusal comes before a large reservation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "ships/tracer.h"

// Records the largest allocation made while armed, so that a test can show a decoder rejects a
// huge sample count before reserving for it.
namespace {
// Both atomics are constant-initialised, so they are already valid when other static objects
// allocate before main.
std::atomic<bool> gProbeArmed{false};
std::atomic<size_t> gProbeLargest{0};

// Notes the size before calling malloc, so a request that then fails is still counted. The result
// keeps to the contract of operator new: a usable pointer or an exception.
void* ProbedAlloc(size_t size) {
  if (gProbeArmed.load(std::memory_order_relaxed)) {
    size_t prev = gProbeLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads prev with the current maximum. The loop ends once this size is
    // stored or another thread has recorded one at least as large.
    while (size > prev && !gProbeLargest.compare_exchange_weak(prev, size)) {
    }
  }
  // malloc(0) may return null, which would look like exhaustion here, while operator new must
  // return a non-null pointer for size 0 as well.
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators affects the whole program this file is linked into. All the forms
// below have to stay paired on malloc and free.
void* operator new(size_t size) {
  return ProbedAlloc(size);
}
void* operator new[](size_t size) {
  return ProbedAlloc(size);
}
// The nothrow forms too: left to the runtime (or a sanitizer's) allocator,
// their blocks would be freed by the replaced delete below.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The probe reports failure by throwing, and an exception leaving a noexcept function would end
  // the program, so it is turned into the null that nothrow callers expect.
  try {
    return ProbedAlloc(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return ProbedAlloc(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
// The compiler may call the sized form instead of the plain one; free does not need the size.
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using Game::TraceData;
using Game::TraceFormatError;
using Game::Tracer;
using Bytes = std::vector<uint8_t>;

// Little-endian builder for hand-made byte strings, independent of the code under test.
struct Builder {
  Bytes bytes;
  Builder& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Builder& U32(uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01, whatever the byte order of the
    // machine.
    for (int k = 0; k < 4; ++k) {
      bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    return *this;
  }
  Builder& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Builder& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
  // A full sample is 25 bytes: one byte for the member count, then six 4-byte values. The count is
  // 4 and not 6 because the three coordinates form a single member.
  Builder& Sample(const TraceData& d) {
    return U8(4).F32(d.pos.x).F32(d.pos.y).F32(d.pos.z).F32(d.time).F32(d.ry).I32(d.flag);
  }
};

std::string Text(const Bytes& bytes) {
  return Tracer::ToBase64(bytes);
}

// Compares bit patterns because float comparison would fail for NaN, which is unequal to itself,
// and would accept 0.0 in place of -0.0.
void ExpectBitEqual(const TraceData& want, const TraceData& got) {
  EXPECT_EQ(std::bit_cast<uint32_t>(want.pos.x), std::bit_cast<uint32_t>(got.pos.x));
  EXPECT_EQ(std::bit_cast<uint32_t>(want.pos.y), std::bit_cast<uint32_t>(got.pos.y));
  EXPECT_EQ(std::bit_cast<uint32_t>(want.pos.z), std::bit_cast<uint32_t>(got.pos.z));
  EXPECT_EQ(std::bit_cast<uint32_t>(want.time), std::bit_cast<uint32_t>(got.time));
  EXPECT_EQ(std::bit_cast<uint32_t>(want.ry), std::bit_cast<uint32_t>(got.ry));
  EXPECT_EQ(want.flag, got.flag);
}

// Returns the decoder's message, or an empty string if the text was accepted. Callers search the
// result for a phrase, so an unexpected success fails the search. Exceptions of other types pass
// through and fail the test.
std::string ErrorOf(std::string_view text) {
  try {
    Tracer::Decode(text);
  } catch (const TraceFormatError& e) {
    return e.what();
  }
  return "";
}

TEST(TraceFormat, EmptyListIsFourZeroBytes) {
  EXPECT_EQ(Tracer::Encode(Tracer::SampleList{}), "AAAAAA==");
  const Tracer::Samples back = Tracer::Decode("AAAAAA==");
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(TraceFormat, OneSampleMatchesFixedVectors) {
  struct Case {
    TraceData sample;
    const char* hex;
    const char* text;
  };
  // Each hex string reads as count, member count, three coordinates, time, angle and flag. In the
  // first, 01000000 is one sample, 04 its members and 0000803f the float 1.0. The total of 29
  // bytes gives 40 characters.
  const Case cases[] = {
      {{{1.0f, 2.0f, 3.0f}, 0.0f, 0.5f, TraceData::OpenTube},
       "01000000040000803f0000004000004040000000000000003f10000000",
       "AQAAAAQAAIA/AAAAQAAAQEAAAAAAAAAAPxAAAAA="},
      {{{-12.5f, 0.25f, 1024.0f}, 7.75f, -3.1415927f, TraceData::IntoTube},
       "0100000004000048c10000803e000080440000f840db0f49c080000000",
       "AQAAAAQAAEjBAACAPgAAgEQAAPhA2w9JwIAAAAA="},
  };
  for (const Case& c : cases) {
    const Tracer::Samples one = Tracer::SampleList{c.sample};
    const Bytes bytes = Tracer::ToBytes(one);
    std::string hex;
    for (uint8_t b : bytes) {
      static constexpr char kHex[] = "0123456789abcdef";
      // High half first, so the byte 0x3f is printed as "3f".
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    EXPECT_EQ(hex, c.hex);
    EXPECT_EQ(Tracer::Encode(one), c.text);
    EXPECT_EQ(std::string(c.text).size(), 40u);

    const Tracer::Samples back = Tracer::Decode(c.text);
    ASSERT_TRUE(back && back->size() == 1 && (*back)[0]);
    ExpectBitEqual(c.sample, *(*back)[0]);
  }
}

TEST(TraceFormat, TextLengthFollowsSampleCount) {
  Tracer::SampleList list;
  for (int n = 0; n <= 12; ++n) {
    // The byte count 4 + 25n is rounded up to whole groups of three, each giving four characters.
    // For n = 1 that is 29 bytes, 10 groups and 40 characters. Successive n run through all three
    // padding lengths.
    EXPECT_EQ(Tracer::Encode(list).size(), 4u * ((4 + 25u * n + 2) / 3)) << n;
    list.push_back(TraceData{{1.0f * n, 0.0f, 0.0f}, 3.0f * n, 0.0f, 0});
  }
}

// An absent list differs from an empty one: it is stored as the count -1, four 0xff bytes, with
// nothing after it.
TEST(TraceFormat, AbsentListIsMinusOne) {
  EXPECT_EQ(Tracer::Encode(std::nullopt), "/////w==");
  EXPECT_FALSE(Tracer::Decode("/////w==").has_value());
}

// The byte 255 stands where the member count would be and has no payload, so the list takes 4 + 25
// + 1 + 25 = 55 bytes. Checking the third sample shows that the reader resumes at the right place.
TEST(TraceFormat, AbsentSampleTakesOneByte) {
  const TraceData a{{1.0f, 2.0f, 3.0f}, 0.0f, 0.1f, 0};
  const TraceData b{{4.0f, 5.0f, 6.0f}, 3.0f, 0.2f, TraceData::Dead};
  const Tracer::Samples list = Tracer::SampleList{a, std::nullopt, b};
  const Bytes bytes = Tracer::ToBytes(list);
  EXPECT_EQ(bytes, Builder().I32(3).Sample(a).U8(255).Sample(b).bytes);

  const Tracer::Samples back = Tracer::FromBytes(bytes);
  ASSERT_TRUE(back && back->size() == 3);
  EXPECT_FALSE((*back)[1].has_value());
  ExpectBitEqual(b, *(*back)[2]);
}

TEST(TraceFormat, RoundTripKeepsEveryBit) {
  // A quiet NaN with extra bits set, which a codec that recognised NaN and wrote a standard one
  // would lose.
  const float nan_payload = std::bit_cast<float>(0x7fc12345u);
  const float inf = std::numeric_limits<float>::infinity();
  const Tracer::SampleList list = {
      TraceData{{-0.0f, std::numeric_limits<float>::denorm_min(), nan_payload}, 0.0f, -0.0f, -1},
      TraceData{{inf, -inf, std::numeric_limits<float>::max()},
                1e-30f,
                3.1415927f,
                std::numeric_limits<int32_t>::min()},
      std::nullopt,
      TraceData{{0.1f, 0.2f, 0.3f}, 599.99f, -3.1415927f, std::numeric_limits<int32_t>::max()},
  };
  const std::string text = Tracer::Encode(list);
  const Tracer::Samples back = Tracer::Decode(text);
  ASSERT_TRUE(back && back->size() == list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    ASSERT_EQ(list[k].has_value(), (*back)[k].has_value()) << k;
    if (list[k]) {
      ExpectBitEqual(*list[k], *(*back)[k]);
    }
  }
  // Encoding the decoded list again must give the same text, so loading and saving a trace does
  // not alter it.
  EXPECT_EQ(Tracer::Encode(back), text);
}

// Shorter samples stop after the position, time or angle, giving payloads of 12, 16 or 20 bytes,
// or none for a count of 0. The members left out must read as zero.
TEST(TraceFormat, FewerMembersReadAsZero) {
  struct Case {
    uint8_t members;
    Bytes payload;
    TraceData want;
  };
  const Case cases[] = {
      {0, {}, TraceData{}},
      {1, Builder().F32(1.5f).F32(-2.0f).F32(8.0f).bytes, TraceData{{1.5f, -2.0f, 8.0f}}},
      {2, Builder().F32(1.5f).F32(-2.0f).F32(8.0f).F32(6.0f).bytes,
       TraceData{{1.5f, -2.0f, 8.0f}, 6.0f}},
      {3, Builder().F32(1.5f).F32(-2.0f).F32(8.0f).F32(6.0f).F32(-1.25f).bytes,
       TraceData{{1.5f, -2.0f, 8.0f}, 6.0f, -1.25f, 0}},
  };
  for (const Case& c : cases) {
    // A full sample follows, so a misread length would shift it.
    const TraceData next{{9.0f, 9.0f, 9.0f}, 9.0f, 0.5f, TraceData::Reverse};
    Builder b;
    b.I32(2).U8(c.members);
    b.bytes.insert(b.bytes.end(), c.payload.begin(), c.payload.end());
    b.Sample(next);

    const Tracer::Samples back = Tracer::Decode(Text(b.bytes));
    ASSERT_TRUE(back && back->size() == 2) << int(c.members);
    ASSERT_TRUE((*back)[0] && (*back)[1]);
    ExpectBitEqual(c.want, *(*back)[0]);
    ExpectBitEqual(next, *(*back)[1]);
  }
}

TEST(TraceFormat, MemberCountAboveFourIsError) {
  // 255 is missing from this list because it marks an absent sample and is valid.
  for (int members : {5, 6, 128, 254}) {
    Builder b;
    // The payload is 28 bytes, more than a full sample needs, so running out of data cannot be the
    // reason for the error.
    b.I32(1).U8(static_cast<uint8_t>(members)).F32(0).F32(0).F32(0).F32(0).F32(0).I32(0).I32(0);
    const std::string error = ErrorOf(Text(b.bytes));
    EXPECT_NE(error.find("invalid member count " + std::to_string(members)), std::string::npos)
        << error;
    EXPECT_NE(error.find("4 expected"), std::string::npos) << error;
  }
}

TEST(TraceFormat, EveryTruncationIsError) {
  const TraceData a{{1.0f, 2.0f, 3.0f}, 0.0f, 0.1f, 0};
  const Bytes full = Builder().I32(3).Sample(a).U8(255).Sample(a).bytes;
  // Shows first that the uncut bytes are accepted, so that each failure below is due to the cut.
  ASSERT_NO_THROW(Tracer::FromBytes(full));
  // Covers lengths 0 to 54 of 55, including cuts that fall exactly between samples. There the
  // remaining samples are whole, and just the count reveals the loss.
  for (size_t len = 0; len < full.size(); ++len) {
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
    EXPECT_THROW(Tracer::FromBytes(cut), TraceFormatError) << len;
    EXPECT_THROW(Tracer::Decode(Text(cut)), TraceFormatError) << len;
  }
}

TEST(TraceFormat, TrailingBytesAreError) {
  // A count of 0 ends the trace, so one further byte has no owner. The absent list below is held
  // to the same rule.
  const Bytes extra = Builder().I32(0).U8(0).bytes;
  EXPECT_NE(ErrorOf(Text(extra)).find("after the last sample"), std::string::npos);
  EXPECT_THROW(Tracer::FromBytes(Builder().I32(-1).U8(4).bytes), TraceFormatError);
}

TEST(TraceFormat, NegativeCountOtherThanMinusOneIsError) {
  for (int32_t count : {-2, -25, std::numeric_limits<int32_t>::min()}) {
    const std::string error = ErrorOf(Text(Builder().I32(count).U8(0).U8(0).bytes));
    EXPECT_NE(error.find("invalid sample count"), std::string::npos) << count << ": " << error;
  }
}

// A sample takes at least one byte, so a count can be checked against the bytes left before any
// sample is read. Four samples in three bytes are refused on that ground.
TEST(TraceFormat, CountIsBoundedByBytesPresent) {
  // Three member-count-0 samples are three bytes: the tightest valid form.
  const Tracer::Samples three = Tracer::FromBytes(Builder().I32(3).U8(0).U8(0).U8(0).bytes);
  ASSERT_TRUE(three && three->size() == 3);

  const std::string error = ErrorOf(Text(Builder().I32(4).U8(0).U8(0).U8(0).bytes));
  EXPECT_NE(error.find("exceeds"), std::string::npos) << error;
}

TEST(TraceFormat, HugeCountIsRejectedWithoutAllocating) {
  // Claims 2147483647 samples with two bytes behind them. Reserving for that many would show up
  // far above the 1024-byte limit, which leaves room for building the error.
  const Bytes bytes = Builder().I32(std::numeric_limits<int32_t>::max()).U8(4).U8(0).bytes;
  gProbeLargest = 0;
  gProbeArmed = true;
  bool threw = false;
  try {
    Tracer::FromBytes(bytes);
  } catch (const TraceFormatError&) {
    threw = true;
  }
  // Disarmed before the checks, so that allocations made by the test framework are not measured.
  gProbeArmed = false;
  EXPECT_TRUE(threw);
  EXPECT_LT(gProbeLargest.load(), 1024u);
}

// The sample limit and the text limit have to agree: a full list of the longest samples must still
// fit the text. One sample more is refused on encoding with length_error, because the caller's
// list is at fault and not the format.
TEST(TraceFormat, TheLargestFullTraceFitsTheTextLimit) {
  const TraceData a{{1.0f, 2.0f, 3.0f}, 4.0f, 0.5f, TraceData::RollL};
  const Tracer::SampleList full(static_cast<size_t>(Tracer::kMaxSamples), a);
  const std::string text = Tracer::Encode(full);
  EXPECT_LE(text.size(), Tracer::kMaxTextSize);
  const Tracer::Samples back = Tracer::Decode(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), full.size());

  Tracer::SampleList over = full;
  over.push_back(a);
  EXPECT_THROW(Tracer::Encode(over), std::length_error);
}

TEST(TraceFormat, TracesAboveTheLimitsAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    std::string text;
    size_t largest;  // the biggest allocation allowed before the refusal
  };
  // One-byte samples: the count limit binds long before the text limit.
  Builder at_limit = Builder().I32(Tracer::kMaxSamples);
  // Fills the body with absent samples of one byte each, which reaches the sample limit with the
  // shortest possible text.
  at_limit.bytes.resize(at_limit.bytes.size() + static_cast<size_t>(Tracer::kMaxSamples), 255);
  Builder over_count = Builder().I32(Tracer::kMaxSamples + 1);
  over_count.bytes.resize(over_count.bytes.size() + static_cast<size_t>(Tracer::kMaxSamples) + 1,
                          255);
  // Exactly at the limit decoding succeeds, so the refusal of one more sample below places the
  // boundary.
  ASSERT_EQ(Tracer::Decode(Text(at_limit.bytes))->size(), static_cast<size_t>(Tracer::kMaxSamples));

  // The first text is four characters too long, which keeps its length a multiple of four and its
  // characters valid, so size is its one defect. The second may allocate its decoded bytes, but a
  // list would need at least 24 bytes for each one-byte sample and would break the bound.
  const Case cases[] = {
      {"text over the limit", std::string(Tracer::kMaxTextSize + 4, 'A'), 4096},
      // The count is read from the decoded bytes; no sample list may follow.
      {"sample count over the limit", Text(over_count.bytes), over_count.bytes.size() + 4096},
  };
  for (const Case& c : cases) {
    // Reset for each case, as the probe keeps a running maximum. The case texts were built before
    // arming and do not count.
    gProbeLargest = 0;
    gProbeArmed = true;
    std::string error;
    try {
      Tracer::Decode(c.text);
    } catch (const TraceFormatError& e) {
      error = e.what();
    }
    gProbeArmed = false;
    EXPECT_NE(error.find("exceeds the limit"), std::string::npos) << c.what << ": " << error;
    EXPECT_LT(gProbeLargest.load(), c.largest) << c.what << ": decoded before refusing";
  }
  // Callers that pass raw bytes bypass the text limit, so the byte form needs its own.
  const Bytes too_long(Tracer::kMaxByteSize + 1, 0);
  EXPECT_THROW(Tracer::FromBytes(too_long), TraceFormatError);
}

TEST(TraceBase64, MatchesRfc4648Vectors) {
  // The lengths 0 to 6 cover each padding form twice. The last row has bit groups 62, 63, 62, 63
  // and so checks the two symbols outside letters and digits.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [plain, text] : cases) {
    const Bytes bytes(plain.begin(), plain.end());
    EXPECT_EQ(Tracer::ToBase64(bytes), text);
    EXPECT_EQ(Tracer::FromBase64(text), bytes) << text;
  }
}

TEST(TraceBase64, StrictDecodingRejects) {
  // Two rows need care when edited. The NUL row passes its length, since a plain literal would end
  // at the NUL. The non-ASCII row is split because the hex escape would otherwise take in the
  // letters after it.
  const std::pair<std::string, const char*> cases[] = {
      {"AAAAAA=", "missing padding"},
      {"AAAAAA", "no padding"},
      {"AAAAAA===", "extra padding"},
      {"AAAA====", "padding group"},
      {"A===", "three pads"},
      {"AA=A", "padding inside"},
      {"AAAAAA==AAAA", "padding before the end"},
      {"AAAAAB==", "non-zero bits under two pads"},
      {"AAAAAAB=", "non-zero bits under one pad"},
      {"AAAA*A==", "invalid character"},
      {"AAAA-A==", "url-safe minus"},
      {"AAAA_A==", "url-safe underscore"},
      {"AAAA AA=", "inner space"},
      {" AAAAAA==", "leading space"},
      {"AAAAAA==\n", "trailing newline"},
      {"AAAA\nAAAA", "line break"},
      {std::string("AAAA\0AAA", 8), "NUL"},
      {"AAAA\xc3\xa9"
       "AA",
       "non-ASCII"},
  };
  // Strictness gives each byte string a single text. In "AAAAAB==" the last letter sets a bit that
  // belongs to no byte; if it were ignored, the text would decode to the same bytes as "AAAAAA==".
  for (const auto& [text, what] : cases) {
    EXPECT_THROW(Tracer::FromBase64(text), TraceFormatError) << what;
  }
}

TEST(TraceBase64, LargeInputsSpanCodecChunks) {
  // 1048576 leaves a remainder of 1 when divided by 3, so the long text also ends in two pads.
  Bytes bytes(1 << 20);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    // A fixed seed gives the same bytes on each run, and unsigned overflow wraps by definition.
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const std::string text = Tracer::ToBase64(bytes);
  ASSERT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3));
  EXPECT_EQ(Tracer::FromBase64(text), bytes);

  // Encoding is local to each 3-byte group, so any split on a group boundary concatenates.
  const size_t split = 3 * 100001;
  const Bytes head(bytes.begin(), bytes.begin() + split);
  const Bytes tail(bytes.begin() + split, bytes.end());
  EXPECT_EQ(Tracer::ToBase64(head) + Tracer::ToBase64(tail), text);
}

TEST(TraceFormat, FailedDeserializeKeepsTheTrace) {
  Tracer tracer;
  tracer.Deserialize("AQAAAAQAAIA/AAAAQAAAQEAAAAAAAAAAPxAAAAA=");
  // The second text is valid Base64 but holds 28 bytes instead of 29, so it fails late, while the
  // sample is being read. The new trace must therefore be decoded completely before it replaces
  // the old one.
  EXPECT_THROW(tracer.Deserialize("AQAAAAQAAIA/AAAAQAAAQEAAAAAAAAAAPxAAAA=="), TraceFormatError);
  ASSERT_TRUE(tracer.Datas() && tracer.Datas()->size() == 1);
  EXPECT_EQ(tracer.Serialize(), "AQAAAAQAAIA/AAAAQAAAQEAAAAAAAAAAPxAAAAA=");
}

}  // namespace
