#pragma once

#include <sys/types.h>

#include <string>

namespace qkfoundation {
namespace posix {

// The password entry of the real user id, read with the reentrant calls so
// that several threads may ask at once. Empty fields stay empty.
struct QKUserAccount {
  bool found = false;
  std::string name;
  std::string home;
};

// The real user id of the process.
uid_t QKRealUserId();

// The real user's entry; `found` is false when there is none or the
// database cannot answer.
QKUserAccount QKRealUserAccount();

// The login name of the session, or empty when there is none.
std::string QKLoginName();

}  // namespace posix
}  // namespace qkfoundation
