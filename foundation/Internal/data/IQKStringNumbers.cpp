#include <cerrno>
#include <cstdlib>

#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "system/PosixError.h"

namespace qkfoundation {
namespace data {
namespace {

// The numeric readers look at the first 31 units, up to the first unit above
// 127.
struct NumberText {
  explicit NumberText(IQKString *string) {
    string->GetCString(text, sizeof text, IQKEncoding::ASCII());
  }
  char text[32];
};

// Runs a strtol-like reader with errno cleared first; when it consumes
// nothing it throws the system error of `name`. glibc leaves errno at 0 when
// nothing was converted, so that case reports EINVAL.
template <class Reader>
auto Scan(IQKString *string, const char *name, Reader read) {
  NumberText number(string);
  char *end = number.text;
  errno = 0;
  const auto value = read(number.text, &end);
  // A reader that refuses its base reports EINVAL and need not set the end.
  if (end == number.text || errno == EINVAL) {
    if (errno == 0) errno = EINVAL;
    system::PosixError::Throw(name);
  }
  return value;
}

}  // namespace

int IQKString::IntValue() {
  NumberText number(this);
  return static_cast<int>(std::strtol(number.text, nullptr, 10));
}

long long IQKString::LongValue() {
  NumberText number(this);
  return std::strtoll(number.text, nullptr, 10);
}

double IQKString::DoubleValue() {
  NumberText number(this);
  return std::strtod(number.text, nullptr);
}

int IQKString::ScanInt(int base) {
  return static_cast<int>(Scan(this, "strtol", [base](const char *text, char **end) {
    return std::strtol(text, end, base);
  }));
}

long long IQKString::ScanLong(int base) {
  return Scan(this, "strtoll",
              [base](const char *text, char **end) { return std::strtoll(text, end, base); });
}

double IQKString::ScanDouble() {
  return Scan(this, "strtod", [](const char *text, char **end) { return std::strtod(text, end); });
}

}  // namespace data
}  // namespace qkfoundation
