#ifndef KESTRO_LINUX_USERPREFERENCES_H
#define KESTRO_LINUX_USERPREFERENCES_H

#include <string>

namespace ostrel {
namespace kestro {
namespace servicemgr {

// One value of the current user's preferences.
struct PreferenceValue {
  enum Kind { kNone, kString, kOther };
  Kind kind = kNone;
  // The string's text (UTF-8) when kind is kString.
  std::string text;
};

// The file that holds the current user's preferences of `domain`:
// "$XDG_CONFIG_HOME/<domain>.plist" when that variable holds an absolute
// path, else "<home>/.config/<domain>.plist" with the home of the user's
// password entry.
std::string PreferenceFile(const char *domain);

// The value of `key` in that file, an XML property list whose top
// dictionary maps keys to values: a <string> gives its text, any other kind
// of value kOther. No file, an unreadable or malformed one, or no such key:
// kNone. Never throws.
PreferenceValue ReadUserPreference(const char *domain, const char *key);

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_LINUX_USERPREFERENCES_H
