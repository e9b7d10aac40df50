#pragma once

#include "base/QKException.h"

namespace qkfoundation {
namespace system {

// A failed system call: the message names the call, `domain` the error family
// (PosixError::kDomain for everything thrown here) and `code` its error
// number.
class QKSysError : public base::QKException {
 public:
  QKSysError(data::IQKString *message, char const *domain, int code);

  char const *Domain() const { return domain_; }
  int Code() const { return code_; }

 private:
  char const *domain_;
  int code_;
};

// EACCES.
class QKAccessDenied : public QKSysError {
 public:
  using QKSysError::QKSysError;
};

}  // namespace system
}  // namespace qkfoundation
