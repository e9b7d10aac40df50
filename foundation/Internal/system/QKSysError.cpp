/*
 * Stores the error domain and number beside the message; the domain pointer is kept, not its text,
 * so it must outlive the exception.
 */
#include "system/QKSysError.h"

namespace qkfoundation {
namespace system {

QKSysError::QKSysError(data::IQKString *message, char const *domain, int code)
    : QKException(message), domain_(domain), code_(code) {}

}  // namespace system
}  // namespace qkfoundation
