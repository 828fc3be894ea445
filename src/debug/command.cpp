#include "debug/command.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/manager.h"
#include "debug/debug_ui.h"
#include "persistence/save_manager.h"

namespace App {
namespace {

std::string Lower(std::string text) {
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
  return ParseBool(it->second, b) ? b : ParseInt(it->second) > 0;
}

std::string Command::SaveKey(const std::string& cmd) {
  return kSaveKeyPrefix + Lower(cmd);
}

void Command::AddCmd(const std::string& cmd, Action action,
                     std::optional<std::string> default_value, bool is_invoke_now,
                     const std::string& help_text) {
  if (auto* debug = Debug()) {
    debug->CommandDics[cmd] = Cmd{cmd, default_value, help_text, action};
  }
  if (is_invoke_now && action) {
    Value value;
    value.mValues[""] = GetString(cmd);
    action(value);
  }
}

void Command::AddCmd(const std::string& cmd, Action action, bool default_value, bool is_invoke_now,
                     const std::string& help_text) {
  AddCmd(cmd, std::move(action), std::string(default_value ? "True" : "False"), is_invoke_now,
         help_text);
}

void Command::AddCmd(const std::string& cmd, Action action, int default_value, bool is_invoke_now,
                     const std::string& help_text) {
  AddCmd(cmd, std::move(action), std::to_string(default_value), is_invoke_now, help_text);
}

void Command::AddCmd(const std::string& cmd, Action action, float default_value, bool is_invoke_now,
                     const std::string& help_text) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, default_value);
  (void)ec;
  AddCmd(cmd, std::move(action), std::string(buffer, end), is_invoke_now, help_text);
}

std::string Command::GetString(const std::string& cmd) {
  auto* hub = Manager::Instance();
  if (!hub || !hub->Save()) {
    return "";
  }
  std::string fallback;
  if (auto* debug = hub->DebugUI()) {
    if (auto it = debug->CommandDics.find(cmd); it != debug->CommandDics.end()) {
      fallback = it->second.mDefaultValue.value_or("");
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
      save->Set(SaveKey(cmd), value->second);
    }
  }
  if (it->second.mAction) {
    it->second.mAction(args);
  }
  return true;
}

}  // namespace App
