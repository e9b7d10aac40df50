/*
 * Checks how an error message reads its data element and writes it again. The error is handled as
 * plain text, expanded when read and escaped when written, while the fault is kept as a piece of
 * XML with its own tags. SetData takes both or neither, so incomplete input leaves the earlier
 * values in place. DataOf is the common way to get the written text, and it checks the reported
 * size at every use.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "kestro/ErrorMessage.h"

namespace {

using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::KestroMessage;

// The error message reports 15 bytes more than it writes.
std::string DataOf(const ErrorMessage &message) {
  const std::string data =
      kestro_test::Written(message.GetDataSize(), [&](char *out) { message.GetData(out); });
  // The 1 stands for the closing NUL. The check is non-fatal, so the text is still returned and
  // the calling test can go on.
  EXPECT_EQ(message.GetDataSize(), data.size() + 1 + 15);
  return data;
}

TEST(ErrorMessage, NewMessage) {
  ErrorMessage message;
  EXPECT_STREQ(ErrorMessage::TYPE, "kestro.ErrorMessage");
  EXPECT_STREQ(ErrorMessage::DESTINATION_UNREACHABLE_ERROR, "DestinationUnreachable");
  EXPECT_EQ(KESTRO_TEXT(message, GetType), "kestro.ErrorMessage");
  EXPECT_EQ(message.GetErrorSize(), 1u);
  EXPECT_EQ(message.GetFaultSize(), 1u);
  // The empty error element is written even in a new message, but without a fault there is no
  // fault element at all.
  EXPECT_EQ(DataOf(message), "<data><error></error></data>");
  // The text has 28 characters, so the size is 28 + 1 + 15 = 44.
  EXPECT_EQ(message.GetDataSize(), 44u);
}

TEST(ErrorMessage, ReadsErrorAndCompactFault) {
  ErrorMessage message;
  message.SetData(
      "<data>\n  <fault code=\"12\">\n    <reason>gone</reason>\n    <target>app</target>\n"
      "  </fault>\n  <error>DestinationUnreachable</error>\n</data>");
  EXPECT_EQ(KESTRO_TEXT(message, GetError), ErrorMessage::DESTINATION_UNREACHABLE_ERROR);
  // The line breaks and indentation between the elements are gone, while the attribute and the
  // texts inside are kept.
  const std::string fault = "<fault code=\"12\"><reason>gone</reason><target>app</target></fault>";
  EXPECT_EQ(KESTRO_TEXT(message, GetFault), fault);
  EXPECT_EQ(DataOf(message), "<data><error>DestinationUnreachable</error>" + fault + "</data>");
}

// An empty fault is not the same as no fault: it is stored as "<fault/>", whereas a new message
// has an empty fault text.
TEST(ErrorMessage, EmptyFaultIsStoredAsEmptyElementTag) {
  ErrorMessage message;
  message.SetData("<data><error/><fault></fault></data>");
  EXPECT_EQ(KESTRO_TEXT(message, GetError), "");
  EXPECT_EQ(KESTRO_TEXT(message, GetFault), "<fault/>");
}

TEST(ErrorMessage, ErrorTextIsExpandedAndWrittenEscaped) {
  ErrorMessage message;
  message.SetData("<data><error>a &amp; b &lt;c&gt;</error><fault>f &amp; g</fault></data>");
  EXPECT_EQ(KESTRO_TEXT(message, GetError), "a & b <c>");
  // The fault keeps its reference as written, because it goes back into the data element as markup
  // without a second escaping.
  EXPECT_EQ(KESTRO_TEXT(message, GetFault), "<fault>f &amp; g</fault>");
  EXPECT_EQ(DataOf(message),
            "<data><error>a &amp; b &lt;c&gt;</error><fault>f &amp; g</fault></data>");
  ErrorMessage again;
  // Reading the message's own output must give the same two values, so nothing is escaped or
  // expanded once too often.
  again.SetData(DataOf(message).c_str());
  EXPECT_EQ(KESTRO_TEXT(again, GetError), "a & b <c>");
  EXPECT_EQ(KESTRO_TEXT(again, GetFault), KESTRO_TEXT(message, GetFault));
}

TEST(ErrorMessage, IncompleteDataChangesNothing) {
  ErrorMessage message;
  message.SetData("<data><error>E</error><fault/></data>");
  // The inputs lack one or both elements, hold them one level too deep, have no data element
  // around them, or are cut off. The cast on nullptr gives the list a single element type, which
  // the loop needs to deduce it.
  for (const char *data : {static_cast<const char *>(nullptr), "", "<data><error>X</error></data>",
                           "<data><fault/></data>", "<data><x><error>X</error><fault/></x></data>",
                           "<error>X</error><fault/>", "<data><error>X</error><fault>"}) {
    // The same message is used for all inputs, so a stray "X" from one of them would show at once.
    message.SetData(data);
    EXPECT_EQ(KESTRO_TEXT(message, GetError), "E") << (data ? data : "null");
    EXPECT_EQ(KESTRO_TEXT(message, GetFault), "<fault/>");
  }
}

TEST(ErrorMessage, CopyAndAssignment) {
  ErrorMessage original;
  original.SetData("<data><error>E</error><fault a='1'/></data>");
  std::unique_ptr<KestroMessage> clone(original.Clone());
  // The cast to a reference throws if Clone returned some other message class, which fails the
  // test.
  const ErrorMessage &cloned = dynamic_cast<const ErrorMessage &>(*clone);
  EXPECT_EQ(KESTRO_TEXT(cloned, GetError), "E");
  // Attributes are written with double quotes, whichever kind the input used.
  EXPECT_EQ(KESTRO_TEXT(cloned, GetFault), "<fault a=\"1\"/>");

  ErrorMessage target;
  target = original;
  EXPECT_EQ(KESTRO_TEXT(target, GetError), "E");
  // Changing the source afterwards shows that the assigned message has its own copy of the error
  // text.
  original.SetData("<data><error>changed</error><fault/></data>");
  EXPECT_EQ(KESTRO_TEXT(target, GetError), "E");
}

}  // namespace
