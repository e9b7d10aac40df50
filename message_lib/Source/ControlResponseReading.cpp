#include "ControlResponseReading.h"

#include <sstream>

#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

bool ReadsAsTrue(const std::string &returnMsg) {
  return returnMsg == "true";
}

int32_t ReadProcessId(const std::string &returnMsg) {
  // Stream extraction stores 0 for a text without a number and the nearest
  // limit for one out of range.
  std::istringstream in(returnMsg);
  int processId = 0;
  in >> processId;
  return processId;
}

std::vector<std::string> ReadSpecifiers(const std::string &returnMsg) {
  std::vector<std::string> specifiers;
  XmlDocument document;
  if (!document.Parse(("<returnMsg>" + returnMsg + "</returnMsg>").c_str())) return specifiers;
  const XmlNode *list = document.TopElement("returnMsg");
  for (const XmlNode *specifier = FindChild(list, "specifier"); specifier;
       specifier = FindNextSibling(specifier, "specifier")) {
    specifiers.emplace_back(ElementText(specifier));
  }
  return specifiers;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
