#include "Messages/Base64Text.h"

#include <algorithm>
#include <climits>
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

// The block coders count in int; longer texts go through them in pieces,
// their state carried from one piece to the next as the stream coders do.
constexpr std::size_t kPiece = 1 << 28;

// Runs a stream coder from the whole input string into an output string.
template <typename Code>
std::string ThroughStreams(const std::string &input, Code code) {
  std::istringstream in(input);
  std::ostringstream out;
  code(in, out);
  return out.str();
}

// Whether a byte is one of the standard alphabet's 64 characters, in plain
// arithmetic, so that a fixed-size loop of it becomes a few vector steps.
inline unsigned InStandardAlphabet(unsigned char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c - 'A') < 26) |
         static_cast<unsigned>(static_cast<unsigned char>(c - 'a') < 26) |
         static_cast<unsigned>(static_cast<unsigned char>(c - '0') < 10) |
         static_cast<unsigned>(c == '+') | static_cast<unsigned>(c == '/');
}

// Whether libb64's decoder takes the byte; asked of libb64 itself once, so
// that the count below skips exactly what the decoder skips. The count runs
// on the arithmetic test when libb64 takes exactly the standard alphabet.
class Alphabet {
 public:
  Alphabet() {
    for (int c = 0; c <= UCHAR_MAX; ++c) {
      m_taken[c] = base64::base64_decode_value(static_cast<char>(c)) >= 0;
      m_standard = m_standard && m_taken[c] == (InStandardAlphabet(static_cast<unsigned char>(c)) != 0);
    }
  }
  bool Takes(char c) const { return m_taken[static_cast<unsigned char>(c)]; }
  bool IsStandard() const { return m_standard; }

 private:
  bool m_taken[UCHAR_MAX + 1];
  bool m_standard = true;
};

// The bytes of the standard alphabet among `length` bytes.
std::size_t CountStandard(const char *text, std::size_t length) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  constexpr std::size_t kBlock = 32;
  std::size_t taken = 0;
  std::size_t i = 0;
  for (; length - i >= kBlock; i += kBlock) {
    unsigned block = 0;
    for (std::size_t k = 0; k < kBlock; ++k) block += InStandardAlphabet(bytes[i + k]);
    taken += block;
  }
  for (; i < length; ++i) taken += InStandardAlphabet(bytes[i]);
  return taken;
}

const Alphabet &TheAlphabet() {
  static const Alphabet alphabet;
  return alphabet;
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

std::string EncodeBase64(const char *bytes, std::size_t length) {
  // Four characters for every three bytes or part of them, a line feed after
  // every 72 characters and one at the end.
  const std::size_t characters = (length + 2) / 3 * 4;
  std::string text(characters + characters / 72 + 1, '\0');
  base64::base64_encodestate state;
  base64::base64_init_encodestate(&state);
  char *out = &text[0];
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(length - done, kPiece);
    out += base64::base64_encode_block(bytes + done, static_cast<int>(piece), out, &state);
    done += piece;
  }
  out += base64::base64_encode_blockend(out, &state);
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::size_t DecodedBase64Size(const char *text, std::size_t length) {
  const Alphabet &alphabet = TheAlphabet();
  std::size_t taken = 0;
  if (alphabet.IsStandard()) {
    taken = CountStandard(text, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) taken += alphabet.Takes(text[i]);
  }
  // Each group of four gives three bytes; two or three left over give one or
  // two, a single one nothing.
  static const std::size_t kTail[4] = {0, 0, 1, 2};
  return taken / 4 * 3 + kTail[taken % 4];
}

std::size_t DecodeBase64(const char *text, std::size_t length, char *out) {
  base64::base64_decodestate state;
  base64::base64_init_decodestate(&state);
  std::size_t written = 0;
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(length - done, kPiece);
    written += static_cast<std::size_t>(
        base64::base64_decode_block(text + done, static_cast<int>(piece), out + written, &state));
    done += piece;
  }
  return written;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
