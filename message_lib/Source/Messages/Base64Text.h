#ifndef KESTRO_MESSAGES_BASE64TEXT_H
#define KESTRO_MESSAGES_BASE64TEXT_H

#include <cstddef>
#include <string>

namespace ostrel {
namespace kestro {
namespace impl {

// Base64 texts use the standard alphabet with '=' fill, a line feed after
// every 72 characters and one at the end; the decoder skips every byte
// outside the alphabet and never fails.

// Text-to-text adaptors over libb64's stream coders, each made with a
// 1,024-byte buffer. The message classes call the block coders below
// instead, which give the same texts without the streams and their copies;
// the differential fuzz target holds the two to each other.
std::string EncodeBase64Text(const std::string &bytes);
std::string DecodeBase64Text(const std::string &text);

// libb64's block coders over the whole text at once.
std::string EncodeBase64(const char *bytes, std::size_t length);
// How many bytes DecodeBase64 writes for the text, counted without decoding.
std::size_t DecodedBase64Size(const char *text, std::size_t length);
// Decodes into out, which must have room for the decoded size plus one byte
// (the decoder keeps a partial byte there); returns the decoded size.
std::size_t DecodeBase64(const char *text, std::size_t length, char *out);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_BASE64TEXT_H
