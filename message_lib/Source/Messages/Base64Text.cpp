#include "Messages/Base64Text.h"

#include <sstream>

// Only the C++ headers: each wraps its C header in namespace base64, and the
// C headers' include guards would leave those declarations empty.
#include <b64/decode.h>
#include <b64/encode.h>

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

constexpr int kCoderBufferSize = 1024;

// Runs a stream coder from the whole input string into an output string.
template <typename Code>
std::string ThroughStreams(const std::string &input, Code code) {
  std::istringstream in(input);
  std::ostringstream out;
  code(in, out);
  return out.str();
}

}  // namespace

// Coder objects hold state, so each call makes its own.
std::string EncodeBase64Text(const std::string &bytes) {
  return ThroughStreams(bytes, [](std::istream &in, std::ostream &out) {
    base64::encoder(kCoderBufferSize).encode(in, out);
  });
}

std::string DecodeBase64Text(const std::string &text) {
  return ThroughStreams(text, [](std::istream &in, std::ostream &out) {
    base64::decoder(kCoderBufferSize).decode(in, out);
  });
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
