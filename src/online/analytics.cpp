/*
 * Records events and crash reports on the local machine. Each SetEvent overload ends in Append,
 * which shows the event on the debug screen if asked and adds one JSON line to the sink file. For
 * crashes, the user id, the report directory and a ring of recent log lines are copied into fixed
 * storage while the program runs. The fatal-signal and terminate handlers set up by Install, as
 * well as WriteReport, turn that storage into a text file. Install must have supplied the
 * directory first, or no report is written.
 */
#include "online/analytics.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/json_record.h"

namespace {

std::filesystem::path& Sink() {
  // While the path is empty, events are not written to a file.
  static std::filesystem::path file;
  return file;
}

std::string NowIso() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// Each event on the debug text while the debug value asks for it.
void ShowOnDebugScreen(const std::string& name, const Engine::Json& parameter,
                       const Engine::Json& value) {
  App::DebugUI::DebugScreen* screen = App::DebugUI::Screen();
  if (!screen || !screen->IsEnabled() ||
      !App::Command::GetBool(App::DebugUI::Manager::kCmdShowAnalytics)) {
    return;
  }
  std::string text = "analytics: " + name;
  // An event without a key carries a null parameter, and then only its name is shown.
  if (parameter.is_string()) {
    text += " " + parameter.get<std::string>() + "=" + value.dump();
  }
  screen->Add(text, 5);
}

void Append(const std::string& name, const Engine::Json& parameter, const Engine::Json& value) {
  ShowOnDebugScreen(name, parameter, value);
  if (Sink().empty()) {
    return;
  }
  Engine::Json line;
  line["name"] = name;
  line["parameter"] = parameter;
  line["value"] = value;
  line["time"] = NowIso();
  // Opened and closed for each event, so the line has left the stream's buffer when the call
  // returns. If the file cannot be opened, the event is dropped.
  std::ofstream out(Sink(), std::ios::app);
  if (out) {
    out << line.dump() << '\n';
  }
}

// Fixed storage so that the fatal-signal handler never allocates.
struct CrashState {
  char ring[CrashReport::kRingSize][CrashReport::kLineSize];
  // Counts all lines logged so far, not a slot; the slot is this number modulo the ring size.
  std::atomic<int> next{0};
  char user_id[128];
  char directory[1024];
  // Shared by both handlers so that one crash leaves one report.
  std::atomic<bool> written{false};
};

CrashState& State() {
  // Install reaches this storage before it registers the handlers, so it is already set up when a
  // signal arrives.
  static CrashState state{};
  return state;
}

void CopyLine(char* dst, size_t size, const std::string& src) {
  // One byte is kept for the terminator: a buffer of 128 holds at most 127 bytes, and longer text
  // is cut.
  const size_t n = std::min(size - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

void WriteAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    // A write may take only part of the text, so the loop goes on with the rest and gives up on an
    // error or when nothing is taken.
    ssize_t n = ::write(fd, text, left);
    if (n <= 0) {
      return;
    }
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Decimal text of `value` into `out` without allocating.
void FormatInt(long long value, char* out) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  unsigned long long v = negative ? static_cast<unsigned long long>(-value) : value;
  // Runs at least once so that 0 gives "0". Digits come out lowest first, 305 as 5, 0, 3, and the
  // loop below reverses them.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  int i = 0;
  if (negative) {
    out[i++] = '-';
  }
  while (n > 0) {
    out[i++] = digits[--n];
  }
  out[i] = '\0';
}

// Appends `part` to `buffer` within `size`, keeping it terminated.
void AppendText(char* buffer, size_t size, size_t& used, const char* part) {
  // Text that does not fit is cut, with the last byte kept for the terminator.
  while (*part && used + 1 < size) {
    buffer[used++] = *part++;
  }
  buffer[used] = '\0';
}

// Async-signal-safe: only fixed buffers, open and write.
void WriteReportRaw(const char* reason, char* path_out, size_t path_size) {
  CrashState& s = State();
  // No directory means no report; path_out stays untouched, so WriteReport then returns an empty
  // path.
  if (s.directory[0] == '\0') {
    return;
  }
  char stamp[24];
  // Time and process id keep the reports of different runs apart: time 100 and process 7 give
  // "crash-100-7.txt".
  FormatInt(static_cast<long long>(std::time(nullptr)), stamp);
  char pid[24];
  FormatInt(static_cast<long long>(::getpid()), pid);
  char path[1200];
  size_t used = 0;
  for (const char* part :
       {static_cast<const char*>(s.directory), "/crash-", static_cast<const char*>(stamp), "-",
        static_cast<const char*>(pid), ".txt"}) {
    AppendText(path, sizeof path, used, part);
  }
  // Only the file's owner may read or write the report.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    return;
  }
  WriteAll(fd, "reason: ");
  WriteAll(fd, reason);
  WriteAll(fd, "\nuser_id: ");
  WriteAll(fd, s.user_id);
  WriteAll(fd, "\nbreadcrumbs:\n");
  const int next = s.next.load();
  const int first = next > CrashReport::kRingSize ? next - CrashReport::kRingSize : 0;
  for (int i = first; i < next; ++i) {
    WriteAll(fd, s.ring[i % CrashReport::kRingSize]);
    WriteAll(fd, "\n");
  }
  ::close(fd);
  // Handed out only after the file was opened, so a returned path means that a report was created.
  if (path_out) {
    size_t out_used = 0;
    AppendText(path_out, path_size, out_used, path);
  }
}

void OnFatalSignal(int sig) {
  // The exchange returns the old value, so only the first caller writes.
  if (!State().written.exchange(true)) {
    WriteReportRaw(sig == SIGSEGV   ? "SIGSEGV"
                   : sig == SIGABRT ? "SIGABRT"
                   : sig == SIGBUS  ? "SIGBUS"
                   : sig == SIGFPE  ? "SIGFPE"
                                    : "SIGILL",
                   nullptr, 0);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnTerminate() {
  std::string reason = "uncaught exception";
  // Terminate can also run without a current exception; the reason then stays general, as it does
  // for a thrown type not derived from std::exception.
  if (auto error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reason += ": ";
      reason += e.what();
    } catch (...) {
    }
  }
  // The flag is set before the abort below, so the SIGABRT it raises does not add a second report
  // without the exception's text.
  if (!State().written.exchange(true)) {
    WriteReportRaw(reason.c_str(), nullptr, 0);
  }
  std::abort();
}

}  // namespace

void Analytics::SetEvent(const std::string& event_name) {
  APP_TRACE(event_name);
  Append(event_name, nullptr, nullptr);
}

void Analytics::SetEvent(const std::string& event_name, const std::string& key,
                         const std::string& value) {
  APP_TRACE(event_name + " key:" + key + " value:" + value);
  Append(event_name, key, value);
}

void Analytics::SetEvent(const std::string& event_name, const std::string& key, int value) {
  APP_TRACE(event_name + " key:" + key + " value:" + std::to_string(value));
  Append(event_name, key, value);
}

void Analytics::SetEvent(const std::string& event_name, const std::string& key, float value) {
  APP_TRACE(event_name + " key:" + key + " value:" + std::to_string(value));
  Append(event_name, key, value);
}

void Analytics::SetSinkFile(std::filesystem::path file) {
  Sink() = std::move(file);
}
const std::filesystem::path& Analytics::SinkFile() {
  return Sink();
}

void CrashReport::SetUserId(const std::string& user_id) {
  APP_TRACE("SetUserId:" + user_id);
  CopyLine(State().user_id, sizeof State().user_id, user_id);
}

void CrashReport::SetCustomKey(const std::string& key, const std::string& value) {
  APP_TRACE("key:" + key + " value:" + value);
  // Stored as an ordinary line in the ring, so enough later log lines push it out.
  Log(key + "=" + value);
}

void CrashReport::Log(const std::string& log) {
  APP_TRACE(log);
  CrashState& s = State();
  // Taking the old count and raising it is one atomic step, so two calls never get the same
  // number.
  const int slot = s.next.fetch_add(1) % kRingSize;
  CopyLine(s.ring[slot], kLineSize, log);
}

void CrashReport::Install(const std::filesystem::path& directory) {
  // Stored before the handlers are registered, so a signal arriving right afterwards finds a
  // directory.
  CopyLine(State().directory, sizeof State().directory, directory.string());
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // The default action is restored as the handler starts, so this handler runs once per signal
  // number.
  action.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(sig, &action, nullptr);
  }
  std::set_terminate(OnTerminate);
}

std::filesystem::path CrashReport::WriteReport(const char* reason) {
  char path[1200] = {};
  // Leaves the written flag alone, so a report requested here does not use up the one for a later
  // crash.
  WriteReportRaw(reason, path, sizeof path);
  return path;
}

std::string CrashReport::Breadcrumbs() {
  CrashState& s = State();
  std::string out;
  const int next = s.next.load();
  const int first = next > kRingSize ? next - kRingSize : 0;
  for (int i = first; i < next; ++i) {
    out += s.ring[i % kRingSize];
    out += '\n';
  }
  return out;
}

void CrashReport::ResetForTests() {
  CrashState& s = State();
  // A zero count is enough to empty the ring, as readers never go past it. The handlers stay
  // registered but write nothing without a directory.
  s.next = 0;
  s.user_id[0] = '\0';
  s.directory[0] = '\0';
  s.written = false;
}
