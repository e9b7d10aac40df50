#pragma once

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace io {

// Operations on the text of paths ("/" separated). All results are
// autoreleased; a null argument throws QKNullPtr.
class IQKPath {
 public:
  // The last component, trailing "/" ignored; "" for "" and for "/...".
  static data::IQKString *Filename(data::IQKString *path);
  // The text before the last component: "" when there is no "/", "/" when
  // the only "/" leads; "/" for a path made only of "/".
  static data::IQKString *Directory(data::IQKString *path);
  // `b` when `a` is empty or `b` is absolute, else `a` "/" `b`.
  static data::IQKString *Concat(data::IQKString *a, data::IQKString *b);
  // The text after the last "." of the last component; null when it has none.
  static data::IQKString *Extension(data::IQKString *path);
  // The path (trailing "/" removed) followed by "." and `ext`.
  static data::IQKString *AppendExtension(data::IQKString *path, data::IQKString *ext);
  // The path cut before the last "." of its last component.
  static data::IQKString *DeleteExtension(data::IQKString *path);
  // The real path; for a missing path the working directory joined with it.
  static data::IQKString *AbsolutePath(data::IQKString *path);
};

}  // namespace io
}  // namespace qkfoundation
