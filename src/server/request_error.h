#pragma once

#include <stdexcept>
#include <string>

namespace Server {

// A refused request: the HTTP status, the field or part of the request at
// fault (empty when none is), and a message for the client.
class RequestError : public std::runtime_error {
 public:
  RequestError(int status, std::string field, const std::string& message)
      : std::runtime_error(message), mStatus(status), mField(std::move(field)) {}
  int Status() const { return mStatus; }
  const std::string& Field() const { return mField; }

 private:
  int mStatus;
  std::string mField;
};

}  // namespace Server
