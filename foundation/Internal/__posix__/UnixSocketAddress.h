#pragma once

#include <sys/socket.h>
#include <sys/un.h>

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace io {

// The most UTF-8 bytes of a local socket path (the NUL not counted). Linux
// would take 107; the limit stays where peers on other systems have it.
constexpr int kMaxUnixSocketPath = 103;

// The local socket address of the path `name`: zeroed, AF_UNIX, the name's
// UTF-8 text and a NUL. Throws QKException "Invalid Unix Socket name: %@"
// when the text is longer than kMaxUnixSocketPath, and also when it is empty
// (Linux would read that as a name in its abstract namespace) or holds
// U+0000 (which would cut the path short).
sockaddr_un QKUnixSocketAddress(data::IQKString *name);

}  // namespace io
}  // namespace qkfoundation
