#include "impl/AbstractLog.h"

#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace impl {

void AbstractLog::Describe(data::IQKStringAppender &out) {
  IQKType::Describe(out);
  out.AppendFormat(" { level = %s }", LevelName(LogLevel()));
}

}  // namespace impl
}  // namespace qkfoundation
