#include "Messages/ControlMessage.h"

#include "Messages/Base64Text.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

// Tags of the data element without the encoded payload, and the NUL.
constexpr unsigned long kDataTagsSize = 74;

}  // namespace

ControlMessage::ControlMessage() = default;

ControlMessage::~ControlMessage() = default;

std::string ControlMessage::GetEncodedPayload() const {
  return EncodeBase64Text(GetDecodedPayload());
}

unsigned long ControlMessage::GetDataSize() const {
  return kDataTagsSize + EscapedXmlLength(GetEncodedPayload());
}

void ControlMessage::GetData(char *out) const {
  if (!out) return;
  std::string data = "<data>";
  AppendXmlElement(data, "payload", GetEncodedPayload());
  data += "<payloadEncoding>BASE64</payloadEncoding></data>";
  KestroMessageCommon::GetString(out, data.c_str(), data.size() + 1);
}

void ControlMessage::SetData(const char *data) {
  std::string payload;
  {
    // Released before the fragment is parsed, so one document is alive at a time.
    XmlDocument document;
    if (!document.Parse(data)) return;
    const XmlNode *root = document.TopElement("data");
    const XmlNode *encoded = FindChild(root, "payload");
    const XmlNode *encoding = FindChild(root, "payloadEncoding");
    if (!encoded || !encoding) return;
    if (KestroMessageCommon::StringToEncodingFormat(ElementText(encoding)) == api5::KVL9_BASE64) {
      return;
    }
    payload = "<payload>" + DecodeBase64Text(ElementText(encoded)) + "</payload>";
  }
  SetDecodedPayloadData(payload);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
