#pragma once

namespace qkfoundation {
namespace data {
class IQKList;
class IQKString;
}  // namespace data

namespace system {

// Runs other executables: the path itself with the given arguments (each an
// IQKString), no shell and no search path. Null arguments throw QKNullPtr;
// a missing executable throws QKFileNotFound, one that is not a regular
// file QKAccessDenied "Invalid executable: %s".
class IQKProcess {
 public:
  // Runs `executable` and waits. The result: the exit code (0 to 255); 128
  // plus the signal of a process killed by one; the raw wait status of a
  // stopped one; -1 when the outcome cannot be learnt. A program that could
  // not be started in the child exits with 71.
  static int Execute(data::IQKString *executable, data::IQKList *arguments);
  // Starts `executable` in a process that nobody waits for and returns once
  // it has been started.
  static void Detach(data::IQKString *executable, data::IQKList *arguments);
  // Hands `target` to the desktop's opener and waits; a non-zero status
  // throws QKException "open('%@' failed: %d".
  static void Open(data::IQKString *target);

 private:
  static int ForkExec(data::IQKString *executable, data::IQKList *arguments, bool detach);
};

}  // namespace system
}  // namespace qkfoundation
