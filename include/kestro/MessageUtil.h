#ifndef KESTRO_MESSAGEUTIL_H
#define KESTRO_MESSAGEUTIL_H

#include "kestro/KestroExport.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace api5 {

// Turns text back into typed messages and sets the application id and version
// of any message. The factories return heap messages owned by the caller, or
// null.
class KESTRO_EXPORT MessageUtil {
 public:
  MessageUtil() = delete;

  // A new empty message of the kind the type text names; null for a type of
  // no kind the library receives (requests included).
  static KestroMessage *CreateMessageByType(const char *type);
  // A message read from a whole envelope; null when it cannot be read.
  static KestroMessage *CreateMessage(const char *xml);
  static void SetAppId(KestroMessage &message, const char *appId);
  static void SetAppVersion(KestroMessage &message, const char *appVersion);
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGEUTIL_H
