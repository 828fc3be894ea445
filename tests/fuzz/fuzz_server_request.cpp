// What a client sends the ranking server: a method, a path, parameters and a
// body (one per line, the body last), and a bearer token. Each must be
// refused with a RequestError or give a request within its limits; a record
// the checks let through must be complete.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "server/credentials.h"
#include "server/record_rules.h"
#include "server/request_error.h"
#include "server/tree_api.h"

namespace {

Server::RecordLimits Limits() {
  Server::RecordLimits l;
  l.ships = 8;
  l.max_level = 9;
  l.missions = 4;
  l.x_min = -2100, l.x_max = 2100, l.y_min = -1000, l.y_max = 1100, l.z_min = -900, l.z_max = 4500;
  l.max_speed = 750;
  l.max_duration = 270;
  l.max_gap = 3.5f;
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::string method, path, query;
  std::getline(in, method);
  std::getline(in, path);
  std::getline(in, query);
  const std::string body = in.good() ? text.substr(static_cast<size_t>(in.tellg())) : "";
  std::multimap<std::string, std::string> params;
  std::istringstream pairs(query);
  for (std::string pair; std::getline(pairs, pair, '&');) {
    const size_t eq = pair.find('=');
    params.emplace(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
  }

  static const Server::RecordRules rules(Limits());
  try {
    const Server::TreeRequest request = Server::ParseTreeRequest(method, path, params, body);
    if (request.tree.empty() || request.id.size() > 128 ||
        (request.kind == Server::TreeRequest::Kind::List &&
         (request.limit < 1 || request.limit > Server::TreeService::kMaxListLimit))) {
      __builtin_trap();
    }
    if (request.value.is_object()) {
      rules.CheckRecord(request.value, request.id);
      if (request.value.size() != 14 || request.value["trace"].get<std::string>().size() >
                                            Server::RecordRules::kMaxTraceBytes) {
        __builtin_trap();
      }
    } else if (request.value.is_string()) {
      rules.CheckTrace(request.value.get<std::string>());
    }
  } catch (const Server::RequestError& e) {
    if (e.Status() < 400 || e.Status() > 499) {
      __builtin_trap();
    }
  }

  static const Server::TokenSigner signer(std::string(32, 'k'));
  if (const auto claims = signer.Verify(text, 0)) {
    // Only a token this key signed verifies, and the fuzzer cannot forge one.
    if (signer.Issue(*claims) != text) {
      __builtin_trap();
    }
  }
  return 0;
}
