#include "kestro/GetEndPointsMessage.h"

#include <cstring>
#include <utility>

#include "Messages/KestroMessageCommon.h"
#include "Messages/MessageReader.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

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
  out = WriteText(out, "<data><refreshEndPoints>");
  out = WriteText(out, FlagText(m_refreshEndPoints));
  out = WriteText(out, "</refreshEndPoints><result><source>");
  out = KestroMessageCommon::WriteEndPointXml(out, m_source);
  out = WriteText(out, "</source><endPoints>");
  for (unsigned long i = 0; i < m_resultCount; ++i) {
    out = KestroMessageCommon::WriteEndPointXml(out, m_result[i]);
  }
  out = WriteText(out, "</endPoints></result></data>");
  *out = '\0';
}

void GetEndPointsMessage::SetData(const char *data) {
  XmlDocument document;
  if (document.Parse(data)) {
    MessageReader::ReadData(*this, document.TopElement("data"), MessageReader::Reprint::kDirect);
  }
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
