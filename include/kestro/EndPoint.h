#ifndef KESTRO_ENDPOINT_H
#define KESTRO_ENDPOINT_H

#include "kestro/KestroExport.h"

namespace ostrel {
namespace kestro {
namespace impl {
class KestroMessageCommon;
}  // namespace impl

namespace api5 {

// One application instance on the message bus, named by its endpoint id,
// application id and application version. Each is an owned NUL-terminated
// text, "INVALID" until set; a null text reads as "".
//
// The Get...Size operations count the terminating NUL; the matching copies
// write the text and its NUL into a caller buffer of at least that size and
// write nothing when the buffer pointer is null.
class KESTRO_EXPORT EndPoint {
 public:
  EndPoint();
  EndPoint(const EndPoint &other);
  EndPoint &operator=(const EndPoint &other);
  virtual ~EndPoint();

  void SetId(const char *id);
  void SetAppId(const char *appId);
  void SetAppVersion(const char *appVersion);

  unsigned long GetIdSize() const;
  unsigned long GetAppIdSize() const;
  unsigned long GetAppVersionSize() const;
  void GetId(char *out) const;
  void GetAppId(char *out) const;
  void GetAppVersion(char *out) const;

  bool operator==(const EndPoint &other) const;
  bool operator!=(const EndPoint &other) const;

  // Reads the "<endPoint>" form; a text that cannot be read gives an endpoint
  // equal to INVALID_ENDPOINT.
  static EndPoint Create(const char *xml);
  unsigned long GetXmlSize() const;
  void ToXml(char *out) const;

 private:
  friend class impl::KestroMessageCommon;  // its SwapEndPoints

  char *m_id;
  char *m_appId;
  char *m_appVersion;
};

// The endpoint whose three texts are "INVALID"; equal to a default endpoint.
extern KESTRO_EXPORT const EndPoint INVALID_ENDPOINT;

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_ENDPOINT_H
