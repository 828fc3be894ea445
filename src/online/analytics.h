#pragma once

#include <filesystem>
#include <string>

// Funnel events with at most one parameter, appended as JSON lines
// {"name","parameter","value","time"} to analytics.jsonl in the data
// directory. Sending never fails the caller.
class Analytics {
 public:
  static void SetEvent(const std::string& event_name);
  static void SetEvent(const std::string& event_name, const std::string& key,
                       const std::string& value);
  static void SetEvent(const std::string& event_name, const std::string& key, const char* value) {
    SetEvent(event_name, key, std::string(value));
  }
  static void SetEvent(const std::string& event_name, const std::string& key, int value);
  static void SetEvent(const std::string& event_name, const std::string& key, float value);

  // The sink file; empty switches the sink off.
  static void SetSinkFile(std::filesystem::path file);
  static const std::filesystem::path& SinkFile();
};

// Breadcrumbs and the user id for crash reports: kept in a bounded ring and
// written to crash-<time>.txt in the data directory when the process dies on
// a fatal signal or an uncaught exception.
class CrashReport {
 public:
  static constexpr int kRingSize = 64;
  static constexpr int kLineSize = 256;

  static void SetUserId(const std::string& user_id);
  static void SetCustomKey(const std::string& key, const std::string& value);
  static void Log(const std::string& log);

  // Installs the signal and terminate handlers; reports go to `directory`.
  static void Install(const std::filesystem::path& directory);
  // Writes the report file now (what the handlers do); returns its path.
  static std::filesystem::path WriteReport(const char* reason);
  static std::string Breadcrumbs();
  static void ResetForTests();
};
