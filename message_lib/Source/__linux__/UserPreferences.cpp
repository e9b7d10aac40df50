#include "__linux__/UserPreferences.h"

#include <cstring>
#include <exception>

#include "Messages/XmlDocument.h"
#include "base/IQKException.h"
#include "base/QKRef.h"
#include "data/IQKData.h"
#include "data/IQKString.h"
#include "io/IQKFile.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKEnvironment.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

namespace {

using impl::XmlNode;
using qkfoundation::data::IQKData;
using qkfoundation::data::IQKString;
using qkfoundation::system::IQKEnvironment;

std::string Text(IQKString *string) {
  return string ? string->UTF8String() : std::string();
}

std::string ConfigFolder() {
  IQKEnvironment *environment = IQKEnvironment::Instance();
  // A relative or empty value is not a valid location for it, and would
  // make the preferences depend on the working directory.
  const std::string configured =
      Text(environment->Get(IQKString::UTF8String("XDG_CONFIG_HOME"), nullptr));
  if (!configured.empty() && configured[0] == '/') return configured;
  return Text(environment->UserHome()) + "/.config";
}

// The first value element after a <key> with the text `key` in the
// dictionary, or null.
const XmlNode *ValueOf(const XmlNode *dict, const char *key) {
  for (const XmlNode *node = impl::FindChild(dict, "key"); node;
       node = impl::FindNextSibling(node, "key")) {
    if (std::strcmp(impl::ElementText(node), key) != 0) continue;
    for (const XmlNode *value = node->next_sibling(); value; value = value->next_sibling()) {
      if (value->type() == rapidxml::node_element) return impl::IsElementNamed(value, "key") ? nullptr : value;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string PreferenceFile(const char *domain) {
  qkfoundation::ncomm::NCPoolScope pool;
  return ConfigFolder() + "/" + domain + ".plist";
}

PreferenceValue ReadUserPreference(const char *domain, const char *key) {
  PreferenceValue result;
  try {
    qkfoundation::ncomm::NCPoolScope pool;
    IQKData *bytes =
        qkfoundation::io::IQKFile::Read(IQKString::UTF8String(PreferenceFile(domain).c_str()), false);
    const std::string text(reinterpret_cast<const char *>(bytes->BytePtr()),
                           static_cast<std::size_t>(bytes->Length()));
    impl::XmlDocument document;
    if (!document.Parse(text.c_str())) return result;
    const XmlNode *value = ValueOf(impl::FindChild(document.TopElement("plist"), "dict"), key);
    if (!value) return result;
    if (impl::IsElementNamed(value, "string")) {
      result.kind = PreferenceValue::kString;
      result.text = impl::ElementText(value);
    } else {
      result.kind = PreferenceValue::kOther;
    }
  } catch (qkfoundation::base::IQKException &) {
    // No file, or one that cannot be read: no value.
  } catch (std::exception &) {
  }
  return result;
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
