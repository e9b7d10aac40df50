#include "__posix__/UnixSocketAddress.h"

#include <cstring>

#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

namespace {

bool HoldsNul(data::IQKString *name) {
  int length = name->Length();
  for (int i = 0; i < length; ++i) {
    if (name->Get(i) == 0) return true;
  }
  return false;
}

}  // namespace

sockaddr_un QKUnixSocketAddress(data::IQKString *name) {
  base::QKAssert::CheckNotNull(name);
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  static_assert(sizeof address.sun_path > kMaxUnixSocketPath, "path field too small");
  bool fits = !name->IsEmpty() && !HoldsNul(name) &&
              name->GetCString(address.sun_path, kMaxUnixSocketPath + 1, data::IQKEncoding::UTF8());
  if (!fits) {
    base::IQKException::Throw("Invalid Unix Socket name: %@", static_cast<IQKType *>(name));
  }
  return address;
}

}  // namespace io
}  // namespace qkfoundation
