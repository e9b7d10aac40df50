#pragma once

#include <cstddef>

namespace qkfoundation {
namespace data {
class IQKString;

// The interned, immortal string of a static 7-bit text: the same content
// yields the same object from any thread, at any time, static initialisers
// included. `text` must be NUL-terminated, `length` its length before the NUL,
// and the text must stay unchanged for the rest of the process (a string
// constant). The result needs no release and may be kept in statics.
IQKString *QKStringMakeLiteral(const char *text, std::size_t length);

// The number of literals made so far (read without the cache's lock).
int QKStringLiteralCount();

}  // namespace data
}  // namespace qkfoundation

// The interned literal of a string constant: QK_LITERAL("appid").
#define QK_LITERAL(text) ::qkfoundation::data::QKStringMakeLiteral("" text, sizeof(text) - 1)
