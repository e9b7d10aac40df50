#ifndef KESTRO_MESSAGES_KESTROMESSAGECOMMON_H
#define KESTRO_MESSAGES_KESTROMESSAGECOMMON_H

#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "kestro/EncodingFormat.h"
#include "kestro/EndPoint.h"
#include "kestro/MessageScope.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Routines that every message class and EndPoint share: owned texts and
// endpoint arrays, the scope and encoding texts, and XML reading. Every
// replacing routine makes its new copy before it frees the old one, so the old
// value stays when the copy cannot be made.
class KestroMessageCommon {
 public:
  KestroMessageCommon() = delete;

  // *field becomes a new copy of src with its NUL (null src: null).
  static void SetString(const char *src, char **field);
  // *field becomes a copy of size bytes, NUL-terminated (null src or size 0: null).
  static void SetString(const char *src, unsigned long size, char **field);
  // Copies src and its NUL ("" for null src); nothing for null dest.
  static void GetString(char *dest, const char *src);
  // Copies exactly size bytes ("" for null src or size 0); nothing for null dest.
  static void GetString(char *dest, const char *src, unsigned long size);
  static unsigned long GetStringSize(const char *s, bool countNul);

  // *field becomes a new array of count endpoints assigned from src (null src
  // or count 0: null); src may be the field's own array.
  static void SetEndPoints(const api5::EndPoint *src, unsigned long count, api5::EndPoint **field);
  static void GetEndPoints(api5::EndPoint *dest, const api5::EndPoint *src, unsigned long count);
  // Appends the endpoint's XML form.
  static void AppendEndPointXml(std::string &out, const api5::EndPoint &endPoint);

  static std::string GetStlString(const char *s);

  static const char *ScopeText(api5::MessageScope scope);
  static unsigned long GetScopeStrSize(api5::MessageScope scope);
  static void ToScopeStr(api5::MessageScope scope, char *out);
  static const char *EncodingFormatText(api5::EncodingFormat format);
  static unsigned long GetEncodingFormatStrSize(api5::EncodingFormat format);
  static void ToEncodingFormatStr(api5::EncodingFormat format, char *out);
  static api5::EncodingFormat StringToEncodingFormat(const char *text);

  // ParseXmlText of XmlDocument.h: copies text and its NUL into buffer and
  // parses it there into doc (without data nodes); false for a null text, a
  // text nested too deeply, or any failure while parsing. The nodes point into
  // buffer.
  static bool ParseXml(rapidxml::xml_document<char> &doc, const char *text,
                       std::vector<char> &buffer);
  // Every direct "endPoint" child, printed back and read with EndPoint::Create
  // (an incomplete one gives an "INVALID" endpoint).
  static std::vector<api5::EndPoint> ParseEndPointsFromXml(rapidxml::xml_node<char> *parent);
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_KESTROMESSAGECOMMON_H
