// One new message of every kind the library reads, for the fuzz targets.
#ifndef KESTRO_FUZZ_EVERYMESSAGEKIND_H
#define KESTRO_FUZZ_EVERYMESSAGEKIND_H

#include <memory>
#include <vector>

#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace kestro_fuzz {

// Each call builds new objects that the caller owns, so a target can change them or add its own,
// as the differential fuzzer does with a filled suite message. A new message class needs a line of
// its own here, or the targets that use this list do not exercise it.
inline std::vector<std::unique_ptr<ostrel::kestro::api5::KestroMessage>> EveryKind() {
  using namespace ostrel::kestro;
  std::vector<std::unique_ptr<api5::KestroMessage>> kinds;
  kinds.push_back(std::make_unique<api5::SuiteMessage>("kestro.SuiteMessage.fuzz"));
  kinds.push_back(std::make_unique<api5::ErrorMessage>());
  kinds.push_back(std::make_unique<impl::GetEndPointsMessage>());
  kinds.push_back(std::make_unique<impl::GetAppPathMessage>());
  kinds.push_back(std::make_unique<impl::GetProcessIdMessage>());
  kinds.push_back(std::make_unique<impl::GetSpecifiersMessage>());
  kinds.push_back(std::make_unique<impl::IsAppInstalledMessage>());
  kinds.push_back(std::make_unique<impl::IsAppRunningMessage>());
  kinds.push_back(std::make_unique<impl::LaunchAppMessage>());
  // One class serves all control responses and is told its type at construction, so it appears
  // once per table entry; a type added to the table is picked up here without a change.
  for (const char *type : impl::kControlResponseTypes) {
    kinds.push_back(std::make_unique<impl::ControlResponseMessage>(type));
  }
  return kinds;
}

}  // namespace kestro_fuzz

#endif  // KESTRO_FUZZ_EVERYMESSAGEKIND_H
