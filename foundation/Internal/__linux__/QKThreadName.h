#pragma once

namespace qkfoundation {
namespace posix {

// The most bytes of a name that the system keeps for a thread.
constexpr int kQKThreadNameMaxBytes = 15;

// Names the calling OS thread after the UTF-8 text `name`, cut to at most
// kQKThreadNameMaxBytes bytes at a character boundary. Best effort: a name
// the system refuses leaves the old one.
void QKSetCurrentThreadName(const char *name) noexcept;

// The length to which `name` is cut: at most kQKThreadNameMaxBytes bytes,
// never inside a UTF-8 sequence.
int QKThreadNameLength(const char *name) noexcept;

}  // namespace posix
}  // namespace qkfoundation
