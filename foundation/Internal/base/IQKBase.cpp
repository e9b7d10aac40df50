/*
 * Defines the virtual destructor out of line, anchoring the class's vtable here.
 */
#include "base/IQKBase.h"

namespace qkfoundation {

IQKBase::~IQKBase() = default;

}  // namespace qkfoundation
