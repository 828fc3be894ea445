#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace App {

// Named debug values and actions. Values persist in the save store under
// "App.Scene.Command" + the lower-case command name.
class Command {
 public:
  // The arguments of one executed line: "" holds the plain value, key=value
  // pairs the rest.
  class Value {
   public:
    std::map<std::string, std::string> mValues;
    int GetInt(const std::string& key) const;    // 0 when missing or not a number
    bool GetBool(const std::string& key) const;  // bool text, or an int > 0
  };
  using Action = std::function<void(const Value&)>;

  // What a typed value must look like; taken from the default's type.
  enum class Kind : int { Text = 0, Bool = 1, Int = 2, Float = 3 };

  struct Cmd {
    std::string mCmd;
    std::optional<std::string> mDefaultValue;
    std::string mHelpText;
    Action mAction;
    Kind mKind = Kind::Text;
    std::optional<std::pair<int, int>> mRange;  // Int: accepted values, ends included
    std::string mSaveKey;                       // SaveKey(mCmd), made once
  };

  // One typed line, checked against the registry: the command's name, then
  // at most one plain value and any key=value pairs, separated by spaces.
  struct Line {
    std::string mCmd;
    Value mArgs;
    std::string mError;  // empty when the line can run
  };
  static constexpr size_t kMaxLineLength = 200;  // bytes

  static constexpr const char* kSaveKeyPrefix = "App.Scene.Command";

  // Registers (or replaces) a command; with `is_invoke_now` the action runs
  // at once with {"" -> current value}.
  static void AddCmd(const std::string& cmd, Action action = {},
                     std::optional<std::string> default_value = std::nullopt,
                     bool is_invoke_now = false, const std::string& help_text = "");
  static void AddCmd(const std::string& cmd, Action action, bool default_value,
                     bool is_invoke_now = false, const std::string& help_text = "");
  static void AddCmd(const std::string& cmd, Action action, int default_value,
                     bool is_invoke_now = false, const std::string& help_text = "");
  static void AddCmd(const std::string& cmd, Action action, float default_value,
                     bool is_invoke_now = false, const std::string& help_text = "");

  // Limits the values a typed line may give an Int command.
  static void SetRange(const std::string& cmd, int min, int max);

  static std::string GetString(const std::string& cmd);
  static bool GetBool(const std::string& cmd);
  static int GetInt(const std::string& cmd);
  static float GetFloat(const std::string& cmd);

  // Stores `value` as the command's value and runs its action with `args`.
  // False when `cmd` is not registered.
  static bool Execute(const std::string& cmd, const Value& args);

  // Parses `line` without running it. An empty line has neither a name nor
  // an error.
  static Line ParseLine(const std::string& line);
  // Parses and runs `line`; returns what the console shows: "[name] = value"
  // after a run, the reason otherwise.
  static std::string RunLine(const std::string& line);
  // The commands whose lower-case name contains the lower-case `filter`,
  // by name in ordinal order.
  static std::vector<const Cmd*> List(const std::string& filter);

  static std::string SaveKey(const std::string& cmd);
  static bool IsBusy() { return mIsBusy; }
  static void SetBusy(bool busy) { mIsBusy = busy; }

  // Text parsing shared with Value.
  static bool ParseBool(const std::string& text, bool& out);
  static int ParseInt(const std::string& text);
  static float ParseFloat(const std::string& text);

 private:
  static void Register(const std::string& cmd, Action action,
                       std::optional<std::string> default_value, Kind kind, bool is_invoke_now,
                       const std::string& help_text);

  static bool mIsBusy;
};

}  // namespace App
