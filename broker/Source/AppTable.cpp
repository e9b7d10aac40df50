/*
 * Turns an XML file of applications into a list of specifier and executable pairs, and looks them
 * up by specifier. Load reads the file and hands its text to Parse, which checks each entry before
 * the table changes. Both report failure by returning false with a message in error, and Load puts
 * the file's path in front of Parse's message.
 */
#include "AppTable.h"

#include <string>

#include "Messages/XmlDocument.h"
#include "base/IQKException.h"
#include "data/IQKData.h"
#include "data/IQKString.h"
#include "io/IQKFile.h"
#include "ncomm/NCPoolScope.h"

namespace ostrel {
namespace kestro {
namespace broker {

using impl::ElementText;
using impl::FindChild;
using impl::FindNextSibling;
using impl::XmlDocument;
using impl::XmlNode;

bool AppTable::Load(const std::string &path, AppTable &table, std::string &error) {
  qkfoundation::ncomm::NCPoolScope pool;
  std::string text;
  try {
    qkfoundation::data::IQKData *data = qkfoundation::io::IQKFile::Read(
        qkfoundation::data::IQKString::UTF8String(path.c_str()), false);
    if (static_cast<std::size_t>(data->Length()) > kMaxFileSize) {
      error = "application table " + path + " is larger than " + std::to_string(kMaxFileSize) +
              " bytes";
      return false;
    }
    // The explicit length keeps zero bytes in the copy, so that Parse can refuse them.
    text.assign(reinterpret_cast<const char *>(data->BytePtr()), data->Length());
  } catch (qkfoundation::base::IQKException &e) {
    error = "cannot read application table " + path + ": " + e.What()->UTF8String();
    return false;
  }
  if (!Parse(text, table, error)) {
    error = "application table " + path + ": " + error;
    return false;
  }
  return true;
}

bool AppTable::Parse(const std::string &xml, AppTable &table, std::string &error) {
  XmlDocument document;
  // The parser gets a C string, which ends at the first zero byte; without the search, text after
  // one would be silently ignored.
  if (xml.find('\0') != std::string::npos || !document.Parse(xml.c_str())) {
    error = "not XML";
    return false;
  }
  const XmlNode *apps = document.TopElement("apps");
  if (!apps) {
    error = "no <apps> element";
    return false;
  }
  std::vector<AppEntry> entries;
  int index = 0;
  for (const XmlNode *app = FindChild(apps, "app"); app; app = FindNextSibling(app, "app")) {
    ++index;
    const XmlNode *specifier = FindChild(app, "specifier");
    const XmlNode *path = FindChild(app, "path");
    // A missing child element and an empty one both give "", so the checks below treat them alike.
    AppEntry entry{specifier ? ElementText(specifier) : "", path ? ElementText(path) : ""};
    const std::string which = "<app> " + std::to_string(index);
    if (entry.specifier.empty()) {
      error = which + " has no specifier";
      return false;
    }
    if (entry.executable.empty() || entry.executable[0] != '/') {
      error = which + " (" + entry.specifier + ") needs an absolute <path>";
      return false;
    }
    // Find returns the first match, so a second entry with the same specifier could never be
    // reached.
    for (const AppEntry &known : entries) {
      if (known.specifier == entry.specifier) {
        error = "specifier " + entry.specifier + " appears twice";
        return false;
      }
    }
    entries.push_back(std::move(entry));
  }
  // Replaces the old entries, and only once all have passed: a failed parse leaves the table as it
  // was. An <apps> without <app> gives an empty table and succeeds.
  table.entries_ = std::move(entries);
  return true;
}

// Matches the exact text, case included. The pointer goes into entries_, so it must not be kept
// across another load of this table; null means no match.
const AppEntry *AppTable::Find(const std::string &specifier) const {
  for (const AppEntry &entry : entries_) {
    if (entry.specifier == specifier) return &entry;
  }
  return nullptr;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
