/*
 * Turns the command line and environment into a ServerConfig, or into a message saying why it
 * cannot. Options are read first; the environment then fills in a listen address, database or key
 * file that was not given, while administrators from both are combined. The key file is read last,
 * so the returned configuration already holds the key itself. Whenever nothing is returned,
 * `message` is set, and `help` tells a request for the usage text from an error.
 */
#include "server/server_config.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "server/credentials.h"

namespace Server {
namespace {

// The defaults and the option list are written out by hand, so a change to either in the code must
// be repeated here.
constexpr const char* kUsage =
    "usage: wingtrace-server [options]\n"
    "  --listen HOST:PORT        address to serve (env WINGTRACE_LISTEN; default 127.0.0.1:8080)\n"
    "  --database URL            postgresql://... or sqlite:PATH (env WINGTRACE_DATABASE_URL)\n"
    "  --signing-key-file PATH   hex key of at least 32 bytes for tokens\n"
    "                            (env WINGTRACE_SIGNING_KEY_FILE)\n"
    "  --dev                     sign with a throwaway key made at start (development only)\n"
    "  --admin ACCOUNT           an administrator account, repeatable (env WINGTRACE_ADMINS,\n"
    "                            comma-separated)\n"
    "  --assets DIR              the game's tables (default: the installed ones)\n"
    "  --token-ttl SECONDS       token lifetime (default 900)\n"
    "  --threads N               request threads (default 16)\n"
    "  --pool N                  PostgreSQL connections (default 8)\n"
    "  --rate-address N          requests per second and client address (default 200)\n"
    "  --rate-account N          requests per second and account (default 50)\n"
    "  --good-per-hour N         good marks from one account to one record (default 10)\n";

// Accepts only a complete decimal number within [low, high]: "80x", " 80", "+80" and a value too
// large for int all fail. `out` changes only on success, so a default survives a failed parse.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

bool ParseListen(const std::string& text, ServerConfig& config) {
  // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" gives "[::1]"
  // and port 8080, and the brackets are then removed. ":8080" is refused for its empty host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return false;
  }
  config.host = text.substr(0, colon);
  if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']') {
    config.host = config.host.substr(1, config.host.size() - 2);
  }
  // `config.host` is already overwritten when the port turns out bad, so the caller must discard
  // the configuration on false.
  return ParseInt(text.substr(colon + 1), 0, 65535, config.port);
}

// Empty items are skipped, so "a,,b" adds a and b. Spaces are kept: "a, b" adds " b" with its
// blank.
void AddAdmins(const std::string& list, ServerConfig& config) {
  std::stringstream in(list);
  std::string account;
  while (std::getline(in, account, ',')) {
    if (!account.empty()) {
      config.admins.insert(account);
    }
  }
}

}  // namespace

std::optional<ServerConfig> ParseServerConfig(const std::vector<std::string>& args,
                                              const std::function<const char*(const char*)>& env,
                                              std::string& message, bool& help) {
  ServerConfig config;
  help = false;
  std::string listen;
  std::string key_file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves `i` past it, so the loop does not read the value as an
    // option. `arg` still refers to the option itself, which is why error messages can name it.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        return std::nullopt;
      }
      return args[++i];
    };
    int number = 0;
    // Fails both when no value follows and when `apply` rejects it; `apply` stores the value and
    // returns whether it is acceptable.
    auto need = [&](auto&& apply) {
      const auto v = value();
      if (!v || !apply(*v)) {
        message = "bad or missing value for " + arg + "\n" + kUsage;
        return false;
      }
      return true;
    };
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so options after --help are not checked, though a bad one before it is
      // still reported.
      help = true;
      message = kUsage;
      return std::nullopt;
    } else if (arg == "--dev") {
      config.dev = true;
    } else if (arg == "--listen") {
      // The comma expression stores the value and yields true. An empty value is allowed and
      // counts as not given, so the environment is tried next.
      ok = need([&](const std::string& v) { return listen = v, true; });
    } else if (arg == "--database") {
      ok = need([&](const std::string& v) { return config.database_url = v, !v.empty(); });
    } else if (arg == "--signing-key-file") {
      ok = need([&](const std::string& v) { return key_file = v, !v.empty(); });
    } else if (arg == "--admin") {
      ok = need([&](const std::string& v) { return config.admins.insert(v), !v.empty(); });
    } else if (arg == "--assets") {
      ok = need([&](const std::string& v) { return config.assets = v, !v.empty(); });
    } else if (arg == "--token-ttl") {
      ok = need(
          [&](const std::string& v) { return ParseInt(v, 1, 86400, config.token_ttl_seconds); });
    } else if (arg == "--threads") {
      ok = need([&](const std::string& v) { return ParseInt(v, 1, 256, config.threads); });
    } else if (arg == "--pool") {
      ok = need([&](const std::string& v) { return ParseInt(v, 1, 256, config.pool_size); });
    } else if (arg == "--rate-address") {
      ok = need([&](const std::string& v) {
        // Parsed into `number` first and copied to the rate only when in range.
        return ParseInt(v, 1, 1000000, number) && (config.address_rate = number, true);
      });
    } else if (arg == "--rate-account") {
      ok = need([&](const std::string& v) {
        return ParseInt(v, 1, 1000000, number) && (config.account_rate = number, true);
      });
    } else if (arg == "--good-per-hour") {
      ok = need([&](const std::string& v) { return ParseInt(v, 1, 10000, config.good_per_hour); });
    } else {
      message = "unknown option " + arg + "\n" + kUsage;
      return std::nullopt;
    }
    if (!ok) {
      return std::nullopt;
    }
  }
  const auto from_env = [&](const char* name) -> std::string {
    const char* v = env(name);
    // An unset variable comes as a null pointer, which a std::string must not be built from, so it
    // becomes an empty string.
    return v ? v : "";
  };
  if (listen.empty()) {
    listen = from_env("WINGTRACE_LISTEN");
  }
  // With neither option nor variable, the host and port that ServerConfig starts with stay in
  // place.
  if (!listen.empty() && !ParseListen(listen, config)) {
    message = "the listen address must be HOST:PORT, not '" + listen + "'";
    return std::nullopt;
  }
  if (config.database_url.empty()) {
    config.database_url = from_env("WINGTRACE_DATABASE_URL");
  }
  if (config.database_url.empty()) {
    message = "no database: give --database URL or WINGTRACE_DATABASE_URL\n" + std::string(kUsage);
    return std::nullopt;
  }
  if (key_file.empty()) {
    key_file = from_env("WINGTRACE_SIGNING_KEY_FILE");
  }
  // Adds to the accounts given with --admin instead of giving way to them.
  AddAdmins(from_env("WINGTRACE_ADMINS"), config);
  if (!key_file.empty()) {
    std::ifstream in(key_file);
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened and one whose content is refused end in the same message.
    const auto key = in ? ParseSigningKey(text.str()) : std::nullopt;
    if (!key) {
      message = "the signing key file " + key_file + " must hold at least " +
                std::to_string(TokenSigner::kMinKeyBytes) + " bytes as hex";
      return std::nullopt;
    }
    // A key file is used even with --dev; the throwaway key is only for when no file is named.
    config.signing_key = *key;
  } else if (!config.dev) {
    message = "no signing key: give --signing-key-file (or --dev for a throwaway key)";
    return std::nullopt;
  }
  return config;
}

}  // namespace Server
