#ifndef KESTRO_DISPATCHERCALLBACKS_H
#define KESTRO_DISPATCHERCALLBACKS_H

#include <cstdint>

#include "kestro/KestroMessageErrorCode.h"

namespace ostrel {
namespace kestro {
namespace api5 {

// The callbacks a host registers with the dispatcher, each together with a
// context that comes back as the first argument. They run on the library's
// receive thread; texts and arrays they receive live only for the call.
//
// Every callback of a control-response kind is called for every response of
// that kind, with the request's sequence id and the broker's return code
// (passed on unchanged); each callback picks out its own sequence ids.

// An endpoint list that answers RefreshEndPoints has arrived (GetEndPoints
// already returns it).
typedef void (*RefreshEndPointsCallback)(void *context);
// The target specifiers of the installed applications, in the broker's order;
// a null array and count 0 when the answer holds none.
typedef void (*GetSpecifiersCallback)(void *context, uint64_t sequenceId,
                                      KestroMessageErrorCode returnCode, const char **specifiers,
                                      uint64_t count);
typedef void (*LaunchAppCallback)(void *context, uint64_t sequenceId,
                                  KestroMessageErrorCode returnCode);
typedef void (*IsAppInstalledCallback)(void *context, uint64_t sequenceId,
                                       KestroMessageErrorCode returnCode, bool installed);
typedef void (*IsAppRunningCallback)(void *context, uint64_t sequenceId,
                                     KestroMessageErrorCode returnCode, bool running);
typedef void (*GetAppPathCallback)(void *context, uint64_t sequenceId,
                                   KestroMessageErrorCode returnCode, const char *path);
typedef void (*GetProcessIdCallback)(void *context, uint64_t sequenceId,
                                     KestroMessageErrorCode returnCode, int32_t processId);

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_DISPATCHERCALLBACKS_H
