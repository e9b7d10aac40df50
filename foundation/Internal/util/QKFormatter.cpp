/*
 * Walks a format text once, appending literal runs whole and leaving each conversion to a
 * FormatSpec. Both AppendFormat members of the appender end in this loop.
 */
#include "util/QKFormatter.h"

#include "base/QKExceptions.h"
#include "data/FormatSpec.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace util {

void QKFormatter::AppendFormat(data::IQKStringAppender &out, const char *format,
                               base::QKVaList args) {
  if (!format) base::QKNullPtr::Throw();
  // One Args serves the whole format, so each conversion goes on where the previous one stopped
  // taking values.
  data::Args arguments(args);
  data::AsciiIter cursor{format};
  for (;;) {
    const char *run = cursor.next;
    while (*cursor.next != '\0' && *cursor.next != '%') ++cursor.next;
    // An empty run, as between two adjacent conversions, appends nothing.
    if (cursor.next != run) out.AppendAscii(run, static_cast<std::size_t>(cursor.next - run));
    if (*cursor.next == '\0') return;
    ++cursor.next;  // the '%'
    if (*cursor.next == '%') {
      const unsigned short percent = '%';
      out.Append(&percent, 1);
      ++cursor.next;
      continue;
    }
    if (*cursor.next == '\0') return;  // a '%' that ends the format is dropped
    // The loop never steps over a conversion itself; it relies on the spec to move `cursor` past
    // it.
    data::FormatSpec spec(cursor, out);
    spec.Write(arguments);
  }
}

}  // namespace util

namespace data {

void IQKStringAppender::AppendFormat(const char *format, ...) {
  QK_WITH_VARARGS(format, util::QKFormatter::AppendFormat(*this, format, args));
}

void IQKStringAppender::AppendFormat(const char *format, base::QKVaList args) {
  util::QKFormatter::AppendFormat(*this, format, args);
}

}  // namespace data
}  // namespace qkfoundation
