/*
 * Checks WAV writing and reading against bytes laid out by hand. The fixture gives each file test
 * its own temporary directory, where a writer's output is compared byte for byte or read back. The
 * decoder tests need no disk: MakeWav and the Append helpers build files in memory, valid or
 * deliberately damaged, for DecodeWav. Failures are judged by a word in the error text as well as
 * by the missing result, so rewording those messages can break tests.
 */
#include "engine/audio/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class WavFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time from sharing, and
    // deleting, one directory.
    mDir = std::filesystem::temp_directory_path() /
           ("wt_wav_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  Bytes ReadBytes(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    // The empty braces become a default iterator, which marks the end of the stream.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path mDir;
};

// Copies exactly four characters and leaves out the terminator, so the tag must have at least
// four.
void Append(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(tag[i]));
  }
}
// Shifting puts the low byte first whatever the byte order of the machine running the test.
void Append16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

// A WAV file with the given format chunk body and data bytes; `extra`
// chunks go between the two.
Bytes MakeWav(uint16_t format, int channels, int rate, int bits, const Bytes& data,
              const Bytes& extra = {}, int data_size = -1) {
  Bytes out;
  Append(out, "RIFF");
  Append32(out, 0);  // readers do not rely on it
  Append(out, "WAVE");
  Append(out, "fmt ");
  Append32(out, 16);
  Append16(out, format);
  Append16(out, static_cast<uint16_t>(channels));
  Append32(out, static_cast<uint32_t>(rate));
  Append32(out, static_cast<uint32_t>(rate * channels * bits / 8));
  // Bytes per frame over all channels: 16-bit stereo gives 4.
  Append16(out, static_cast<uint16_t>(channels * bits / 8));
  Append16(out, static_cast<uint16_t>(bits));
  // Inserted as is, so the caller supplies complete chunks with their headers and any pad byte.
  out.insert(out.end(), extra.begin(), extra.end());
  Append(out, "data");
  // A data_size of zero or more is written even if it disagrees with the bytes that follow, which
  // lets a test claim more data than there is. The default of -1 means the true size.
  Append32(out, static_cast<uint32_t>(data_size >= 0 ? data_size : static_cast<int>(data.size())));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST_F(WavFileTest, WritesTheFloatHeaderAndLittleEndianSamples) {
  const auto path = mDir / "two.wav";
  {
    std::string error;
    auto writer = Engine::WavWriter::Create(path, 48000, 2, &error);
    ASSERT_NE(writer, nullptr) << error;
    const float frames[] = {0.5f, -0.25f, 1.0f, 0.0f};
    // The count is in frames: four floats in stereo are two.
    EXPECT_TRUE(writer->Write(frames, 2));
    EXPECT_EQ(writer->FramesWritten(), 2);
    EXPECT_TRUE(writer->Close());
  }
  // The RIFF size of 66 covers everything after itself: 4 for WAVE, 26 for the format chunk, 12
  // for fact and 8 + 16 for data. Samples are stored low byte first, so 0.5f, which is 0x3F000000,
  // ends in 0x3F.
  const Bytes expected = {
      'R',  'I',  'F',  'F',  66,   0,    0,    0,    'W',  'A',  'V',  'E',  // 50 + 16 data bytes
      'f',  'm',  't',  ' ',  18,   0,    0,    0,    3,    0,    2,    0,    // float, stereo
      0x80, 0xBB, 0,    0,    0x00, 0xDC, 0x05, 0,    8,    0,    32,   0,    0, 0,  // 48000 Hz,
                                                                                     // 384000 B/s
      'f',  'a',  'c',  't',  4,    0,    0,    0,    2,    0,    0,    0,           // two frames
      'd',  'a',  't',  'a',  16,   0,    0,    0,                                   //
      0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0};
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(WavFileTest, ARecordingReadsBackSampleForSampleEvenWithoutAnExplicitClose) {
  std::vector<float> samples;
  for (int i = 0; i < 3000; ++i) {
    // Runs from -1.0 to 0.99 in steps of 0.01. Many of these have no exact 16-bit value, so the
    // equality check at the end holds only if floats are stored unchanged.
    samples.push_back(static_cast<float>(i % 200) / 100.0f - 1.0f);
  }
  const auto path = mDir / "mono.wav";
  {
    auto writer = Engine::WavWriter::Create(path, 44100, 1, nullptr);
    ASSERT_NE(writer, nullptr);
    // In pieces, as a device hands them over frame by frame.
    ASSERT_TRUE(writer->Write(samples.data(), 1000));
    ASSERT_TRUE(writer->Write(samples.data() + 1000, 2000));
    EXPECT_NEAR(writer->Seconds(), 3000.0 / 44100.0, 1e-9);
  }  // the destructor completes the header
  std::string error;
  const auto wav = Engine::ReadWav(path, &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->sample_rate, 44100);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->samples, samples);
}

TEST_F(WavFileTest, CreateRefusesAPathThatCannotBeWrittenAndUnsupportedFormats) {
  std::string error;
  EXPECT_EQ(Engine::WavWriter::Create(mDir / "missing" / "x.wav", 48000, 2, &error), nullptr);
  // The message must name the path that failed.
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  // Each pair breaks one limit only: no channels, too many channels, a rate too low and a rate too
  // high.
  for (auto [rate, channels] : {std::pair{48000, 0}, {48000, 3}, {1000, 2}, {400000, 1}}) {
    // Without this, the message from an earlier pair could satisfy the check.
    error.clear();
    EXPECT_EQ(Engine::WavWriter::Create(mDir / "y.wav", rate, channels, &error), nullptr);
    EXPECT_NE(error.find("unsupported"), std::string::npos) << rate << " " << channels;
  }
}

TEST(WavDecodeTest, DecodesEverySupportedSampleFormat) {
  struct Case {
    const char* name;
    Bytes file;
    int channels;
    std::vector<float> samples;
  };
  Bytes f64;
  for (double v : {0.25, -2.0}) {  // out of range is clamped
    uint64_t raw = 0;
    // Copies the bit pattern of the double; the low half is then appended first to keep the file
    // little-endian.
    std::memcpy(&raw, &v, 8);
    Append32(f64, static_cast<uint32_t>(raw));
    Append32(f64, static_cast<uint32_t>(raw >> 32));
  }
  // Integers are divided by half their range. 8-bit samples are unsigned with silence at 128, so
  // 192 gives 64 / 128 = 0.5. Wider ones are signed: 0xC00000 in 24 bits is -4194304 / 8388608 =
  // -0.5. In the last case only three bytes exist, so one 16-bit sample is read and the odd byte
  // is dropped.
  const Case cases[] = {
      {"pcm8", MakeWav(1, 1, 8000, 8, {0, 128, 192}), 1, {-1.0f, 0.0f, 0.5f}},
      {"pcm16 stereo", MakeWav(1, 2, 48000, 16, {0x00, 0x80, 0x00, 0x40}), 2, {-1.0f, 0.5f}},
      {"pcm24", MakeWav(1, 1, 48000, 24, {0x00, 0x00, 0xC0}), 1, {-0.5f}},
      {"pcm32", MakeWav(1, 1, 48000, 32, {0, 0, 0, 0x40}), 1, {0.5f}},
      {"float64", MakeWav(3, 1, 48000, 64, f64), 1, {0.25f, -1.0f}},
      {"a chunk of odd size before the data is skipped with its pad byte",
       MakeWav(1, 1, 48000, 16, {0x00, 0x40}, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}),
       1,
       {0.5f}},
      {"a data size past the end reads what is there",
       MakeWav(1, 1, 48000, 16, {0x00, 0x40, 0x00}, {}, 1000),
       1,
       {0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto wav = Engine::DecodeWav(c.file, &error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels, c.channels);
    EXPECT_EQ(wav->samples, c.samples);
  }
}

TEST(WavDecodeTest, ExtensibleFormatTakesTheTagFromItsSubFormat) {
  Bytes file;
  Append(file, "RIFF");
  Append32(file, 0);
  Append(file, "WAVE");
  Append(file, "fmt ");
  // 16 basic bytes, 2 for the extension size and 22 for the extension itself.
  Append32(file, 40);
  Append16(file, 0xFFFE);
  Append16(file, 1);
  Append32(file, 48000);
  Append32(file, 192000);
  Append16(file, 4);
  Append16(file, 32);
  Append16(file, 22);  // extension size
  Append16(file, 32);  // valid bits
  Append32(file, 4);   // channel mask
  // The tag 0xFFFE says nothing about the samples. The first two bytes of the sub-format hold the
  // real tag, and without reading it the 32 bits could be taken for integers.
  Append16(file, 3);   // sub-format: IEEE float...
  for (int i = 0; i < 14; ++i) {
    file.push_back(0);  // ...and the rest of its GUID
  }
  Append(file, "data");
  Append32(file, 4);
  Append32(file, 0x3F000000);  // 0.5f
  std::string error;
  const auto wav = Engine::DecodeWav(file, &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->samples, std::vector<float>{0.5f});
}

TEST(WavDecodeTest, MalformedFilesFailWithAReason) {
  Bytes no_data = MakeWav(1, 1, 48000, 16, {});
  no_data.resize(no_data.size() - 8);  // drop the data chunk's header
  Bytes data_first;
  Append(data_first, "RIFF");
  Append32(data_first, 0);
  Append(data_first, "WAVE");
  Append(data_first, "data");
  Append32(data_first, 0);
  Bytes short_fmt = MakeWav(1, 1, 48000, 16, {});
  // Keeps the 12-byte file header, the 8-byte chunk header and only 4 of the 16 format bytes that
  // the chunk promises.
  short_fmt.resize(24);
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "RIFF"},
      {"not RIFF", Bytes(64, 'x'), "RIFF"},
      {"truncated format", short_fmt, "format"},
      {"no data", no_data, "data"},
      {"data before format", data_first, "format"},
      {"ADPCM", MakeWav(2, 1, 48000, 4, {1, 2}), "unsupported"},
      {"no channels", MakeWav(1, 0, 48000, 16, {1, 2}), "unsupported"},
      {"rate zero", MakeWav(1, 1, 0, 16, {1, 2}), "unsupported"},
      {"float of 16 bits", MakeWav(3, 1, 48000, 16, {1, 2}), "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Engine::DecodeWav(c.file, &error));
    // Checks that the file was refused for the intended defect and not for some other one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
