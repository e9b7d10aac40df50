#pragma once

// QKException, the base class of the concrete exceptions. The family's root
// is in IQKException.h, its general-purpose members in QKExceptions.h.

#include "base/IQKException.h"

namespace qkfoundation {
namespace base {

// The base of every concrete exception: an owned message (the Copy() of the
// text given, or null) and the stack trace of the place it was made.
// Copies retain both, moves take them over.
class QKException : public IQKException {
 public:
  explicit QKException(data::IQKString *message);
  // Leaves `skip` + 1 further frames out of the trace.
  QKException(data::IQKString *message, int skip);
  QKException(const QKException &other);
  QKException(QKException &&other) noexcept;
  QKException &operator=(const QKException &other);
  QKException &operator=(QKException &&other) noexcept;
  ~QKException() override;

  data::IQKString *What() override;
  util::IQKStackTrace *Trace() override;

 private:
  data::IQKString *message_;
  util::IQKStackTrace *trace_;
};

}  // namespace base
}  // namespace qkfoundation
