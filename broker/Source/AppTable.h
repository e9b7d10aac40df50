#pragma once

#include <string>
#include <vector>

namespace ostrel {
namespace kestro {
namespace broker {

// One application that the control requests may name.
struct AppEntry {
  std::string specifier;
  // Absolute: it is started with execv, without a search path.
  std::string executable;
};

// The applications the broker knows, in the order of their file:
//
//   <apps>
//     <app><specifier>com.example.Editor</specifier>
//          <path>/opt/example/bin/editor</path></app>
//   </apps>
class AppTable {
 public:
  // The largest file read.
  static constexpr std::size_t kMaxFileSize = 1 << 20;

  // Reads the table from the file at `path`; false with a one-line `error`
  // for a file that cannot be read or holds no valid table.
  static bool Load(const std::string &path, AppTable &table, std::string &error);
  // Reads the table from XML text: an "apps" element whose "app" children
  // each hold a non-empty "specifier" and an absolute "path", no specifier
  // twice.
  static bool Parse(const std::string &xml, AppTable &table, std::string &error);

  // The entry of `specifier`, or null.
  const AppEntry *Find(const std::string &specifier) const;
  const std::vector<AppEntry> &Entries() const { return entries_; }

 private:
  std::vector<AppEntry> entries_;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
