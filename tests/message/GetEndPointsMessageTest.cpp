/*
 * Checks the message that asks for a refresh of end points and carries back a source end point
 * with a list of results. List builds the data element from raw pieces, SetData reads it, and the
 * tests look at the outcome through ResultOf, Refresh or the data written again. Reading has two
 * levels of strictness: a missing element makes SetData change nothing, while an element that is
 * present but empty or unexpected falls back to a default. Copies must own their results, because
 * the list is held per message.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/GetEndPointsMessageAccess.h"
#include "kestro/GetEndPointsMessage.h"

namespace {

using kestro_test::DataOf;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::INVALID_ENDPOINT;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::GetEndPointsMessageAccess;

// Only the ID varies, so it alone tells the end points of a test apart.
EndPoint MakeEndPoint(const char *id) {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId("app");
  endPoint.SetAppVersion("1");
  return endPoint;
}

std::string Xml(const EndPoint &endPoint) {
  return kestro_test::XmlOf(endPoint);
}

// The count has to be asked first, since GetResult fills an array that the caller provides. With
// no results the vector's pointer may be null, which GetResult accepts.
std::vector<EndPoint> ResultOf(const GetEndPointsMessage &message) {
  std::vector<EndPoint> result(message.GetResultCount());
  message.GetResult(result.data());
  return result;
}

bool Refresh(const GetEndPointsMessage &message) {
  return GetEndPointsMessageAccess::IsRefreshEndPoints(message);
}

// The pieces are put in without escaping or checks, so a test can pass no source, two sources or
// foreign elements between the end points.
std::string List(const char *flag, const std::string &source, const std::string &endPoints) {
  return std::string("<data><refreshEndPoints>") + flag + "</refreshEndPoints><result><source>" +
         source + "</source><endPoints>" + endPoints + "</endPoints></result></data>";
}

TEST(GetEndPointsMessage, RefreshRequestIsGolden) {
  GetEndPointsMessage message;
  EXPECT_STREQ(GetEndPointsMessage::TYPE, "kestro.GetEndPoints");
  EXPECT_EQ(KESTRO_TEXT(message, GetType), "kestro.GetEndPoints");
  EXPECT_FALSE(Refresh(message));
  // Taken before the flag is set: "false" is one character longer than "true", so the size goes
  // from 220 to 219.
  const unsigned long sizeBefore = message.GetDataSize();
  message.SetRefreshEndPoints();
  EXPECT_TRUE(Refresh(message));
  const std::string data = DataOf(message);
  // Without a source the invalid end point is written in its place, and the empty list still gets
  // its element.
  EXPECT_EQ(data,
            "<data><refreshEndPoints>true</refreshEndPoints><result><source><endPoint>"
            "<endPointId>INVALID</endPointId><appId>INVALID</appId><appVersion>INVALID"
            "</appVersion></endPoint></source><endPoints></endPoints></result></data>");
  EXPECT_EQ(data.size(), 218u);
  EXPECT_EQ(message.GetDataSize(), 219u);
  EXPECT_EQ(sizeBefore, 220u);
}

TEST(GetEndPointsMessage, ReadsAList) {
  GetEndPointsMessage message;
  // Between the wanted end points stand an unknown element, loose text and an end point nested in
  // another element. Only direct children of the list count, so "9" is left out and the order is
  // 1, 2, 3.
  message.SetData(List("true", Xml(MakeEndPoint("own")),
                       Xml(MakeEndPoint("1")) + "<x/>" + Xml(MakeEndPoint("2")) + "text<y>" +
                           Xml(MakeEndPoint("9")) + "</y>" + Xml(MakeEndPoint("3")))
                      .c_str());
  EXPECT_TRUE(Refresh(message));
  EXPECT_EQ(message.GetSourceEndPoint(), MakeEndPoint("own"));
  const std::vector<EndPoint> result = ResultOf(message);
  // This has to stop the test on failure, because the next lines index the vector.
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], MakeEndPoint("1"));
  EXPECT_EQ(result[1], MakeEndPoint("2"));
  EXPECT_EQ(result[2], MakeEndPoint("3"));

  GetEndPointsMessage again;
  again.SetData(DataOf(message).c_str());
  // The skipped pieces are not written again, so the texts are compared after one pass through the
  // message.
  EXPECT_EQ(DataOf(again), DataOf(message));
}

TEST(GetEndPointsMessage, FlagIsTrueOnlyForExactTrue) {
  for (const char *flag : {"TRUE", " true ", "1", "", "false"}) {
    GetEndPointsMessage message;
    // The flag starts as true, so a false result shows that SetData really replaced it.
    message.SetRefreshEndPoints();
    message.SetData(List(flag, Xml(MakeEndPoint("own")), "").c_str());
    EXPECT_FALSE(Refresh(message)) << flag;
    // An unusual flag is no reading error: the source from the same data must still arrive.
    EXPECT_EQ(message.GetSourceEndPoint(), MakeEndPoint("own")) << flag;
  }
}

TEST(GetEndPointsMessage, EmptySourceOrListStillReads) {
  GetEndPointsMessage message;
  // The source element is there but holds no end point. The source becomes invalid while the flag
  // and the list are read as usual.
  message.SetData(List("true", "", Xml(MakeEndPoint("1"))).c_str());
  EXPECT_EQ(message.GetSourceEndPoint(), INVALID_ENDPOINT);
  EXPECT_EQ(message.GetResultCount(), 1u);
  EXPECT_TRUE(Refresh(message));

  message.SetData(List("false", Xml(MakeEndPoint("1")) + Xml(MakeEndPoint("2")), "").c_str());
  EXPECT_EQ(message.GetSourceEndPoint(), INVALID_ENDPOINT);  // two sources: none
  // The message held one result from the data before, so this also shows that an empty list clears
  // the old one.
  EXPECT_EQ(message.GetResultCount(), 0u);
  EndPoint untouched = MakeEndPoint("u");
  // With no results nothing is written, and the caller's end point keeps its value.
  message.GetResult(&untouched);
  EXPECT_EQ(untouched, MakeEndPoint("u"));
  message.GetResult(nullptr);
}

TEST(GetEndPointsMessage, IncompleteDataChangesNothing) {
  GetEndPointsMessage message;
  const std::string good = List("true", Xml(MakeEndPoint("own")), Xml(MakeEndPoint("1")));
  message.SetData(good.c_str());
  // The flag "false" and the source "x" differ from the good data, so a partial update would
  // change the written text.
  const std::string source = "<source>" + Xml(MakeEndPoint("x")) + "</source>";
  // In order: no source, the flag inside the result, no list, source and list outside the result,
  // no XML, and good data whose end tag is cut to "</da". A missing source is refused, unlike the
  // empty one, which reads as invalid.
  for (const std::string &data :
       {std::string("<data><refreshEndPoints>false</refreshEndPoints><result><endPoints/>"
                    "</result></data>"),
        "<data><result><refreshEndPoints>false</refreshEndPoints>" + source +
            "<endPoints/></result></data>",
        "<data><refreshEndPoints>false</refreshEndPoints><result>" + source + "</result></data>",
        "<data><refreshEndPoints>false</refreshEndPoints>" + source + "<endPoints/></data>",
        std::string("garbage"), good.substr(0, good.size() - 3)}) {
    message.SetData(data.c_str());
    EXPECT_EQ(DataOf(message), good) << data;
  }
  message.SetData(nullptr);
  EXPECT_EQ(DataOf(message), good);
}

TEST(GetEndPointsMessage, CopiesOwnTheirResults) {
  auto original = std::make_unique<GetEndPointsMessage>();
  original->SetData(List("true", Xml(MakeEndPoint("own")), Xml(MakeEndPoint("1"))).c_str());
  std::unique_ptr<GetEndPointsMessage> clone(
      dynamic_cast<GetEndPointsMessage *>(original->Clone()));
  GetEndPointsMessage assigned;
  assigned = *original;
  // The original is destroyed before its copies are read. A copy that shared its array would now
  // point to freed memory.
  original.reset();
  for (const GetEndPointsMessage *copy : {clone.get(), &assigned}) {
    ASSERT_EQ(copy->GetResultCount(), 1u);
    EXPECT_EQ(ResultOf(*copy)[0], MakeEndPoint("1"));
    EXPECT_EQ(copy->GetSourceEndPoint(), MakeEndPoint("own"));
    EXPECT_TRUE(Refresh(*copy));
  }
}

}  // namespace
