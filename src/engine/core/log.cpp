/*
 * Filters messages by level and sends each one to the log file, if open, and then to either the
 * sink or stderr. The file handle and its mutex live together, so writing a line and switching
 * files can't overlap. Level, switch and sink are plain shared state outside that mutex.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

namespace Engine {
namespace {

LogLevel gLevel = LogLevel::Info;
bool gEnabled = true;
// A function-local static is built on first use, so logging works even during static
// initialization elsewhere.
Log::Sink& SinkRef() {
  static Log::Sink sink;
  return sink;
}

struct FileOut {
  std::mutex mutex;
  std::FILE* file = nullptr;
};
FileOut& File() {
  static FileOut out;
  return out;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Off:
      break;
  }
  return "";
}

}  // namespace

void Log::Info(std::string_view message) {
  Write(LogLevel::Info, message);
}
void Log::Warning(std::string_view message) {
  Write(LogLevel::Warning, message);
}
void Log::Error(std::string_view message) {
  Write(LogLevel::Error, message);
}

void Log::Write(LogLevel level, std::string_view message) {
  // Off needs its own test: with the threshold also at Off, 3 < 3 is false and the message would
  // pass.
  if (!gEnabled || level < gLevel || level == LogLevel::Off) {
    return;
  }
  {
    FileOut& out = File();
    std::lock_guard lock(out.mutex);
    if (out.file != nullptr) {
      const std::time_t now = std::time(nullptr);
      std::tm utc{};
      gmtime_r(&now, &utc);
      char stamp[32];
      std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
      // A string_view need not end in a null, so the length is passed along with the pointer.
      std::fprintf(out.file, "%s [%s] %.*s\n", stamp, LevelName(level),
                   static_cast<int>(message.size()), message.data());
      // Flushing each line keeps it out of the stdio buffer, where a crash would lose it.
      std::fflush(out.file);
    }
  }
  // The file lock is already released, so a sink may call SetFile without deadlocking.
  if (SinkRef()) {
    SinkRef()(level, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()),
               message.data());
}

bool Log::SetFile(const std::filesystem::path& file) {
  FileOut& out = File();
  std::lock_guard lock(out.mutex);
  if (out.file != nullptr) {
    std::fclose(out.file);
    out.file = nullptr;
  }
  if (file.empty()) {
    return true;
  }
  std::error_code error;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), error);
  }
  // On failure, such as a file that doesn't exist yet, file_size returns the largest value and
  // sets the error, so the size test alone would pass.
  if (std::filesystem::file_size(file, error) > kMaxFileBytes && !error) {
    std::filesystem::path previous = file;
    previous += ".1";
    std::filesystem::rename(file, previous, error);
  }
  out.file = std::fopen(file.c_str(), "a");
  if (out.file == nullptr) {
    std::fprintf(stderr, "[error] cannot write the log file %s\n", file.c_str());
    return false;
  }
  return true;
}

void Log::SetLevel(LogLevel level) {
  gLevel = level;
}
LogLevel Log::Level() {
  return gLevel;
}
void Log::SetEnabled(bool enabled) {
  gEnabled = enabled;
}
bool Log::IsEnabled() {
  return gEnabled;
}
void Log::SetSink(Sink sink) {
  SinkRef() = std::move(sink);
}

}  // namespace Engine
