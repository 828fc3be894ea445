#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogLevel : int { Info = 0, Warning = 1, Error = 2, Off = 3 };

// The engine logger. Messages below the current level are dropped; a sink
// may be installed to capture messages (tests) instead of printing them.
class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  static void SetLevel(LogLevel level);
  static LogLevel Level();
  static void SetEnabled(bool enabled);  // false drops everything
  static bool IsEnabled();
  static void SetSink(Sink sink);  // empty restores stderr
};

}  // namespace Engine
