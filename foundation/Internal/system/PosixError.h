#pragma once

#include "base/QKRef.h"
#include "base/QKVarArgs.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace system {

// Turns an error number into the exception of its class, with a message that
// names the failed call and ends with " <code: text>". The classes are chosen
// by errno name: ENOENT and ENOTDIR QKFileNotFound, EACCES QKAccessDenied,
// EEXIST QKFileExists, ENOSPC and EDQUOT QKDiskFull, anything else
// QKSysError. The Data forms turn EPIPE into QKEndOfFile carrying the
// descriptor as channel id. No Throw returns.
class PosixError {
 public:
  // The domain of every error thrown here: "Posix".
  static char const *const kDomain;

  // The descriptor on which a failed socket or file call worked.
  struct Data {
    int fd;
  };

  // "%s() failed <%d: %s>" with the name and errno.
  [[noreturn]] static void Throw(char const *name);
  // "%s() failed <%d: %s>" with the name and `code`.
  [[noreturn]] static void Throw(char const *name, int code);
  // The message unchanged; the class from `code`.
  [[noreturn]] static void Throw(data::IQKString *message, int code);
  // The format filled by the foundation formatter, then " <%d: %s>".
  [[noreturn]] static void Throw(int code, char const *format, ...);

  [[noreturn]] static void Throw(Data const &data, char const *name);
  [[noreturn]] static void Throw(Data const &data, char const *name, int code);
  [[noreturn]] static void Throw(Data const &data, int code, char const *format, ...);
  [[noreturn]] static void Throw(Data const &data, data::IQKString *message, int code);

  // The format filled by the foundation formatter, then " <%d: %s>" with
  // the code and its text: the message of the format forms above, for
  // wrappers that forward their own arguments.
  static base::QKRef<data::IQKString> CreateMessage(int code, char const *format,
                                                    base::QKVaList args);

  // The system's text for `code` as an interned literal; "N/A" for 0, for
  // codes outside the known range and for codes without a text.
  static data::IQKString *ToString(int code);
  // The same as a C string (static, 7-bit).
  static char const *Describe(int code);
};

}  // namespace system
}  // namespace qkfoundation
