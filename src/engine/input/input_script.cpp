/*
 * Turns a plain text script into timed input events and feeds them to the engine's input queue
 * frame by frame. InputScript::LoadFile reads the text and hands it to Parse, which splits it into
 * lines and words and lets a LineParser append events for each line that is neither blank nor a
 * comment. The first bad line discards the whole script. The events are then sorted by frame, and
 * InputScriptPlayer depends on that order: it walks them once with a single index and passes the
 * due ones to InputEvents. Parse errors travel as strings, where an empty string means success.
 */
#include "engine/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/core/application.h"
#include "engine/input/input_events.h"

namespace Engine {
namespace {

// Splits on runs of spaces and tabs, so no empty word is ever returned and a blank line gives an
// empty list. The words are views into `line`: they stay valid no longer than its text, and
// ParseTextLine relies on their addresses to find its place in the line.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      ++i;
    }
    // Trailing blanks leave `start` at the end of the line, and this check keeps them from adding
    // an empty word.
    if (i > start) {
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

// Accepts a whole word of decimal digits. from_chars reports a value too big for int64_t as an
// error, and the `end` check refuses trailing characters, so "12x" fails instead of reading as 12.
std::optional<int64_t> ParseFrame(std::string_view word) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> ParseNumber(std::string_view word) {
  float value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars also reads "inf" and "nan", so the finite check is needed to keep them out of
  // positions and stick values.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Decodes each sequence to its code point instead of just checking the byte pattern, because
// overlong forms, surrogates and values past 0x10FFFF have a valid pattern. Empty text counts as
// valid.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x6  ? 1
                      : (lead >> 4) == 0xE  ? 2
                      : (lead >> 3) == 0x1E ? 3
                                            : -1;
    // `i + extra` is the index of the last byte of the sequence, so this refuses a sequence cut
    // off by the end of the text before the loop below reads past it.
    if (extra < 0 || i + extra >= text.size()) {
      return false;
    }
    // The mask keeps the payload bits of the lead byte: five, four or three bits for one, two or
    // three extra bytes. For E2 82 AC, `extra` is 2 and the lead gives 0x2; the two following
    // bytes then make 0x82 and 0x20AC.
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by `extra`. C0 80 decodes to 0, which is
    // below 0x80, so it is refused as overlong.
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// `FRAME text STRING`: the text is the rest of the line after the one
// space or tab that follows the word `text_word`, so it may hold spaces.
std::string ParseTextLine(std::string_view line, std::string_view text_word, int64_t frame,
                          int line_number, std::vector<ScriptedEvent>& out) {
  // `text_word` must be a view into `line`, since its offset comes from subtracting the two
  // pointers. In "10 text hi" the word ends at offset 7, so the text starts at 8. A second space
  // after the word would belong to the text.
  const size_t end_of_word = static_cast<size_t>(text_word.data() - line.data()) + text_word.size();
  // substr throws when the start is past the end, which would happen for a line ending right after
  // the word. The min turns that case into an empty text and so into the message below.
  const std::string_view text = line.substr(std::min(line.size(), end_of_word + 1));
  if (text.empty()) {
    return "'text' expects the text to type";
  }
  if (!IsValidUtf8(text)) {
    return "the text is not valid UTF-8";
  }
  ScriptedEvent e;
  e.type = ScriptedEvent::Type::Text;
  e.frame = frame;
  e.line = line_number;
  e.text = std::string(text);
  out.push_back(std::move(e));
  return {};
}

std::string Quote(std::string_view word) {
  return "'" + std::string(word) + "'";
}

// Parses one non-blank line into `out` (one or two events); returns an error
// message without the line prefix, or an empty string.
class LineParser {
 public:
  // `text` and `words` are views and `out` is a reference, so the parser must not outlive the
  // script text or the event list. `words` must hold at least one entry, because Parse reads the
  // first without a check.
  LineParser(std::string_view text, std::vector<std::string_view> words, int line,
             std::vector<ScriptedEvent>& out)
      : mText(text), mWords(std::move(words)), mLine(line), mOut(out) {}

  // Checks the frame number first and stores it in mFrame, which the event methods below read.
  // Those methods validate their arguments before they append, so a line that fails adds no event.
  std::string Parse() {
    std::optional<int64_t> frame = ParseFrame(mWords[0]);
    if (!frame) {
      return "bad frame number " + Quote(mWords[0]);
    }
    if (*frame > InputScript::kMaxFrame) {
      return "frame " + std::to_string(*frame) + " is after the last frame a script may use (" +
             std::to_string(InputScript::kMaxFrame) + ")";
    }
    mFrame = *frame;
    if (mWords.size() < 2) {
      return "missing event after the frame number";
    }
    const std::string_view event = mWords[1];
    if (event == "tap" || event == "down" || event == "move" || event == "up") {
      return Pointer(event);
    }
    if (event == "key") {
      return KeyEvent();
    }
    if (event == "pad") {
      return PadEvent();
    }
    if (event == "stick") {
      return Stick();
    }
    if (event == "back" || event == "start" || event == "pause") {
      return Shorthand(event);
    }
    // Takes the raw line instead of the words, since splitting would lose the blanks inside the
    // text. It also skips the argument count check, as the text may contain several words.
    if (event == "text") {
      return ParseTextLine(mText, event, mFrame, mLine, mOut);
    }
    return "unknown event " + Quote(event);
  }

 private:
  std::string ExpectArgs(std::string_view event, size_t count, std::string_view usage) {
    // The 2 stands for the frame number and the event name, which come before the arguments. The
    // match is exact, so a trailing remark such as "# jump" after the arguments is an error.
    if (mWords.size() != count + 2) {
      return Quote(event) + " expects " + std::string(usage);
    }
    return {};
  }

  ScriptedEvent Make(ScriptedEvent::Type type, int64_t frame) const {
    ScriptedEvent e;
    e.type = type;
    e.frame = frame;
    e.line = mLine;
    return e;
  }

  // Handles the four pointer events. "tap" falls through to PointerDown in the choice of type and
  // then gets a matching PointerUp, so "10 tap 5 6" gives a press at frame 10 and a release at
  // frame 11, both at (5, 6).
  std::string Pointer(std::string_view event) {
    if (std::string error = ExpectArgs(event, 2, "X Y"); !error.empty()) {
      return error;
    }
    std::optional<float> x = ParseNumber(mWords[2]);
    std::optional<float> y = ParseNumber(mWords[3]);
    if (!x || !y) {
      return "bad coordinate " + Quote(!x ? mWords[2] : mWords[3]);
    }
    using Type = ScriptedEvent::Type;
    const Type type = event == "move" ? Type::PointerMove
                      : event == "up" ? Type::PointerUp
                                      : Type::PointerDown;
    ScriptedEvent e = Make(type, mFrame);
    e.position = {*x, *y};
    mOut.push_back(e);
    if (event == "tap") {
      e.type = Type::PointerUp;
      // The release waits one frame, so that the press and the release are not both due in the
      // same frame.
      e.frame = mFrame + 1;
      mOut.push_back(e);
    }
    return {};
  }

  std::optional<bool> DownOrUp(std::string_view word) const {
    if (word == "down") {
      return true;
    }
    if (word == "up") {
      return false;
    }
    return std::nullopt;
  }

  std::string KeyEvent() {
    if (std::string error = ExpectArgs("key", 2, "NAME down|up"); !error.empty()) {
      return error;
    }
    std::optional<Key> key = KeyFromName(mWords[2]);
    if (!key) {
      return "unknown key " + Quote(mWords[2]);
    }
    std::optional<bool> down = DownOrUp(mWords[3]);
    if (!down) {
      return "expected down or up, got " + Quote(mWords[3]);
    }
    ScriptedEvent e = Make(ScriptedEvent::Type::Key, mFrame);
    e.key = *key;
    e.down = *down;
    mOut.push_back(e);
    return {};
  }

  std::string PadEvent() {
    if (std::string error = ExpectArgs("pad", 2, "BUTTON down|up"); !error.empty()) {
      return error;
    }
    std::optional<GamepadButton> button = GamepadButtonFromName(mWords[2]);
    if (!button) {
      return "unknown gamepad button " + Quote(mWords[2]);
    }
    std::optional<bool> down = DownOrUp(mWords[3]);
    if (!down) {
      return "expected down or up, got " + Quote(mWords[3]);
    }
    ScriptedEvent e = Make(ScriptedEvent::Type::PadButton, mFrame);
    e.button = *button;
    e.down = *down;
    mOut.push_back(e);
    return {};
  }

  std::string Stick() {
    if (std::string error = ExpectArgs("stick", 2, "X Y"); !error.empty()) {
      return error;
    }
    std::optional<float> x = ParseNumber(mWords[2]);
    std::optional<float> y = ParseNumber(mWords[3]);
    if (!x || !y) {
      return "bad stick value " + Quote(!x ? mWords[2] : mWords[3]);
    }
    // Out-of-range values are refused, not clamped. The limit is per axis, so "1 1" is accepted
    // although its length is above 1.
    if (std::abs(*x) > 1.0f || std::abs(*y) > 1.0f) {
      return "stick value out of range -1..1";
    }
    ScriptedEvent e = Make(ScriptedEvent::Type::Stick, mFrame);
    e.stick = {*x, *y};
    mOut.push_back(e);
    return {};
  }

  // Expands one word into a key press and its release a frame later. The same event object is
  // pushed twice, with only the frame and `down` changed in between.
  std::string Shorthand(std::string_view event) {
    if (std::string error = ExpectArgs(event, 0, "no arguments"); !error.empty()) {
      return error;
    }
    const Key key = event == "back" ? Key::Escape : event == "start" ? Key::Enter : Key::P;
    ScriptedEvent e = Make(ScriptedEvent::Type::Key, mFrame);
    e.key = key;
    e.down = true;
    mOut.push_back(e);
    e.frame = mFrame + 1;
    e.down = false;
    mOut.push_back(e);
    return {};
  }

  std::string_view mText;  // the whole line
  std::vector<std::string_view> mWords;
  int mLine;
  std::vector<ScriptedEvent>& mOut;
  int64_t mFrame = 0;
};

}  // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, std::string* error) {
  InputScript script;
  int line_number = 0;
  size_t start = 0;
  // The `<=` lets empty text run once as a single empty line. After the last line `start` becomes
  // size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Drops the carriage return of CRLF line ends; otherwise it would stick to the last word or
    // become part of typed text.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }

    std::vector<std::string_view> words = SplitWords(line);
    // The test looks at the first word, so an indented '#' also marks a comment. Skipped lines
    // have already been counted, which keeps the numbers in messages right.
    if (words.empty() || words[0].front() == '#') {
      continue;
    }
    LineParser parser(line, std::move(words), line_number, script.mEvents);
    if (std::string message = parser.Parse(); !message.empty()) {
      if (error != nullptr) {
        *error = "line " + std::to_string(line_number) + ": " + message;
      }
      return std::nullopt;
    }
  }

  // Lines may be in any frame order, and a tap or shorthand appends an event for the next frame
  // ahead of the following line's events. "10 tap 1 1" followed by a key event at 10 is stored as
  // 10, 11, 10 and becomes 10, 10, 11. The sort must be stable to keep the text order within a
  // frame.
  std::stable_sort(
      script.mEvents.begin(), script.mEvents.end(),
      [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
  return script;
}

std::optional<InputScript> InputScript::LoadFile(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& message) -> std::optional<InputScript> {
    if (error != nullptr) {
      *error = message;
    }
    return std::nullopt;
  };
  // Only a regular file: a directory is no script, and a device or a FIFO
  // would never end (or block before the first byte).
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (code) {
    return fail("cannot read input script " + path + ": " + code.message());
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return fail("input script " + path + " is a directory");
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return fail("input script " + path + " is not a regular file");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return fail("cannot read input script " + path);
  }
  // Read at most one byte past the limit, whatever the file claims to hold.
  std::string text(kMaxBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  // Reading a file shorter than the buffer sets the fail and end flags, which is the normal case
  // here. Only `bad` tells of a real read error.
  if (file.bad()) {
    return fail("cannot read input script " + path);
  }
  if (text.size() > kMaxBytes) {
    return fail("input script " + path + " is larger than " + std::to_string(kMaxBytes) + " bytes");
  }
  return Parse(text, error);
}

// Relies on the sort in Parse: the last element has the highest frame.
int64_t InputScript::lastFrame() const {
  return mEvents.empty() ? 0 : mEvents.back().frame;
}

InputScriptPlayer::InputScriptPlayer(InputScript script) : mScript(std::move(script)) {}

// Compares with `<=`, so events of frames that were skipped are queued late instead of being lost.
// mNext moves past each event once it is queued, so calling again with the same frame adds
// nothing.
void InputScriptPlayer::InjectDue(int64_t frame) {
  const std::vector<ScriptedEvent>& events = mScript.events();
  while (mNext < events.size() && events[mNext].frame <= frame) {
    Inject(events[mNext]);
    ++mNext;
  }
}

void InputScriptPlayer::Inject(const ScriptedEvent& e) {
  // Scripts write positions like a screen (top-left origin); the engine
  // counts from the bottom-left.
  const Vector2 position{e.position.x, static_cast<float>(Screen::height()) - e.position.y};
  // The pad has to be announced before its first button or stick event, so it is added here on
  // demand. A script without pad events adds no gamepad.
  const bool needs_pad =
      e.type == ScriptedEvent::Type::PadButton || e.type == ScriptedEvent::Type::Stick;
  if (needs_pad && !mPadAdded) {
    InputEvents::InjectPadAdded(kPadId, kPadName);
    mPadAdded = true;
  }

  switch (e.type) {
    case ScriptedEvent::Type::PointerDown:
      // The move is queued before the button, so the pointer is already at the target when the
      // press is applied. The release below keeps the same order.
      InputEvents::InjectMouseMove(position);
      InputEvents::InjectMouseButton(MouseButton::Left, true, position);
      break;
    case ScriptedEvent::Type::PointerMove:
      InputEvents::InjectMouseMove(position);
      break;
    case ScriptedEvent::Type::PointerUp:
      InputEvents::InjectMouseMove(position);
      InputEvents::InjectMouseButton(MouseButton::Left, false, position);
      break;
    case ScriptedEvent::Type::Key:
      InputEvents::InjectKey(e.key, e.down);
      break;
    case ScriptedEvent::Type::PadButton:
      InputEvents::InjectPadButton(kPadId, e.button, e.down);
      break;
    case ScriptedEvent::Type::Stick:
      InputEvents::InjectStick(kPadId, false, e.stick);
      break;
    case ScriptedEvent::Type::Text:
      InputEvents::InjectText(e.text);
      break;
  }
}

}  // namespace Engine
