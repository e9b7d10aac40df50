#ifndef KESTRO_ENCODINGFORMAT_H
#define KESTRO_ENCODINGFORMAT_H

#include <cstdint>

namespace ostrel {
namespace kestro {
namespace api5 {

// Encoding of a suite payload; written "KVL9_BASE64" for KVL9_BASE64 and
// "BASE64" for every other value.
enum EncodingFormat : int32_t { BASE64 = 0, KVL9_BASE64 = 1 };

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_ENCODINGFORMAT_H
