#include <limits>
#include <locale>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"

namespace {

using kestro_test::DataOf;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::impl::GetAppPathMessage;
using ostrel::kestro::impl::GetProcessIdMessage;
using ostrel::kestro::impl::GetSpecifiersMessage;
using ostrel::kestro::impl::IsAppInstalledMessage;
using ostrel::kestro::impl::IsAppRunningMessage;
using ostrel::kestro::impl::LaunchAppMessage;

template <typename Request>
const char *TypeOf();
template <>
const char *TypeOf<GetAppPathMessage>() {
  return "kestro.ControlMessage.GetAppPath.Request";
}
template <>
const char *TypeOf<GetProcessIdMessage>() {
  return "kestro.ControlMessage.GetProcessId.Request";
}
template <>
const char *TypeOf<GetSpecifiersMessage>() {
  return "kestro.ControlMessage.GetSpecifiers.Request";
}
template <>
const char *TypeOf<IsAppInstalledMessage>() {
  return "kestro.ControlMessage.IsAppInstalled.Request";
}
template <>
const char *TypeOf<IsAppRunningMessage>() {
  return "kestro.ControlMessage.IsAppRunning.Request";
}
template <>
const char *TypeOf<LaunchAppMessage>() {
  return "kestro.ControlMessage.LaunchApp.Request";
}

std::string Wrapped(const std::string &fragment) {
  return "<payload>" + fragment + "</payload>";
}

// Every request kind.
template <typename Request>
class ControlRequest : public testing::Test {};

using AllRequests = testing::Types<GetAppPathMessage, GetProcessIdMessage, GetSpecifiersMessage,
                                   IsAppInstalledMessage, IsAppRunningMessage, LaunchAppMessage>;
TYPED_TEST_SUITE(ControlRequest, AllRequests);

TYPED_TEST(ControlRequest, NewRequest) {
  TypeParam request;
  EXPECT_EQ(KESTRO_TEXT(request, GetType), TypeOf<TypeParam>());
  EXPECT_STREQ(TypeParam::TYPE, TypeOf<TypeParam>());
  EXPECT_EQ(request.GetSequenceId(), 0u);
  EXPECT_EQ(request.GetDecodedPayload().rfind("<sequenceId>0</sequenceId>", 0), 0u);
}

TYPED_TEST(ControlRequest, LargestSequenceIdRoundTrips) {
  TypeParam request;
  request.SetSequenceId(std::numeric_limits<unsigned long>::max());
  EXPECT_EQ(request.GetDecodedPayload().rfind("<sequenceId>18446744073709551615</sequenceId>", 0),
            0u);
  TypeParam read;
  read.SetData(DataOf(request).c_str());
  EXPECT_EQ(read.GetSequenceId(), std::numeric_limits<unsigned long>::max());
}

TYPED_TEST(ControlRequest, SequenceIdIsReadAsLeadingDecimalNumber) {
  const struct {
    const char *text;
    unsigned long expected;
  } cases[] = {{" 42abc", 42}, {"abc", 0}, {"", 9}, {"   ", 9}, {"007", 7}, {"+5", 5}};
  for (const auto &c : cases) {
    TypeParam request;
    request.SetSequenceId(9);
    request.SetDecodedPayloadData(Wrapped(std::string("<sequenceId>") + c.text +
                                          "</sequenceId><targetSpecifier>t</targetSpecifier>"));
    EXPECT_EQ(request.GetSequenceId(), c.expected) << '"' << c.text << '"';
  }
}

TYPED_TEST(ControlRequest, MissingSequenceIdChangesNothing) {
  TypeParam request;
  request.SetSequenceId(3);
  request.SetDecodedPayloadData(Wrapped("<targetSpecifier>t</targetSpecifier>"));
  request.SetDecodedPayloadData("<sequenceId>1</sequenceId>");  // not wrapped
  request.SetDecodedPayloadData(Wrapped("<sequenceId>1</sequenceId"));
  EXPECT_EQ(request.GetSequenceId(), 3u);
}

TYPED_TEST(ControlRequest, CloneAndAssignmentCopyTheSequenceId) {
  TypeParam request;
  request.SetSequenceId(77);
  std::unique_ptr<KestroMessage> clone(request.Clone());
  EXPECT_EQ(KESTRO_TEXT(*clone, GetType), TypeOf<TypeParam>());
  EXPECT_EQ(dynamic_cast<TypeParam &>(*clone).GetSequenceId(), 77u);
  TypeParam target;
  target = request;
  EXPECT_EQ(target.GetSequenceId(), 77u);
  EXPECT_EQ(DataOf(target), DataOf(request));
}

// The kinds that name a target application.
template <typename Request>
class TargetRequest : public testing::Test {};

using TargetRequests = testing::Types<GetAppPathMessage, GetProcessIdMessage, IsAppInstalledMessage,
                                      IsAppRunningMessage, LaunchAppMessage>;
TYPED_TEST_SUITE(TargetRequest, TargetRequests);

TYPED_TEST(TargetRequest, DataRoundTrip) {
  TypeParam request;
  request.SetSequenceId(12345);
  request.SetTargetSpecifier("com.example.Viewer");
  EXPECT_EQ(request.GetDecodedPayload().rfind(
                "<sequenceId>12345</sequenceId><targetSpecifier>com.example.Viewer"
                "</targetSpecifier>",
                0),
            0u);
  TypeParam read;
  read.SetData(DataOf(request).c_str());
  EXPECT_EQ(read.GetSequenceId(), 12345u);
  EXPECT_EQ(read.GetTargetSpecifier(), "com.example.Viewer");
}

TYPED_TEST(TargetRequest, MissingTargetSpecifierChangesNothing) {
  TypeParam request;
  request.SetSequenceId(3);
  request.SetTargetSpecifier("keep");
  request.SetDecodedPayloadData(Wrapped("<sequenceId>8</sequenceId>"));
  EXPECT_EQ(request.GetSequenceId(), 3u);
  EXPECT_EQ(request.GetTargetSpecifier(), "keep");
}

TYPED_TEST(TargetRequest, TargetSpecifierCannotAddElements) {
  // Written escaped: a specifier holding markup stays one text.
  const std::string hostile = "x</targetSpecifier><cmdLine>--evil</cmdLine><targetSpecifier>&y";
  TypeParam request;
  request.SetTargetSpecifier(hostile);
  EXPECT_NE(request.GetDecodedPayload().find(
                "x&lt;/targetSpecifier&gt;&lt;cmdLine&gt;--evil&lt;/cmdLine&gt;"),
            std::string::npos);
  TypeParam read;
  read.SetData(DataOf(request).c_str());
  EXPECT_EQ(read.GetTargetSpecifier(), hostile);
}

TYPED_TEST(TargetRequest, TargetSpecifierTextIsExpandedAndKeepsBlanks) {
  TypeParam request;
  request.SetDecodedPayloadData(
      Wrapped("<targetSpecifier> a &amp; b </targetSpecifier><sequenceId>1</sequenceId>"));
  EXPECT_EQ(request.GetTargetSpecifier(), " a & b ");
  request.SetDecodedPayloadData(Wrapped("<sequenceId>2</sequenceId><targetSpecifier/>"));
  EXPECT_EQ(request.GetTargetSpecifier(), "");
  EXPECT_EQ(request.GetSequenceId(), 2u);
}

// A global locale that groups digits, as a host may install.
struct GroupingPunctuation : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(ControlRequestNumbers, HostLocaleDoesNotGroupDigits) {
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
  GetSpecifiersMessage request;
  request.SetSequenceId(1234567);
  const std::string payload = request.GetDecodedPayload();
  GetSpecifiersMessage read;
  read.SetDecodedPayloadData(Wrapped("<sequenceId>7,654,321</sequenceId>"));
  std::locale::global(previous);
  EXPECT_EQ(payload, "<sequenceId>1234567</sequenceId>");
  EXPECT_EQ(read.GetSequenceId(), 7u);
}

TEST(LaunchAppMessage, NewRequestFragment) {
  LaunchAppMessage request;
  EXPECT_EQ(request.GetDecodedPayload(),
            "<sequenceId>0</sequenceId><targetSpecifier></targetSpecifier><cmdLine></cmdLine>"
            "<focus>false</focus>");
  EXPECT_FALSE(request.GetFocus());
  EXPECT_EQ(request.GetCmdLine(), "");
}

TEST(LaunchAppMessage, DataRoundTrip) {
  LaunchAppMessage request;
  request.SetSequenceId(4);
  request.SetTargetSpecifier("app");
  request.SetCmdLine("--open \"a b.txt\" & <x>");
  request.SetFocus(true);
  EXPECT_NE(request.GetDecodedPayload().find(
                "<cmdLine>--open \"a b.txt\" &amp; &lt;x&gt;</cmdLine><focus>true</focus>"),
            std::string::npos);
  LaunchAppMessage read;
  read.SetData(DataOf(request).c_str());
  EXPECT_EQ(read.GetCmdLine(), "--open \"a b.txt\" & <x>");
  EXPECT_TRUE(read.GetFocus());
  EXPECT_EQ(read.GetTargetSpecifier(), "app");
}

TEST(LaunchAppMessage, OptionalChildren) {
  const struct {
    const char *rest;
    const char *cmdLine;
    bool focus;
  } cases[] = {
      {"", "old", false},  // no cmdLine: kept; no focus: cleared
      {"<cmdLine>new</cmdLine><focus>true</focus>", "new", true},
      {"<focus>True</focus>", "old", false},
      {"<focus> true</focus>", "old", false},
      {"<cmdLine/><focus>true</focus>", "", true},
  };
  for (const auto &c : cases) {
    LaunchAppMessage request;
    request.SetCmdLine("old");
    request.SetFocus(true);
    request.SetDecodedPayloadData(Wrapped(
        std::string("<sequenceId>1</sequenceId><targetSpecifier>t</targetSpecifier>") + c.rest));
    EXPECT_EQ(request.GetCmdLine(), c.cmdLine) << c.rest;
    EXPECT_EQ(request.GetFocus(), c.focus) << c.rest;
  }
}

TEST(LaunchAppMessage, MissingTargetLeavesCmdLineAndFocus) {
  LaunchAppMessage request;
  request.SetCmdLine("old");
  request.SetFocus(true);
  request.SetDecodedPayloadData(
      Wrapped("<sequenceId>1</sequenceId><cmdLine>new</cmdLine><focus>false</focus>"));
  EXPECT_EQ(request.GetCmdLine(), "old");
  EXPECT_TRUE(request.GetFocus());
}

TEST(LaunchAppMessage, AssignmentCopiesAllOwnFields) {
  LaunchAppMessage source;
  source.SetSequenceId(8);
  source.SetTargetSpecifier("t");
  source.SetCmdLine("c");
  source.SetFocus(true);
  LaunchAppMessage target;
  target = source;
  EXPECT_EQ(target.GetSequenceId(), 8u);
  EXPECT_EQ(target.GetTargetSpecifier(), "t");
  EXPECT_EQ(target.GetCmdLine(), "c");
  EXPECT_TRUE(target.GetFocus());
}

}  // namespace
