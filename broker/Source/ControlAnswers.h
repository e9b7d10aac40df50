#pragma once

#include <string>

#include "AppTable.h"
#include "kestro/KestroMessageErrorCode.h"

namespace ostrel {
namespace kestro {
namespace broker {

// The broker's answer to one control request.
struct ControlAnswer {
  std::string responseType;
  unsigned long sequenceId = 0;
  KestroMessageErrorCode code = MESSAGE_ERROR_FAILED;
  std::string message;
  std::string specifier;  // the one asked about, for log lines

  // The response's data element.
  std::string Data() const;
};

// Answers the six control requests from the application table and the
// machine: which specifiers there are, whether an application is installed
// (its executable exists), where (the path a running process of it was
// started from, else the table's), whether a process of this user runs its
// executable and with which id, and starting it.
class ControlAnswers {
 public:
  explicit ControlAnswers(AppTable table);

  // The response type of a control request type; null when `type` is none.
  static const char *ResponseTypeOf(const std::string &type);
  // Answers the request of `type` (one ResponseTypeOf knows) whose data
  // element is `data`. A payload that cannot be read is answered with
  // sequence id 0 and code 7, an unknown specifier with code 7.
  ControlAnswer Answer(const std::string &type, const char *data) const;

 private:
  const AppTable table_;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
