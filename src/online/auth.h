#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace Engine::Db {
class Client;
}

// Anonymous sign-in to the ranking database. The device's account is a
// random user id and secret, created at the first sign-in; the credential
// stays in the save store, so the device signs in as the same account in
// every run (the ranking record's id is that user id). The database keeps
// only a hash of the secret, under "accounts/<uid>".
class Auth : public Engine::Behaviour {
 public:
  static constexpr const char* kCredentialKey = "AuthCredential";

  explicit Auth(std::shared_ptr<Engine::Db::Client> client) : mClient(std::move(client)) {}

  // Signs in (the account is created on first use); the token, or nothing
  // when the database cannot be reached or the credential is refused.
  Engine::Task<std::optional<std::string>> Signin();
  // Ends the session; the account and its credential stay.
  void Signout();
  // Removes the account from the database and the credential from the save
  // store (when the player deletes their ranking data).
  Engine::Task<> DeleteAccount();

  // The token when signed in, else a new random id (8-4-4-4-12 lower-case hex).
  static std::string GenerateUniqId();
  static std::string RandomGuid();
  static bool IsError() { return mToken.empty(); }
  static const std::string& Token() { return mToken; }
  static void ResetForTests() { mToken.clear(); }

 private:
  struct Credential {
    std::string uid;
    std::string secret;
  };
  std::optional<Credential> LoadCredential() const;
  void StoreCredential(const Credential& credential) const;
  Engine::Task<bool> Verify(Credential credential);

  std::shared_ptr<Engine::Db::Client> mClient;
  static std::string mToken;
};
