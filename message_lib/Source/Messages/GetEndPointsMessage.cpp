#include "kestro/GetEndPointsMessage.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::EndPoint;

namespace {

// Tags of the data element, without the flag text and the endpoints.
constexpr unsigned long kDataTagsLength = 107;

const char *FlagText(bool flag) {
  return flag ? "true" : "false";
}

}  // namespace

const char *const GetEndPointsMessage::TYPE = "kestro.GetEndPoints";

GetEndPointsMessage::GetEndPointsMessage()
    : m_result(nullptr), m_resultCount(0), m_refreshEndPoints(false) {
  SetType(TYPE);
}

GetEndPointsMessage::GetEndPointsMessage(const GetEndPointsMessage &other)
    : KestroMessage(other),
      m_result(nullptr),
      m_source(other.m_source),
      m_resultCount(0),
      m_refreshEndPoints(other.m_refreshEndPoints) {
  KestroMessageCommon::SetEndPoints(other.m_result, other.m_resultCount, &m_result);
  m_resultCount = m_result ? other.m_resultCount : 0;
}

GetEndPointsMessage &GetEndPointsMessage::operator=(const GetEndPointsMessage &other) {
  if (this != &other) {
    GetEndPointsMessage copy(other);
    m_source = copy.m_source;  // the only step that can fail, so it goes first
    std::swap(m_result, copy.m_result);
    std::swap(m_resultCount, copy.m_resultCount);
    std::swap(m_refreshEndPoints, copy.m_refreshEndPoints);
  }
  return *this;
}

GetEndPointsMessage::~GetEndPointsMessage() {
  delete[] m_result;
}

api5::KestroMessage *GetEndPointsMessage::Clone() const {
  return new GetEndPointsMessage(*this);
}

unsigned long GetEndPointsMessage::GetDataSize() const {
  // The source's size counts the element's NUL.
  unsigned long size =
      kDataTagsLength + std::strlen(FlagText(m_refreshEndPoints)) + m_source.GetXmlSize();
  for (unsigned long i = 0; i < m_resultCount; ++i) size += m_result[i].GetXmlSize() - 1;
  return size;
}

void GetEndPointsMessage::GetData(char *out) const {
  if (!out) return;
  std::string data = "<data><refreshEndPoints>";
  data += FlagText(m_refreshEndPoints);
  data += "</refreshEndPoints><result><source>";
  KestroMessageCommon::AppendEndPointXml(data, m_source);
  data += "</source><endPoints>";
  for (unsigned long i = 0; i < m_resultCount; ++i)
    KestroMessageCommon::AppendEndPointXml(data, m_result[i]);
  data += "</endPoints></result></data>";
  KestroMessageCommon::GetString(out, data.c_str(), data.size() + 1);
}

void GetEndPointsMessage::SetData(const char *data) {
  XmlDocument document;
  if (!document.Parse(data)) return;
  const XmlNode *root = document.TopElement("data");
  const XmlNode *result = FindChild(root, "result");
  const XmlNode *refresh = FindChild(root, "refreshEndPoints");
  XmlNode *endPoints = FindChild(result, "endPoints");
  XmlNode *source = FindChild(result, "source");
  if (!refresh || !endPoints || !source) return;

  GetEndPointsMessage read;
  read.m_refreshEndPoints = std::strcmp(ElementText(refresh), "true") == 0;
  const std::vector<EndPoint> sources = KestroMessageCommon::ParseEndPointsFromXml(source);
  if (sources.size() == 1) read.m_source = sources.front();
  const std::vector<EndPoint> results = KestroMessageCommon::ParseEndPointsFromXml(endPoints);
  KestroMessageCommon::SetEndPoints(results.data(), results.size(), &read.m_result);
  read.m_resultCount = read.m_result ? results.size() : 0;
  *this = read;
}

unsigned long GetEndPointsMessage::GetResultCount() const {
  return m_resultCount;
}

void GetEndPointsMessage::GetResult(EndPoint *out) const {
  KestroMessageCommon::GetEndPoints(out, m_result, m_resultCount);
}

EndPoint GetEndPointsMessage::GetSourceEndPoint() const {
  return m_source;
}

void GetEndPointsMessage::SetRefreshEndPoints() {
  m_refreshEndPoints = true;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
