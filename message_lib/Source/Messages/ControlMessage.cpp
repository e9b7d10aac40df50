#include "Messages/ControlMessage.h"

#include <cstring>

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

unsigned long ControlMessage::GetDataSize() const {
  return kDataTagsSize + EscapedXmlLength(GetEncodedPayload());
}

void ControlMessage::GetData(char *out) const {
  if (!out) return;
  const std::string payload = GetEncodedPayload();
  out = WriteText(out, "<data>");
  out = WriteXmlElement(out, "payload", payload.c_str());
  out = WriteText(out, "<payloadEncoding>BASE64</payloadEncoding></data>");
  *out = '\0';
}

void ControlMessage::SetData(const char *data) {
  std::string payload;
  {
    // Released before the fragment is parsed, so one document is alive at a time.
    XmlDocument document;
    if (!document.Parse(data) || !ReadPayload(document.TopElement("data"), payload)) return;
  }
  SetDecodedPayloadData(payload);
}

void ControlMessage::ReadData(const XmlNode *data) {
  std::string payload;
  if (ReadPayload(data, payload)) SetDecodedPayloadData(payload);
}

bool ControlMessage::ReadPayload(const XmlNode *data, std::string &payload) {
  const XmlNode *encoded = FindChild(data, "payload");
  const XmlNode *encoding = FindChild(data, "payloadEncoding");
  if (!encoded || !encoding) return false;
  if (KestroMessageCommon::StringToEncodingFormat(ElementText(encoding)) == api5::KVL9_BASE64) {
    return false;
  }
  const char *text = ElementText(encoded);
  const std::size_t length = std::strlen(text);
  // The decoder keeps a partial byte one place behind what it has written.
  std::string decoded(DecodedBase64Size(text, length) + 1, '\0');
  decoded.resize(DecodeBase64(text, length, &decoded[0]));
  payload = "<payload>" + decoded + "</payload>";
  return true;
}

std::string ControlMessage::GetEncodedPayload() const {
  const std::string decoded = GetDecodedPayload();
  return EncodeBase64(decoded.data(), decoded.size());
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
