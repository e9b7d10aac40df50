#pragma once

#include "system/QKSysError.h"

namespace qkfoundation {
namespace io {

// The file-related system errors, chosen by error number.

// ENOENT, ENOTDIR.
class QKFileNotFound : public system::QKSysError {
 public:
  using QKSysError::QKSysError;
};

// EEXIST.
class QKFileExists : public system::QKSysError {
 public:
  using QKSysError::QKSysError;
};

// ENOSPC, EDQUOT.
class QKDiskFull : public system::QKSysError {
 public:
  using QKSysError::QKSysError;
};

}  // namespace io
}  // namespace qkfoundation
