#ifndef KESTRO_MESSAGESCOPE_H
#define KESTRO_MESSAGESCOPE_H

#include <cstdint>

namespace ostrel {
namespace kestro {
namespace api5 {

// Scope of a message; written "HOST" for HOST and "SUITE" for every other value.
enum MessageScope : int32_t { SUITE = 0, HOST = 1 };

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGESCOPE_H
