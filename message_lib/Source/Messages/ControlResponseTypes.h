#ifndef KESTRO_MESSAGES_CONTROLRESPONSETYPES_H
#define KESTRO_MESSAGES_CONTROLRESPONSETYPES_H

namespace ostrel {
namespace kestro {
namespace impl {

// The type texts of the broker's six control responses, in the order the
// factory tests them.
constexpr const char *kGetSpecifiersResponseType = "kestro.ControlMessage.GetSpecifiers.Response";
constexpr const char *kLaunchAppResponseType = "kestro.ControlMessage.LaunchApp.Response";
constexpr const char *kIsAppInstalledResponseType = "kestro.ControlMessage.IsAppInstalled.Response";
constexpr const char *kIsAppRunningResponseType = "kestro.ControlMessage.IsAppRunning.Response";
constexpr const char *kGetAppPathResponseType = "kestro.ControlMessage.GetAppPath.Response";
constexpr const char *kGetProcessIdResponseType = "kestro.ControlMessage.GetProcessId.Response";

constexpr const char *kControlResponseTypes[] = {
    kGetSpecifiersResponseType, kLaunchAppResponseType,  kIsAppInstalledResponseType,
    kIsAppRunningResponseType,  kGetAppPathResponseType, kGetProcessIdResponseType};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_CONTROLRESPONSETYPES_H
