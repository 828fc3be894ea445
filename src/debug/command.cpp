/*
 * Registers named debug commands, reads their saved values and runs them from typed lines.
 * Definitions live in the debug UI's CommandDics, while current values are kept as text by the
 * save manager under a key derived from the name. ParseLine checks a line without changing
 * anything, then Execute stores the value and calls the action. A command must be registered
 * before a line can name it, and without the hub or its debug UI no command is found.
 */
#include "debug/command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/manager.h"
#include "debug/debug_ui.h"
#include "persistence/save_manager.h"

namespace App {
namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) {
    return "";
  }
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

DebugUI::Manager* Debug() {
  auto* hub = Manager::Instance();
  return hub ? hub->DebugUI() : nullptr;
}

}  // namespace

bool Command::mIsBusy = false;

// Leaves out untouched on failure, which lets callers fall back to reading a number.
bool Command::ParseBool(const std::string& text, bool& out) {
  const std::string t = Lower(Trim(text));
  if (t == "true") {
    out = true;
    return true;
  }
  if (t == "false") {
    out = false;
    return true;
  }
  return false;
}

// The whole trimmed text must be a number: "12a", "+5" and an overflowing value all give 0.
// Callers that must tell a bad value from a real 0 use IsInt first.
int Command::ParseInt(const std::string& text) {
  const std::string t = Trim(text);
  int value = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && ptr == t.data() + t.size() ? value : 0;
}

float Command::ParseFloat(const std::string& text) {
  const std::string t = Trim(text);
  float value = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && ptr == t.data() + t.size() ? value : 0.0f;
}

int Command::Value::GetInt(const std::string& key) const {
  auto it = mValues.find(key);
  return it == mValues.end() ? 0 : ParseInt(it->second);
}

bool Command::Value::GetBool(const std::string& key) const {
  auto it = mValues.find(key);
  if (it == mValues.end()) {
    return false;
  }
  bool b = false;
  // Words are tried first, then numbers: "2" is true, while "0", "-1" and other text are false.
  return ParseBool(it->second, b) ? b : ParseInt(it->second) > 0;
}

// Names that differ only in case share one saved value.
std::string Command::SaveKey(const std::string& cmd) {
  return kSaveKeyPrefix + Lower(cmd);
}

// Registering a name again replaces its entry and drops its range, so SetRange has to follow
// AddCmd. The entry is stored before the immediate call because GetString takes the default from
// it.
void Command::Register(const std::string& cmd, Action action,
                       std::optional<std::string> default_value, Kind kind, bool is_invoke_now,
                       const std::string& help_text) {
  if (auto* debug = Debug()) {
    debug->CommandDics[cmd] =
        Cmd{cmd, default_value, help_text, action, kind, std::nullopt, SaveKey(cmd)};
  }
  if (is_invoke_now && action) {
    Value value;
    // The empty key stands for the unnamed value, the same slot ParseLine fills from a typed line,
    // so the action reads both cases alike.
    value.mValues[""] = GetString(cmd);
    action(value);
  }
}

void Command::AddCmd(const std::string& cmd, Action action,
                     std::optional<std::string> default_value, bool is_invoke_now,
                     const std::string& help_text) {
  Register(cmd, std::move(action), std::move(default_value), Kind::Text, is_invoke_now, help_text);
}

void Command::AddCmd(const std::string& cmd, Action action, bool default_value, bool is_invoke_now,
                     const std::string& help_text) {
  Register(cmd, std::move(action), std::string(default_value ? "True" : "False"), Kind::Bool,
           is_invoke_now, help_text);
}

void Command::AddCmd(const std::string& cmd, Action action, int default_value, bool is_invoke_now,
                     const std::string& help_text) {
  Register(cmd, std::move(action), std::to_string(default_value), Kind::Int, is_invoke_now,
           help_text);
}

void Command::AddCmd(const std::string& cmd, Action action, float default_value, bool is_invoke_now,
                     const std::string& help_text) {
  char buffer[32];
  // to_chars writes the shortest text that reads back as the same float, such as 0.1, and 32 bytes
  // are enough for it.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, default_value);
  (void)ec;
  Register(cmd, std::move(action), std::string(buffer, end), Kind::Float, is_invoke_now, help_text);
}

// Both ends are inclusive. The range is applied to typed lines of Int commands; a direct Execute
// does not check it. An unregistered name is ignored.
void Command::SetRange(const std::string& cmd, int min, int max) {
  if (auto* debug = Debug()) {
    if (auto it = debug->CommandDics.find(cmd); it != debug->CommandDics.end()) {
      it->second.mRange = std::make_pair(min, max);
    }
  }
}

// Gives empty text without a hub or save manager, which the typed getters turn into false or 0. An
// unregistered command is still looked up in the save, with an empty fallback.
std::string Command::GetString(const std::string& cmd) {
  auto* hub = Manager::Instance();
  if (!hub || !hub->Save()) {
    return "";
  }
  std::string fallback;
  if (auto* debug = hub->DebugUI()) {
    if (auto it = debug->CommandDics.find(cmd); it != debug->CommandDics.end()) {
      fallback = it->second.mDefaultValue.value_or("");
      return hub->Save()->GetString(it->second.mSaveKey, fallback);
    }
  }
  return hub->Save()->GetString(SaveKey(cmd), fallback);
}

bool Command::GetBool(const std::string& cmd) {
  const std::string text = GetString(cmd);
  bool b = false;
  return ParseBool(text, b) ? b : ParseInt(text) > 0;
}

int Command::GetInt(const std::string& cmd) {
  return ParseInt(GetString(cmd));
}
float Command::GetFloat(const std::string& cmd) {
  return ParseFloat(GetString(cmd));
}

namespace {

std::vector<std::string> SplitAtSpaces(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string::npos) {
      break;
    }
    // find_first_of returns npos for the last word, so min caps the end at the line's length.
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    i = end;
  }
  return words;
}

// Separates a valid 0 from text that ParseInt would also turn into 0.
bool IsInt(const std::string& text) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool IsFloat(const std::string& text) {
  float value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan"; isfinite refuses them.
  return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value);
}

// Empty when `value` suits the command, otherwise the reason.
std::string CheckValue(const Command::Cmd& cmd, const std::string& value) {
  bool b = false;
  switch (cmd.mKind) {
    case Command::Kind::Text:
      return {};
    case Command::Kind::Bool:
      // Numbers are accepted because GetBool reads a whole number above 0 as true.
      return Command::ParseBool(value, b) || IsInt(value)
                 ? std::string()
                 : cmd.mCmd + " takes true, false or a number, not '" + value + "'";
    case Command::Kind::Float:
      return IsFloat(value) ? std::string() : cmd.mCmd + " takes a number, not '" + value + "'";
    case Command::Kind::Int:
      // Int leaves the switch for the number and range tests below.
      break;
  }
  if (!IsInt(value)) {
    return cmd.mCmd + " takes a whole number, not '" + value + "'";
  }
  const int n = Command::ParseInt(value);
  // With a range of 1 to 5, both 1 and 5 pass and 6 is refused.
  if (cmd.mRange && (n < cmd.mRange->first || n > cmd.mRange->second)) {
    return cmd.mCmd + " takes " + std::to_string(cmd.mRange->first) + " to " +
           std::to_string(cmd.mRange->second) + ", not " + value;
  }
  return {};
}

}  // namespace

// A blank line gives neither a command nor an error. In "speed 2 mode=fast", 2 is the unnamed
// value under the empty key and mode is a named argument. There is no quoting, so a value cannot
// contain spaces.
Command::Line Command::ParseLine(const std::string& line) {
  Line parsed;
  if (line.size() > kMaxLineLength) {
    parsed.mError = "line too long (" + std::to_string(line.size()) + " bytes, at most " +
                    std::to_string(kMaxLineLength) + ")";
    return parsed;
  }
  const std::vector<std::string> words = SplitAtSpaces(line);
  if (words.empty()) {
    return parsed;
  }
  auto* debug = Debug();
  if (!debug || debug->CommandDics.count(words[0]) == 0) {
    parsed.mError = "no command '" + words[0] + "'";
    return parsed;
  }
  const Cmd& cmd = debug->CommandDics.at(words[0]);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      if (parsed.mArgs.mValues.count("")) {
        parsed.mError = "more than one value: '" + word + "'";
        return parsed;
      }
      // Checks the unnamed value against the command's kind; named arguments pass through as plain
      // text.
      if (std::string error = CheckValue(cmd, word); !error.empty()) {
        parsed.mError = error;
        return parsed;
      }
      parsed.mArgs.mValues[""] = word;
      continue;
    }
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    // Refuses "=5", "mode=" and "a=b=c".
    if (key.empty() || value.empty() || value.find('=') != std::string::npos) {
      parsed.mError = "malformed key=value pair '" + word + "'";
      return parsed;
    }
    // A repeated key keeps its last value.
    parsed.mArgs.mValues[key] = value;
  }
  // Set last, so a line with an error leaves mCmd empty.
  parsed.mCmd = words[0];
  return parsed;
}

// Returns the error text, nothing for a blank line, or the command with its value. A name alone
// runs the action without storing a value.
std::string Command::RunLine(const std::string& line) {
  const Line parsed = ParseLine(line);
  if (!parsed.mError.empty() || parsed.mCmd.empty()) {
    return parsed.mError;
  }
  Execute(parsed.mCmd, parsed.mArgs);
  // Read after the action, so the reply reflects a value the action itself has saved.
  return "[" + parsed.mCmd + "] = " + GetString(parsed.mCmd);
}

// Matches the filter anywhere in the name, ignoring case; an empty filter lists every command. The
// pointers lead into CommandDics and must not outlive their entries.
std::vector<const Command::Cmd*> Command::List(const std::string& filter) {
  std::vector<const Cmd*> list;
  auto* debug = Debug();
  if (!debug) {
    return list;
  }
  const std::string needle = Lower(filter);
  for (const auto& [name, cmd] : debug->CommandDics) {
    if (Lower(name).find(needle) != std::string::npos) {
      list.push_back(&cmd);
    }
  }
  // The table is keyed by name, so it is already in ordinal order.
  return list;
}

// Returns false for an unknown command or a missing debug UI, and true even when the command has
// no action. The value is not validated here; RunLine does that through ParseLine.
bool Command::Execute(const std::string& cmd, const Value& args) {
  auto* debug = Debug();
  if (!debug) {
    return false;
  }
  auto it = debug->CommandDics.find(cmd);
  if (it == debug->CommandDics.end()) {
    return false;
  }
  if (auto value = args.mValues.find(""); value != args.mValues.end()) {
    if (auto* save = Manager::Instance()->Save()) {
      // Stored before the action runs, so an action that calls GetString or GetInt asks for the
      // new value. Named arguments reach the action but are not saved.
      save->Set(SaveKey(cmd), value->second);
    }
  }
  if (it->second.mAction) {
    it->second.mAction(args);
  }
  return true;
}

}  // namespace App
