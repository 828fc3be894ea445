// wingtrace-trace: converts flight traces between their shared text form and JSON lines, and
// replays them.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "ships/tracer.h"

namespace {

// Floats are parsed straight to single precision (strtof), so a printed value reads back
// exactly; parsing through double could round twice.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

constexpr const char* kUsage =
    "usage: wingtrace-trace <command> [options]\n"
    "\n"
    "Commands (input on standard input, output on standard output):\n"
    "  encode           JSON lines {\"pos\":[x,y,z],\"time\":t,\"ry\":r,\"flag\":f} (a line null\n"
    "                   is an absent sample) -> trace text\n"
    "  decode           trace text -> one JSON line per sample (null for an absent sample;\n"
    "                   nothing for an absent list)\n"
    "  info             trace text -> {\"samples\",\"total_time\",\"into_tube\",\"bytes\"}\n"
    "                   (samples is null for an absent list, total_time null without samples,\n"
    "                   bytes is the decoded length)\n"
    "  replay --step S  trace text -> {\"t\",\"pos\",\"ry\",\"flag\"} for t = 0, S, 2S, ...\n"
    "                   while the replay places the ship\n"
    "\n"
    "Numbers print in their shortest form that reads back as the same single-precision value;\n"
    "non-finite values print as the strings \"NaN\", \"Infinity\" and \"-Infinity\" (accepted by\n"
    "encode; a NaN's payload is not kept). The trace text may end in one line break.\n"
    "\n"
    "Size limit (the game's too): a trace text of more than 1048576 characters (1 MiB) or\n"
    "more than 31457 samples is refused, as is encode input with more samples or a line\n"
    "longer than 4096 characters.\n"
    "Errors go to standard error with exit status 1.\n";

// The usage text repeats these limits as literals, so changing them in Tracer stops the build
// here. The 4096 it repeats from kMaxLine has no such check.
static_assert(Game::Tracer::kMaxTextSize == 1048576 && Game::Tracer::kMaxSamples == 31457,
              "update the size limit in the usage text");

// Longest JSON line encode accepts; a sample printed by decode takes about 100 characters.
constexpr size_t kMaxLine = 4096;

// Upper bound on replay lines, so that a tiny step or an endless trace cannot run away.
constexpr double kMaxReplaySteps = 10'000'000.0;

// A mistake on the command line; main adds a pointer to --help to its message.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the data or the streams, output included; main prints its message without the help
// hint.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads standard input, refusing it once it exceeds `limit` characters plus `slack` (without
// reading further).
std::string ReadAll(std::FILE* in, size_t limit, size_t slack, const char* what) {
  std::string data;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    // Tested before appending, so data never grows past limit + slack and the subtraction can't
    // wrap around. With a limit of 1048576 and a slack of 2, sixteen full blocks leave room for 2
    // characters, and a further read of 3 is refused.
    if (n > limit + slack - data.size()) {
      throw InputError(std::string(what) + " exceeds the limit of " + std::to_string(limit) +
                       " characters");
    }
    data.append(buffer, n);
  }
  // fread returns 0 at the end of the input and on an error alike; only ferror tells them apart.
  if (std::ferror(in)) {
    throw InputError("cannot read standard input");
  }
  return data;
}

// Collects output and writes it in blocks, so that a long replay never piles up in memory.
class Output {
 public:
  // A threshold and not a cap: the text is written once it has reached this size, so it can exceed
  // it by the last piece appended.
  static constexpr size_t kBlock = 65536;

  // Hands out the buffer itself for appending. There is no flush on destruction, so a caller must
  // end with Flush or the tail is lost.
  std::string& Text() { return mText; }
  void FlushIfFull() {
    if (mText.size() >= kBlock) {
      Flush();
    }
  }
  void Flush() {
    // Flushing the stream as well brings out write errors that buffering would hide until exit,
    // such as a full disk, while the status can still become 1.
    if (std::fwrite(mText.data(), 1, mText.size(), stdout) != mText.size() ||
        std::fflush(stdout) != 0) {
      throw InputError("cannot write standard output");
    }
    mText.clear();
  }

 private:
  std::string mText;
};

void WriteAll(const std::string& text) {
  Output out;
  out.Text() = text;
  out.Flush();
}

// Removes one LF or CR LF at most; a lone CR or a second line break stays in the text. The result
// points into the caller's string, which must outlive it.
std::string_view TrimLineBreak(std::string_view text) {
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
  }
  return text;
}

// JSON has no literal for non-finite numbers, so they become the strings that ToFloat reads back.
// For the others, to_chars without a precision picks the shortest text that restores the same
// float: 0.1f gives 0.1, not 0.100000001.
void AppendFloat(std::string& out, float v) {
  if (std::isnan(v)) {
    out += "\"NaN\"";
  } else if (std::isinf(v)) {
    out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  } else {
    char buffer[32];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, res.ptr);
  }
}

void AppendPos(std::string& out, Engine::Vector3 pos) {
  out += "\"pos\":[";
  AppendFloat(out, pos.x);
  out += ',';
  AppendFloat(out, pos.y);
  out += ',';
  AppendFloat(out, pos.z);
  out += ']';
}

// Writes exactly the members ParseSample requires, so the output of decode can be fed to encode.
void AppendSample(std::string& out, const Game::Tracer::Sample& sample) {
  if (!sample) {
    out += "null\n";
    return;
  }
  out += '{';
  AppendPos(out, sample->pos);
  out += ",\"time\":";
  AppendFloat(out, sample->time);
  out += ",\"ry\":";
  AppendFloat(out, sample->ry);
  out += ",\"flag\":" + std::to_string(sample->flag) + "}\n";
}

float ToFloat(const Json& value, const char* what) {
  // Any other string falls through to the number check and is refused there.
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "NaN") {
      return std::numeric_limits<float>::quiet_NaN();
    }
    if (s == "Infinity") {
      return std::numeric_limits<float>::infinity();
    }
    if (s == "-Infinity") {
      return -std::numeric_limits<float>::infinity();
    }
  }
  if (!value.is_number()) {
    throw InputError(std::string(what) + " is not a number");
  }
  const float f = value.get<float>();
  // Non-finite values are accepted only through the three strings above, never as the result of a
  // number too large for a float.
  if (!std::isfinite(f)) {
    throw InputError(std::string(what) + " is out of single-precision range");
  }
  return f;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so each needs
// its own range check. The unsigned test comes first because is_number_integer is true for both.
// 3000000000 exceeds 2147483647 and reaches the range error at the end, while 1.0 is stored as a
// float and is no integer.
int32_t ToFlag(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return static_cast<int32_t>(value.get<uint64_t>());
    }
  } else if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(v);
    }
  } else {
    throw InputError("flag is not an integer");
  }
  throw InputError("flag is out of 32-bit range");
}

// The reference points into `object`, which must stay alive while it is used.
const Json& Member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) {
    throw InputError(std::string("missing \"") + key + "\"");
  }
  return *it;
}

Game::Tracer::Sample ParseSample(std::string_view line) {
  // Throws on malformed JSON; Encode catches that and adds the line number.
  const Json json = Json::parse(line.begin(), line.end());
  if (json.is_null()) {
    return std::nullopt;
  }
  if (!json.is_object()) {
    throw InputError("a sample is an object or null");
  }
  // Refusing unknown names makes a misspelt member an error in its own right instead of silently
  // dropped data.
  for (const auto& [key, value] : json.items()) {
    if (key != "pos" && key != "time" && key != "ry" && key != "flag") {
      throw InputError("unknown member \"" + key + "\"");
    }
  }
  const Json& pos = Member(json, "pos");
  if (!pos.is_array() || pos.size() != 3) {
    throw InputError("pos is not an array of three numbers");
  }
  Game::TraceData d;
  // Braced values are evaluated from left to right, so the error names the first bad coordinate.
  d.pos = {ToFloat(pos[0], "pos[0]"), ToFloat(pos[1], "pos[1]"), ToFloat(pos[2], "pos[2]")};
  d.time = ToFloat(Member(json, "time"), "time");
  d.ry = ToFloat(Member(json, "ry"), "ry");
  d.flag = ToFlag(Member(json, "flag"));
  return d;
}

// CR counts as blank, so the empty lines of a file with CR LF breaks are skipped too.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Reads one line without its line break into `line`; false at the end of the input.
bool ReadLine(std::FILE* in, std::string& line, size_t line_no) {
  line.clear();
  int c = 0;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    // Tested before the append: a line of exactly 4096 characters passes and the next character
    // throws. A CR before the line break is kept and counts.
    if (line.size() == kMaxLine) {
      throw InputError("line " + std::to_string(line_no) + " is longer than " +
                       std::to_string(kMaxLine) + " characters");
    }
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(in)) {
    throw InputError("cannot read standard input");
  }
  // A last line without a line break still counts: "a\\nb" gives "a", "b" and then false, and
  // "a\\n" gives "a" and then false.
  return c != EOF || !line.empty();
}

int Encode() {
  Game::Tracer::SampleList list;
  std::string line;
  for (size_t line_no = 1; ReadLine(stdin, line, line_no); ++line_no) {
    // Skipped lines still advance line_no, so error messages match the lines of the input.
    if (IsBlank(line)) {
      continue;
    }
    // Tested before parsing, so the list never exceeds the limit. Null lines count as samples,
    // blank ones don't.
    if (list.size() == static_cast<size_t>(Game::Tracer::kMaxSamples)) {
      throw InputError("line " + std::to_string(line_no) + ": more than " +
                       std::to_string(Game::Tracer::kMaxSamples) + " samples");
    }
    try {
      list.push_back(ParseSample(line));
    } catch (const std::exception& e) {
      throw InputError("line " + std::to_string(line_no) + ": " + e.what());
    }
  }
  // Written only after every line has parsed, so a bad line leaves standard output empty.
  WriteAll(Game::Tracer::Encode(list) + "\n");
  return 0;
}

Game::Tracer ReadTrace() {
  // The text limit plus a final CR LF.
  const std::string input = ReadAll(stdin, Game::Tracer::kMaxTextSize, 2, "trace text");
  Game::Tracer tracer;
  tracer.Deserialize(TrimLineBreak(input));
  return tracer;
}

int Decode() {
  const Game::Tracer tracer = ReadTrace();
  Output out;
  // An absent list and an empty one both print nothing here; info tells them apart as null and 0.
  if (tracer.Datas()) {
    for (const auto& sample : *tracer.Datas()) {
      AppendSample(out.Text(), sample);
      out.FlushIfFull();
    }
  }
  out.Flush();
  return 0;
}

int Info() {
  const Game::Tracer tracer = ReadTrace();
  const auto& datas = tracer.Datas();
  std::string out = "{\"samples\":";
  out += datas ? std::to_string(datas->size()) : "null";
  out += ",\"total_time\":";
  // A list may hold nothing but absent samples; total_time is then null, as it is for an empty
  // list.
  if (datas && std::any_of(datas->begin(), datas->end(), [](const auto& s) { return s; })) {
    AppendFloat(out, tracer.TotalTime());
  } else {
    out += "null";
  }
  out += ",\"into_tube\":";
  out += tracer.IsExitIntoTube() ? "true" : "false";
  // Counts the bytes of the loaded list packed again, not the characters of the input text.
  out += ",\"bytes\":" + std::to_string(Game::Tracer::ToBytes(datas).size()) + "}\n";
  WriteAll(out);
  return 0;
}

double ParseStep(const std::string& text) {
  double step = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), step);
  // The whole text must be consumed, so "0.5s" is refused, as are an empty text, zero, negative
  // and non-finite values.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(step) ||
      step <= 0.0) {
    throw UsageError("--step needs a positive number, not \"" + text + "\"");
  }
  return step;
}

// Latest present sample time; the replay places the ship only before it.
float LatestTime(const Game::Tracer& tracer) {
  float latest = -std::numeric_limits<float>::infinity();
  if (tracer.Datas()) {
    for (const auto& s : *tracer.Datas()) {
      if (s && s->time > latest) {
        latest = s->time;
      }
    }
  }
  return latest;
}

int Replay(double step) {
  Game::Tracer tracer = ReadTrace();
  const float latest = LatestTime(tracer);
  // Refuses an overlong replay before anything is printed: a latest time of 60 with a step of
  // 0.000001 would need 60 million lines. An infinite latest time is refused here too.
  if (latest > 0.0f && !(latest / step <= kMaxReplaySteps)) {
    throw InputError("replay would print more than " +
                     std::to_string(static_cast<long>(kMaxReplaySteps)) + " lines");
  }
  Output out;
  // Each time is computed as k * step, because adding up the step would collect rounding errors:
  // ten additions of 0.1 give slightly less than 1. A double counts exactly far beyond this bound.
  for (double k = 0; k <= kMaxReplaySteps; ++k) {
    // Must come before the cast, since converting a double outside the range of float is
    // undefined.
    if (k * step > std::numeric_limits<float>::max()) {
      break;  // no finite replay time is left
    }
    const float t = static_cast<float>(k * step);
    const Game::TraceData* got = tracer.Get(t);
    if (!got) {
      break;
    }
    std::string& line = out.Text();
    line += "{\"t\":";
    AppendFloat(line, t);
    line += ',';
    AppendPos(line, got->pos);
    line += ",\"ry\":";
    AppendFloat(line, got->ry);
    line += ",\"flag\":" + std::to_string(got->flag) + "}\n";
    out.FlushIfFull();
  }
  out.Flush();
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // Help is looked for in every position and before any other check, so "replay --help" works
  // without a step.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      WriteAll(kUsage);
      return 0;
    }
  }
  if (args.empty()) {
    throw UsageError("missing command");
  }
  const std::string& command = args[0];
  if (command == "replay") {
    if (args.size() == 3 && args[1] == "--step") {
      return Replay(ParseStep(args[2]));
    }
    // Searching backwards from position 0 tests for the prefix, and 7 is its length. An empty
    // value after the equals sign is refused by ParseStep.
    if (args.size() == 2 && args[1].rfind("--step=", 0) == 0) {
      return Replay(ParseStep(args[1].substr(7)));
    }
    throw UsageError("replay needs --step S");
  }
  // Checked before the argument count, so a misspelt command is reported as such whatever follows
  // it.
  if (command != "encode" && command != "decode" && command != "info") {
    throw UsageError("unknown command \"" + command + "\"");
  }
  if (args.size() != 1) {
    throw UsageError(command + " takes no arguments");
  }
  if (command == "encode") {
    return Encode();
  }
  return command == "decode" ? Decode() : Info();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "wingtrace-trace: %s (see wingtrace-trace --help)\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wingtrace-trace: %s\n", e.what());
  }
  return 1;
}
