#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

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

  struct Cmd {
    std::string mCmd;
    std::optional<std::string> mDefaultValue;
    std::string mHelpText;
    Action mAction;
  };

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

  static std::string GetString(const std::string& cmd);
  static bool GetBool(const std::string& cmd);
  static int GetInt(const std::string& cmd);
  static float GetFloat(const std::string& cmd);

  // Stores `value` as the command's value and runs its action with `args`.
  // False when `cmd` is not registered.
  static bool Execute(const std::string& cmd, const Value& args);

  static std::string SaveKey(const std::string& cmd);
  static bool IsBusy() { return mIsBusy; }
  static void SetBusy(bool busy) { mIsBusy = busy; }

  // Text parsing shared with Value.
  static bool ParseBool(const std::string& text, bool& out);
  static int ParseInt(const std::string& text);
  static float ParseFloat(const std::string& text);

 private:
  static bool mIsBusy;
};

}  // namespace App
