/*
 * Streams float samples out to a WAV file and turns WAV bytes back into floats. On the writing
 * side, Create puts down a header for zero frames, Write appends after it, and Close goes back to
 * rewrite the header with the final sizes. The first failure is kept in mError, which blocks later
 * writes and makes Close report false. On the reading side, ReadWav loads the whole file and
 * DecodeWav walks its chunks, needing the format chunk before the data chunk. All multi-byte
 * values go through the Put and Get helpers, so the byte order in the file does not depend on the
 * machine.
 */
#include "engine/audio/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio/audio_clip.h"

namespace Engine {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
// With this tag the real sample format stands further into the format chunk, where DecodeWav looks
// it up.
constexpr uint16_t kFormatExtensible = 0xFFFE;
// RIFF + fmt (18 bytes of body) + fact + the data chunk's header.
constexpr uint32_t kHeaderBytes = 12 + (8 + 18) + (8 + 4) + 8;
// The largest value the 32-bit RIFF size field can hold; it limits both how far Write goes and
// what ReadWav loads.
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFFFull;
// Applies to decoding only; the writer takes one or two channels.
constexpr int kMaxChannels = 8;
// About 46 minutes of 48 kHz stereo: 1 GiB of floats.
constexpr uint64_t kMaxDecodedSamples = 1ull << 28;

void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

uint32_t Get32(const uint8_t* at) {
  // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not turn
  // the result negative.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Get16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// One sample of `bits` starting at `at`, as a float in [-1, 1].
float DecodeSample(const uint8_t* at, uint16_t format, int bits) {
  // `bits` is 32 or 64 here, as DecodeWav checks before it decodes. NaN and infinities become 0,
  // and finite values outside [-1, 1] are clamped.
  if (format == kFormatFloat) {
    double value = 0;
    if (bits == 32) {
      value = std::bit_cast<float>(Get32(at));
    } else {
      const uint64_t raw = Get32(at) | static_cast<uint64_t>(Get32(at + 4)) << 32;
      value = std::bit_cast<double>(raw);
    }
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, -1.0, 1.0)) : 0.0f;
  }
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
      // about 0.992.
      return (static_cast<int>(at[0]) - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(Get16(at)) / 32768.0f;
    case 24: {
      // The three bytes go into the top of a 32-bit word so that their sign bit lands in bit 31
      // and no separate sign extension is needed. Bytes 00 00 40 become 0x40000000, which is 0.5;
      // bytes 00 00 80 become -1.
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 |
                                             static_cast<uint32_t>(at[1]) << 16 |
                                             static_cast<uint32_t>(at[2]) << 24);
      return static_cast<float>(v / 2147483648.0);
    }
    default:
      // Only 32 bits is left here. The division is done in double, and the float is rounded once
      // at the end.
      return static_cast<float>(static_cast<int32_t>(Get32(at)) / 2147483648.0);
  }
}

// Callers may pass a null `error` when they do not want the reason.
bool Fail(std::string* error, const std::string& what) {
  if (error) {
    *error = what;
  }
  return false;
}

}  // namespace

// ---- Writer -------------------------------------------------------------------

std::unique_ptr<WavWriter> WavWriter::Create(const std::filesystem::path& path, int sample_rate,
                                             int channels, std::string* error) {
  if (sample_rate < AudioClip::kMinRate || sample_rate > AudioClip::kMaxRate || channels < 1 ||
      channels > 2) {
    Fail(error, "unsupported format: " + std::to_string(sample_rate) + " Hz, " +
                    std::to_string(channels) + " channels");
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    Fail(error, "cannot create " + path.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  // From here the writer owns the file, so the early return below closes it through the
  // destructor.
  std::unique_ptr<WavWriter> writer(new WavWriter(file, sample_rate, channels));
  // This first header reserves the space that the samples follow, and shows at once whether the
  // file can be written.
  if (!writer->WriteHeader()) {
    Fail(error, writer->mError);
    return nullptr;
  }
  return writer;
}

WavWriter::WavWriter(std::FILE* file, int rate, int channels)
    : mFile(file), mRate(rate), mChannels(channels) {}

// The result of Close is lost here, so a caller that has to know whether the file is complete
// calls Close itself first.
WavWriter::~WavWriter() {
  Close();
}

// Fills the header from the current mFrames and writes it at the start of the file, which leaves
// the position at the first sample. That suits Create; after Close calls it, nothing more is
// written.
bool WavWriter::WriteHeader() {
  const uint32_t block = 4u * static_cast<uint32_t>(mChannels);
  const uint64_t data_bytes = static_cast<uint64_t>(mFrames) * block;
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file. For 100 mono frames it is 50 + 400 =
  // 450 in a file of 458 bytes. The cast loses nothing because Write caps the frame count.
  Put32(&h[4], static_cast<uint32_t>(kHeaderBytes - 8 + data_bytes));
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 18);
  Put16(&h[20], kFormatFloat);
  Put16(&h[22], static_cast<uint16_t>(mChannels));
  Put32(&h[24], static_cast<uint32_t>(mRate));
  Put32(&h[28], static_cast<uint32_t>(mRate) * block);
  Put16(&h[32], static_cast<uint16_t>(block));
  Put16(&h[34], 32);
  Put16(&h[36], 0);  // no extension
  std::memcpy(&h[38], "fact", 4);
  Put32(&h[42], 4);
  // The fact chunk counts frames, not single values, so stereo does not double it.
  Put32(&h[46], static_cast<uint32_t>(mFrames));
  std::memcpy(&h[50], "data", 4);
  Put32(&h[54], static_cast<uint32_t>(data_bytes));
  if (std::fseek(mFile, 0, SEEK_SET) != 0 || std::fwrite(h.data(), h.size(), 1, mFile) != 1) {
    mError = std::string("writing the header failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool WavWriter::Write(const float* samples, int64_t frames) {
  // Also covers calls after Close, which sets mFile to null.
  if (!mFile || !mError.empty()) {
    return false;
  }
  const uint64_t block = 4u * static_cast<uint64_t>(mChannels);
  // Whole frames that still fit under the size limit. For stereo the total is (4294967295 - 50) /
  // 8 = 536870905 frames. mFrames never passes that total, so the unsigned subtraction does not
  // wrap.
  const uint64_t room =
      (kMaxRiffBytes - (kHeaderBytes - 8)) / block - static_cast<uint64_t>(mFrames);
  // A negative count is treated as zero and writes nothing.
  const int64_t kept = std::min<int64_t>(std::max<int64_t>(frames, 0), static_cast<int64_t>(room));
  uint8_t chunk[4096];
  const int64_t values = kept * mChannels;
  for (int64_t i = 0; i < values;) {
    // Converts up to 1024 values at a time on the stack, so no call allocates a buffer in
    // proportion to its input.
    const int64_t n = std::min<int64_t>(values - i, sizeof(chunk) / 4);
    for (int64_t k = 0; k < n; ++k) {
      Put32(&chunk[4 * k], std::bit_cast<uint32_t>(samples[i + k]));
    }
    if (std::fwrite(chunk, 4, static_cast<size_t>(n), mFile) != static_cast<size_t>(n)) {
      mError = std::string("writing samples failed: ") + std::strerror(errno);
      return false;
    }
    i += n;
  }
  // Counted only once the whole call is on its way, so after a failed write the header describes
  // just the calls that completed.
  mFrames += kept;
  // The part that fitted is kept and counted; the error makes later writes and Close return false.
  if (kept < frames) {
    mError = "the file reached the WAV size limit; later samples are lost";
    return false;
  }
  return true;
}

bool WavWriter::Close() {
  // A repeated call gives the same answer as the first, since each way of failing leaves a message
  // in mError.
  if (!mFile) {
    return mError.empty();
  }
  const bool header = WriteHeader();
  // Buffered samples may reach the disk only now, so a full disk can first show up as a failed
  // close.
  const bool closed = std::fclose(mFile) == 0;
  mFile = nullptr;
  if (!closed && mError.empty()) {
    mError = std::string("closing the file failed: ") + std::strerror(errno);
  }
  return header && closed && mError.empty();
}

// ---- Reader -------------------------------------------------------------------

std::optional<WavData> DecodeWav(const std::vector<uint8_t>& bytes, std::string* error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    Fail(error, "not a RIFF WAVE file");
    return std::nullopt;
  }
  uint16_t format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    // Held in 64 bits so that adding the offset and padding further down cannot overflow, even for
    // a size of 0xFFFFFFFF.
    const uint64_t size = Get32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = bytes.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) {
        Fail(error, "truncated format chunk");
        return std::nullopt;
      }
      const uint8_t* f = bytes.data() + body;
      format = Get16(f);
      channels = Get16(f + 2);
      // The cap keeps the cast to int from going negative for values of 2^31 and above.
      rate = static_cast<int>(std::min<uint32_t>(Get32(f + 4), 1u << 30));
      bits = Get16(f + 14);
      // The tag at offset 24 needs 26 bytes of body. A shorter chunk keeps the extensible tag and
      // is refused once the data chunk is reached.
      if (format == kFormatExtensible && size >= 26) {
        format = Get16(f + 24);  // the sub-format GUID starts with the format tag
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        Fail(error, "data chunk before the format chunk");
        return std::nullopt;
      }
      const bool pcm =
          format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool real = format == kFormatFloat && (bits == 32 || bits == 64);
      // Past this check frame_bytes is at least 1, so the division below is defined.
      if (!(pcm || real) || channels < 1 || channels > kMaxChannels || rate < AudioClip::kMinRate ||
          rate > AudioClip::kMaxRate) {
        Fail(error, "unsupported format " + std::to_string(format) + ", " + std::to_string(bits) +
                        " bits, " + std::to_string(channels) + " channels, " +
                        std::to_string(rate) + " Hz");
        return std::nullopt;
      }
      const size_t sample_bytes = static_cast<size_t>(bits / 8);
      const size_t frame_bytes = sample_bytes * static_cast<size_t>(channels);
      // A partial frame at the end is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give
      // 2 frames. An empty data chunk gives a result without samples, not an error.
      const size_t frames = static_cast<size_t>(std::min<uint64_t>(size, available)) / frame_bytes;
      // Checked before the resize, so the limit also bounds the allocation.
      if (frames * static_cast<uint64_t>(channels) > kMaxDecodedSamples) {
        Fail(error, "longer than " + std::to_string(kMaxDecodedSamples) + " samples");
        return std::nullopt;
      }
      WavData data;
      data.sample_rate = rate;
      data.channels = channels;
      data.samples.resize(frames * static_cast<size_t>(channels));
      const uint8_t* p = bytes.data() + body;
      for (float& s : data.samples) {
        s = DecodeSample(p, format, bits);
        p += sample_bytes;
      }
      return data;
    }
    // Chunks are padded to an even size.
    const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
    if (next > bytes.size()) {
      break;
    }
    // Moves on by at least the 8 header bytes, so the loop ends even on chunks of size zero. A
    // 5-byte chunk at 12 has its body at 20 and the next chunk at 26.
    at = static_cast<size_t>(next);
  }
  Fail(error, have_format ? "no data chunk" : "no format chunk");
  return std::nullopt;
}

std::optional<WavData> ReadWav(const std::filesystem::path& path, std::string* error) {
  // Opened at the end so that tellg gives the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    Fail(error, "cannot open " + path.string());
    return std::nullopt;
  }
  const std::streamoff size = in.tellg();
  // The extra 8 are the bytes that the RIFF size field does not count.
  if (size < 0 || static_cast<uint64_t>(size) > kMaxRiffBytes + 8) {
    Fail(error, path.string() + " is too large for a WAV file");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    Fail(error, "cannot read " + path.string());
    return std::nullopt;
  }
  return DecodeWav(bytes, error);
}

}  // namespace Engine
