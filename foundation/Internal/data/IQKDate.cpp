#include "data/IQKDate.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "__posix__/Posix.h"
#include "base/QKAssert.h"
#include "data/Date.h"
#include "data/IQKStringAppender.h"
#include "util/QKSaturate.h"

namespace qkfoundation {
namespace data {

namespace {

// The whole seconds, saturated (NaN 0), as the system's time type.
time_t WholeSeconds(qk_absolute_time_t time) {
  return static_cast<time_t>(util::QKSaturateToInt64(time));
}

// ctime_r's layout for years it refuses (10000 on): "Sat Jan  1 00:00:00
// 10000". False when the time has no broken-down form either.
bool FormatLocalTime(time_t seconds, char *buffer, std::size_t size) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm local;
  if (!posix::Posix::Localtime(seconds, local)) return false;
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
    return false;
  }
  std::snprintf(buffer, size, "%s %s%3d %.2d:%.2d:%.2d %lld", kDays[local.tm_wday],
                kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(local.tm_year) + 1900);
  return true;
}

}  // namespace

bool IQKDate::Equals(IQKType *other) {
  if (other == this) return true;
  IQKDate *date = dynamic_cast<IQKDate *>(other);
  return date && GetTime() == date->GetTime();
}

uint32_t IQKDate::Hash() {
  return static_cast<uint32_t>(util::QKSaturateToInt64(GetTime()));
}

void IQKDate::Describe(IQKStringAppender &out) {
  time_t seconds = WholeSeconds(GetTime());
  char text[64];
  // ctime_r gives null from the year 10000 on and a shorter text before the
  // year 1000, so the text is cut at its line feed, not at 24 characters.
  if (ctime_r(&seconds, text)) {
    out.AppendAscii(text, std::strcspn(text, "\n"));
  } else if (FormatLocalTime(seconds, text, sizeof text)) {
    out.AppendAscii(text, std::strlen(text));
  } else {
    out.AppendFormat("%lld", static_cast<long long>(seconds));
  }
}

int64_t IQKDate::GetMillis() {
  double millis = GetTime() * 1000.0;
  // Halves away from zero, then truncated.
  millis = millis >= 0 ? millis + 0.5 : millis - 0.5;
  return util::QKSaturateToInt64(millis);
}

bool IQKDate::After(IQKDate *other) {
  base::QKAssert::CheckNotNull(other);
  return GetTime() > other->GetTime();
}

bool IQKDate::Before(IQKDate *other) {
  base::QKAssert::CheckNotNull(other);
  return other->GetTime() > GetTime();
}

qk_absolute_time_t IQKDate::Now() {
  return posix::Posix::TimeVal(posix::Posix::Gettimeofday()).Seconds();
}

IQKDate *IQKDate::Date() {
  return Date(Now());
}

IQKDate *IQKDate::Date(qk_absolute_time_t t) {
  return Create(t).AutoRelease();
}

base::QKRef<IQKDate> IQKDate::Create(qk_absolute_time_t t) {
  return base::QKAdopt<IQKDate>(new data::Date(t));
}

qk_absolute_time_t Date::GetTime() {
  return time_;
}

}  // namespace data
}  // namespace qkfoundation
