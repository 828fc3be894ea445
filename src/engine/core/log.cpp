#include "engine/core/log.h"

#include <cstdio>

namespace Engine {
namespace {

LogLevel gLevel = LogLevel::Info;
bool gEnabled = true;
Log::Sink& SinkRef() {
  static Log::Sink sink;
  return sink;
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
  if (!gEnabled || level < gLevel || level == LogLevel::Off) {
    return;
  }
  if (SinkRef()) {
    SinkRef()(level, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()),
               message.data());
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
