#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/IQKException.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace testsupport {

// The message of the E that `action` throws; a failure when it throws
// nothing or something else.
template <class E = base::IQKException, class F>
std::string MessageOf(F &&action) {
  try {
    action();
  } catch (E &e) {
    data::IQKString *what = e.What();
    return what ? std::string(what->UTF8String()) : std::string("<null>");
  } catch (...) {
    std::string which;
    try {
      throw;
    } catch (base::IQKException &e) {
      data::IQKString *what = e.What();
      which = std::string(": ") + e.ClassName()->UTF8String() + " " +
              (what ? what->UTF8String() : "<null>");
    } catch (...) {
    }
    ADD_FAILURE() << "another exception was thrown" << which;
    return std::string();
  }
  ADD_FAILURE() << "nothing was thrown";
  return std::string();
}

}  // namespace testsupport
}  // namespace qkfoundation
