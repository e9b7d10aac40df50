/*
 * Holds the three texts that name an application on the message bus, each in a heap buffer that
 * its endpoint owns. The setters, both constructors and Create fill the buffers through
 * KestroMessageCommon, and assignment swaps them with those of a copy. ToXml and Create convert to
 * and from the XML form; GetXmlSize gives the buffer size that ToXml relies on.
 */
#include "kestro/EndPoint.h"

#include <cstring>

#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::KestroMessageCommon;

namespace {

const char kInvalid[] = "INVALID";

// Tags of the XML form, without the three texts.
constexpr unsigned long kXmlTagsLength = 86;

// strcmp must not be given null, so a null text counts as empty: null and "" compare as equal.
const char *OrEmpty(const char *text) {
  return text ? text : "";
}

}  // namespace

const EndPoint INVALID_ENDPOINT;

EndPoint::EndPoint() : m_id(nullptr), m_appId(nullptr), m_appVersion(nullptr) {
  try {
    SetId(kInvalid);
    SetAppId(kInvalid);
    SetAppVersion(kInvalid);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the texts already set are freed here.
    // m_appVersion is set last, so no later step can fail after it.
    delete[] m_id;
    delete[] m_appId;
    throw;
  }
}

EndPoint::EndPoint(const EndPoint &other) : m_id(nullptr), m_appId(nullptr), m_appVersion(nullptr) {
  try {
    SetId(other.m_id);
    SetAppId(other.m_appId);
    SetAppVersion(other.m_appVersion);
  } catch (...) {
    delete[] m_id;
    delete[] m_appId;
    throw;
  }
}

EndPoint &EndPoint::operator=(const EndPoint &other) {
  if (this != &other) {
    // The copy is made first: if it throws, this endpoint keeps its old texts. After the swap the
    // copy holds them and frees them as it goes out of scope.
    EndPoint copy(other);
    KestroMessageCommon::SwapEndPoints(*this, copy);
  }
  return *this;
}

EndPoint::~EndPoint() {
  delete[] m_id;
  delete[] m_appId;
  delete[] m_appVersion;
}

void EndPoint::SetId(const char *id) {
  KestroMessageCommon::SetString(id, &m_id);
}

void EndPoint::SetAppId(const char *appId) {
  KestroMessageCommon::SetString(appId, &m_appId);
}

void EndPoint::SetAppVersion(const char *appVersion) {
  KestroMessageCommon::SetString(appVersion, &m_appVersion);
}

unsigned long EndPoint::GetIdSize() const {
  return KestroMessageCommon::GetStringSize(m_id, true);
}

unsigned long EndPoint::GetAppIdSize() const {
  return KestroMessageCommon::GetStringSize(m_appId, true);
}

unsigned long EndPoint::GetAppVersionSize() const {
  return KestroMessageCommon::GetStringSize(m_appVersion, true);
}

void EndPoint::GetId(char *out) const {
  KestroMessageCommon::GetString(out, m_id);
}

void EndPoint::GetAppId(char *out) const {
  KestroMessageCommon::GetString(out, m_appId);
}

void EndPoint::GetAppVersion(char *out) const {
  KestroMessageCommon::GetString(out, m_appVersion);
}

bool EndPoint::operator==(const EndPoint &other) const {
  if (this == &other) return true;
  return std::strcmp(OrEmpty(m_id), OrEmpty(other.m_id)) == 0 &&
         std::strcmp(OrEmpty(m_appId), OrEmpty(other.m_appId)) == 0 &&
         std::strcmp(OrEmpty(m_appVersion), OrEmpty(other.m_appVersion)) == 0;
}

bool EndPoint::operator!=(const EndPoint &other) const {
  return !(*this == other);
}

// Text that does not parse gives an endpoint whose three texts are "INVALID", equal to
// INVALID_ENDPOINT, not an exception or a null.
EndPoint EndPoint::Create(const char *xml) {
  EndPoint endPoint;
  impl::XmlDocument document;
  if (document.Parse(xml)) KestroMessageCommon::ReadEndPoint(document.TopElement("endPoint"), endPoint);
  return endPoint;
}

unsigned long EndPoint::GetXmlSize() const {
  // The last 1 is the terminating zero. A default endpoint needs 86 + 7 + 7 + 7 + 1 = 108 bytes. A
  // changed tag in ToXml needs a new kXmlTagsLength.
  return kXmlTagsLength + impl::EscapedXmlLength(m_id) + impl::EscapedXmlLength(m_appId) +
         impl::EscapedXmlLength(m_appVersion) + 1;
}

// No size is passed in, so `out` must have room for GetXmlSize() bytes, taken after the last
// change to the texts. Each writer returns the place where the next one goes on.
void EndPoint::ToXml(char *out) const {
  if (!out) return;
  out = impl::WriteText(out, "<endPoint>");
  out = impl::WriteXmlElement(out, "endPointId", m_id);
  out = impl::WriteXmlElement(out, "appId", m_appId);
  out = impl::WriteXmlElement(out, "appVersion", m_appVersion);
  out = impl::WriteText(out, "</endPoint>");
  *out = '\0';
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
