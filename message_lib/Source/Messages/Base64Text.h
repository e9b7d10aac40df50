#ifndef KESTRO_MESSAGES_BASE64TEXT_H
#define KESTRO_MESSAGES_BASE64TEXT_H

#include <string>

namespace ostrel {
namespace kestro {
namespace impl {

// Text-to-text adaptors over libb64's stream coders. The encoded text uses the
// standard alphabet with '=' fill, a line feed after every 72 characters and
// one at its end; the decoder skips every byte outside the alphabet and never
// fails.
std::string EncodeBase64Text(const std::string &bytes);
std::string DecodeBase64Text(const std::string &text);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_BASE64TEXT_H
