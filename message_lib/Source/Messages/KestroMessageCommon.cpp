#include "Messages/KestroMessageCommon.h"

#include <cstring>
#include <memory>
#include <utility>

#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::EncodingFormat;
using api5::EndPoint;
using api5::MessageScope;

namespace {

// A new NUL-terminated copy of size bytes.
char *CopyBytes(const char *src, std::size_t size) {
  char *copy = new char[size + 1];
  std::memcpy(copy, src, size);
  copy[size] = '\0';
  return copy;
}

void Replace(char **field, char *copy) {
  delete[] * field;
  *field = copy;
}

}  // namespace

void KestroMessageCommon::SetString(const char *src, char **field) {
  if (field) Replace(field, src ? CopyBytes(src, std::strlen(src)) : nullptr);
}

void KestroMessageCommon::SetString(const char *src, unsigned long size, char **field) {
  if (field) Replace(field, src && size > 0 ? CopyBytes(src, size) : nullptr);
}

void KestroMessageCommon::GetString(char *dest, const char *src) {
  if (!dest) return;
  if (!src) src = "";
  std::memcpy(dest, src, std::strlen(src) + 1);
}

void KestroMessageCommon::GetString(char *dest, const char *src, unsigned long size) {
  if (!dest) return;
  if (!src || size == 0) {
    dest[0] = '\0';
    return;
  }
  std::memcpy(dest, src, size);
}

unsigned long KestroMessageCommon::GetStringSize(const char *s, bool countNul) {
  return (s ? std::strlen(s) : 0) + (countNul ? 1 : 0);
}

void KestroMessageCommon::SetEndPoints(const EndPoint *src, unsigned long count, EndPoint **field) {
  if (!field) return;
  std::unique_ptr<EndPoint[]> copy;
  if (src && count > 0) {
    copy.reset(new EndPoint[count]);
    GetEndPoints(copy.get(), src, count);
  }
  delete[] * field;
  *field = copy.release();
}

void KestroMessageCommon::GetEndPoints(EndPoint *dest, const EndPoint *src, unsigned long count) {
  if (!dest || !src) return;
  for (unsigned long i = 0; i < count; ++i) dest[i] = src[i];
}

void KestroMessageCommon::SwapEndPoints(EndPoint &a, EndPoint &b) noexcept {
  std::swap(a.m_id, b.m_id);
  std::swap(a.m_appId, b.m_appId);
  std::swap(a.m_appVersion, b.m_appVersion);
}

char *KestroMessageCommon::WriteEndPointXml(char *out, const EndPoint &endPoint) {
  endPoint.ToXml(out);
  return out + std::strlen(out);
}

std::string KestroMessageCommon::GetStlString(const char *s) {
  return s ? std::string(s) : "";
}

const char *KestroMessageCommon::ScopeText(MessageScope scope) {
  return scope == api5::HOST ? "HOST" : "SUITE";
}

unsigned long KestroMessageCommon::GetScopeStrSize(MessageScope scope) {
  return GetStringSize(ScopeText(scope), true);
}

void KestroMessageCommon::ToScopeStr(MessageScope scope, char *out) {
  GetString(out, ScopeText(scope));
}

const char *KestroMessageCommon::EncodingFormatText(EncodingFormat format) {
  return format == api5::KVL9_BASE64 ? "KVL9_BASE64" : "BASE64";
}

unsigned long KestroMessageCommon::GetEncodingFormatStrSize(EncodingFormat format) {
  return GetStringSize(EncodingFormatText(format), true);
}

void KestroMessageCommon::ToEncodingFormatStr(EncodingFormat format, char *out) {
  GetString(out, EncodingFormatText(format));
}

EncodingFormat KestroMessageCommon::StringToEncodingFormat(const char *text) {
  return text && std::strcmp(text, "KVL9_BASE64") == 0 ? api5::KVL9_BASE64 : api5::BASE64;
}

bool KestroMessageCommon::ParseXml(rapidxml::xml_document<char> &doc, const char *text,
                                   std::vector<char> &buffer) {
  return ParseXmlText(doc, text, buffer);
}

std::vector<EndPoint> KestroMessageCommon::ParseEndPointsFromXml(rapidxml::xml_node<char> *parent) {
  std::vector<EndPoint> endPoints;
  for (XmlNode *element = FindChild(parent, "endPoint"); element;
       element = FindNextSibling(element, "endPoint")) {
    endPoints.push_back(EndPoint::Create(PrintElement(*element).c_str()));
  }
  return endPoints;
}

bool KestroMessageCommon::ReadEndPoint(const XmlNode *element, EndPoint &endPoint) {
  const XmlNode *id = FindChild(element, "endPointId");
  const XmlNode *appId = FindChild(element, "appId");
  const XmlNode *appVersion = FindChild(element, "appVersion");
  if (!id || !appId || !appVersion) return false;
  endPoint.SetId(ElementText(id));
  endPoint.SetAppId(ElementText(appId));
  endPoint.SetAppVersion(ElementText(appVersion));
  return true;
}

namespace {

// EndPoint::Create of the element printed back, into a default endpoint.
void ReadPrinted(XmlNode &element, EndPoint &endPoint) {
  if (ToReprintedForm(element)) KestroMessageCommon::ReadEndPoint(&element, endPoint);
}

unsigned long CountEndPoints(const XmlNode *parent) {
  unsigned long count = 0;
  for (const XmlNode *element = FindChild(parent, "endPoint"); element;
       element = FindNextSibling(element, "endPoint")) {
    ++count;
  }
  return count;
}

}  // namespace

EndPoint KestroMessageCommon::ReadSourceEndPoint(XmlNode *parent, Reprint how) {
  EndPoint source;
  if (how == Reprint::kPrint) {
    const std::vector<EndPoint> sources = ParseEndPointsFromXml(parent);
    if (sources.size() == 1) source = sources.front();
  } else if (CountEndPoints(parent) == 1) {
    ReadPrinted(*FindChild(parent, "endPoint"), source);
  }
  return source;
}

std::unique_ptr<EndPoint[]> KestroMessageCommon::ReadEndPointArray(XmlNode *parent, Reprint how,
                                                                  unsigned long &count) {
  EndPoint *array = nullptr;
  if (how == Reprint::kPrint) {
    const std::vector<EndPoint> read = ParseEndPointsFromXml(parent);
    SetEndPoints(read.data(), read.size(), &array);
    count = array ? read.size() : 0;
    return std::unique_ptr<EndPoint[]>(array);
  }
  count = CountEndPoints(parent);
  std::unique_ptr<EndPoint[]> endPoints(count ? new EndPoint[count] : nullptr);
  unsigned long i = 0;
  for (XmlNode *element = FindChild(parent, "endPoint"); element;
       element = FindNextSibling(element, "endPoint")) {
    ReadPrinted(*element, endPoints[i++]);
  }
  return endPoints;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
