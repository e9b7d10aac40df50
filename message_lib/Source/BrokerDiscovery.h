#ifndef KESTRO_BROKERDISCOVERY_H
#define KESTRO_BROKERDISCOVERY_H

#include <string>

namespace ostrel {
namespace kestro {
namespace servicemgr {

// Where the broker is installed, whether it runs and whether it is being
// updated. Every call asks the machine again: nothing is kept between calls.
// The fixed install locations are taken below BrokerSettings::InstallRoot().

// The broker's executable: below the folder that the specifier file names,
// else below the shared-support folder, else the legacy location (returned
// without a test, so never empty). A specifier file that exists but cannot be
// read throws its system error.
std::string GetLibraryPath();

// True when the user's preference names the broker's executable by name (a
// path whose last component is "OstrelIPCBroker"). `location` receives the
// preference whenever it is a string, also when the answer is false.
bool ReadLocationFromPlist(std::string &location);

// The broker's executable to start: the path from GetLibraryPath when it
// exists, else the preference's path when it is accepted and exists, else
// empty.
std::string BrokerExecutable();

// True when BrokerExecutable finds one.
bool IsOstrelIPCBrokerFileExist();

// True when a process of this user runs an executable named "OstrelIPCBroker"
// (in BrokerSettings::ProcessTable()).
bool IsOstrelIPCBrokerProcessExist();

// True when the update semaphore exists, was made by root or this user, and
// its value is 0 or less (or cannot be read). A set that another user made
// or owns cannot stop this user's library.
bool IsOstrelIPCBrokerUpdating();

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_BROKERDISCOVERY_H
