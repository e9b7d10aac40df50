#pragma once

namespace qkfoundation {
namespace posix {

// Whether the calling thread is the process's initial thread.
bool QKIsMainThread() noexcept;

}  // namespace posix
}  // namespace qkfoundation
