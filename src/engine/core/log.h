#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogLevel : int { Info = 0, Warning = 1, Error = 2, Off = 3 };

// The engine logger. Messages below the current level are dropped; the rest
// go to stderr (or to a sink installed instead, in tests) and, once a log
// file is set, are appended to it as well. Safe to call from any thread.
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
  // Appends every message that passes the level to `file` (created with its
  // directory), with a UTC time stamp. A file grown past kMaxFileBytes is
  // renamed to "<file>.1" first, replacing the previous one. An empty path
  // stops it. False when the file cannot be opened (said on stderr).
  static bool SetFile(const std::filesystem::path& file);
  static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
};

}  // namespace Engine
