#pragma once

namespace qkfoundation {
namespace data {
class IQKData;
class IQKDate;
class IQKList;
class IQKString;
}  // namespace data

namespace io {

// Whole-file and directory operations on paths. Paths reach the system as
// UTF-8; a null path throws QKNullPtr; failing calls throw the errno-mapped
// system error naming the call.
class IQKFile {
 public:
  // The interned "/", set before the ordinary static initialisers run.
  static data::IQKString *kSeparator;

  static void Hardlink(data::IQKString *from, data::IQKString *to);
  static void Rename(data::IQKString *from, data::IQKString *to);
  static void Delete(data::IQKString *path);
  // True when the file was removed; never throws.
  static bool TryDelete(data::IQKString *path);
  // False for a missing path.
  static bool Exists(data::IQKString *path);
  // False for a missing path.
  static bool IsDirectory(data::IQKString *path);
  // The contents, autoreleased; with `lock` under a shared lock. Files of
  // 2^31 bytes or more are refused before reading. A file that shrinks while
  // it is read gives what was there.
  static data::IQKData *Read(data::IQKString *path, bool lock);
  // Replaces the contents (creating the file with 0777 less the umask); with
  // `lock` under an exclusive lock, taken before the file is truncated.
  static void Write(data::IQKString *path, data::IQKData *data, bool lock);
  // Makes `link` a symbolic link to the real path of `target`.
  static void Junction(data::IQKString *target, data::IQKString *link);
  // The text of the symbolic link, autoreleased.
  static data::IQKString *ReadJunction(data::IQKString *path);
  // True for a symbolic link; false on any failure.
  static bool IsJunction(data::IQKString *path);
  static void RemoveJunction(data::IQKString *path);
  static void MkDir(data::IQKString *path);
  // Makes the directory and every missing parent.
  static void MkDirs(data::IQKString *path);
  // The last modification time, autoreleased.
  static data::IQKDate *ModDate(data::IQKString *path);
  // The names of the directory's entries in the directory's own order,
  // autoreleased.
  static data::IQKList *ListChildren(data::IQKString *directory);
};

}  // namespace io
}  // namespace qkfoundation
