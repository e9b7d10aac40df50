#pragma once

#include <cstddef>
#include <string>

namespace ostrel {
namespace kestro {
namespace broker {

// The most UTF-8 bytes of a client's text that a log line shows.
constexpr std::size_t kMaxLoggedTextBytes = 256;

// `text` cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string &text, std::size_t bytes);

// A client's text (a type, an application id, a name) as a log line shows
// it: cut to kMaxLoggedTextBytes with its full length noted, and every
// control character written as \xNN, so that no request can write a huge
// log or a line of its own.
std::string ForLog(const std::string &text);

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
