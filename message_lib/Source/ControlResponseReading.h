#ifndef KESTRO_CONTROLRESPONSEREADING_H
#define KESTRO_CONTROLRESPONSEREADING_H

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {
namespace kestro {
namespace impl {

// What the receive path makes of a control response's return message for
// the callbacks.

// IsAppInstalled, IsAppRunning: true exactly for "true".
bool ReadsAsTrue(const std::string &returnMsg);
// GetProcessId: the leading decimal number (blanks before it skipped, an
// optional sign, values beyond 32 bits at the nearest limit); 0 when the
// text does not begin with one.
int32_t ReadProcessId(const std::string &returnMsg);
// GetSpecifiers: the texts of the "specifier" elements, in document order;
// none for a text that holds none or does not parse.
std::vector<std::string> ReadSpecifiers(const std::string &returnMsg);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_CONTROLRESPONSEREADING_H
