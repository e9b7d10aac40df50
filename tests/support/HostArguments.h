#pragma once

#include <cstdio>
#include <string>

#include "PrivateBrokerSettings.h"

namespace qkfoundation {
namespace testsupport {

// What a host program of the tests and benchmarks is started with: the
// private broker identifier and install root of its bus, and the
// application id it joins as:
//   --broker-id ID --install-root DIR --app-id ID
struct HostArguments {
  std::string brokerId;
  std::string installRoot;
  std::string appId;
};

// Reads the arguments and points the library at that private broker; prints
// the usage line and answers false when one is missing.
inline bool JoinPrivateBrokerFromArguments(int argc, char **argv, HostArguments &arguments) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--broker-id") arguments.brokerId = argv[i + 1];
    if (option == "--install-root") arguments.installRoot = argv[i + 1];
    if (option == "--app-id") arguments.appId = argv[i + 1];
  }
  if (arguments.brokerId.empty() || arguments.installRoot.empty() || arguments.appId.empty()) {
    std::fprintf(stderr, "usage: %s --broker-id ID --install-root DIR --app-id ID\n", argv[0]);
    return false;
  }
  UsePrivateBroker(arguments.brokerId, arguments.installRoot);
  return true;
}

}  // namespace testsupport
}  // namespace qkfoundation
