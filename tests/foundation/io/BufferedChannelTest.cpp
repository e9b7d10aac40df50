// Buffered reader and writer against a scripted inner channel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "ScriptedChannel.h"
#include "base/QKExceptions.h"
#include "data/IQKData.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/QKEndOfFile.h"
#include "io/QKTimeOut.h"
#include "system/QKSysError.h"

namespace iotest {
namespace {

using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKIllegalState;
using qkfoundation::base::QKNullPtr;
using qkfoundation::base::QKUnsupportedOperation;
using qkfoundation::io::IQKBufferedReader;
using qkfoundation::io::IQKBufferedWriter;
using qkfoundation::io::IQKChannel;
using qkfoundation::io::QKEndOfFile;
using Sizes = std::vector<std::size_t>;

// One run of requests through a reader with the given buffer size. A single chunk value, such as
// {3}, caps the inner reads for the whole run, and an empty list sets no cap.
struct ReadCase {
  const char *name;
  std::size_t bufferSize;
  std::size_t inputLength;
  Sizes innerChunks;  // most bytes one inner Read gives
  Sizes requests;
  Sizes returned;    // what each buffered Read returns
  Sizes innerCalls;  // the sizes the inner channel was asked for
};

class BufferedReadTest : public IoTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BufferedReadTest, InnerCallsAndBytes) {
  const ReadCase &c = GetParam();
  std::string input = Pattern(c.inputLength);
  auto inner = ScriptedChannel::Create(input);
  inner->readChunks = c.innerChunks;
  IQKChannel *reader = IQKBufferedReader::Reader(inner, c.bufferSize);

  std::string got;
  Sizes returned;
  for (std::size_t request : c.requests) {
    std::string part(request, '\0');
    std::size_t n = reader->Read(part.data(), request);
    returned.push_back(n);
    got.append(part, 0, n);
  }
  EXPECT_EQ(returned, c.returned);
  EXPECT_EQ(inner->readCalls, c.innerCalls);
  EXPECT_EQ(got, input.substr(0, got.size()));
}

// With nothing buffered, a request larger than the buffer goes to the inner channel directly,
// while a smaller rest refills the whole buffer. In DirectThenRefills 20 bytes are asked for and 5
// come; the other 15 are below 16, so three refills bring 5 each. A read goes on until it is full
// or an inner read gives 0, and that end is not remembered: EndOfStream asks for 8 again on its
// third read. In PageBuffer 9999 buffered bytes go out first and the other 10001 are read
// directly.
INSTANTIATE_TEST_SUITE_P(
    Table, BufferedReadTest,
    ::testing::Values(
        ReadCase{"SmallRequestsFromOneRefill", 8192, 20000, {}, {4, 4, 100}, {4, 4, 100}, {8192}},
        ReadCase{"LargeRequestGoesStraightThrough", 8192, 20000, {}, {10000}, {10000}, {10000}},
        ReadCase{"LargeRequestLoopsOverShortReads",
                 8192,
                 20000,
                 {3000},
                 {10000},
                 {10000},
                 {10000, 8192, 8192, 8192}},
        ReadCase{"DirectThenRefills", 16, 40, {5}, {20}, {20}, {20, 16, 16, 16}},
        ReadCase{"ShortOnlyAtEnd",
                 16,
                 40,
                 {5},
                 {20, 30},
                 {20, 20},
                 {20, 16, 16, 16, 30, 25, 20, 16, 16}},
        ReadCase{"EndOfStream", 8, 5, {}, {4, 4, 4}, {4, 1, 0}, {8, 8, 8}},
        ReadCase{"UnbufferedLoops", 0, 10, {3}, {10}, {10}, {10, 7, 4, 1}},
        ReadCase{"PageBuffer", 10000, 30000, {}, {1, 20000}, {1, 20000}, {10000, 10001}}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

struct WriteCase {
  const char *name;
  std::size_t bufferSize;
  Sizes writes;
  Sizes innerChunks;  // most bytes one inner Write takes
  Sizes callsBeforeFlush;
  // The whole list since the start, not just what Flush added.
  Sizes callsAfterFlush;
};

class BufferedWriteTest : public IoTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(BufferedWriteTest, InnerCallsAndBytes) {
  const WriteCase &c = GetParam();
  auto inner = ScriptedChannel::Create();
  inner->writeChunks = c.innerChunks;
  IQKChannel *writer = IQKBufferedWriter::Writer(inner, c.bufferSize);

  std::string sent;
  for (std::size_t size : c.writes) {
    std::string part = Pattern(sent.size() + size).substr(sent.size());
    EXPECT_EQ(writer->Write(part.data(), size), size);
    sent += part;
  }
  EXPECT_EQ(inner->writeCalls, c.callsBeforeFlush);
  writer->Flush();
  EXPECT_EQ(inner->writeCalls, c.callsAfterFlush);
  EXPECT_EQ(inner->flushes, 1);
  EXPECT_EQ(inner->output, sent);
}

// A write that fits waits in the buffer. One that does not fit sends the waiting bytes first and
// then waits itself if smaller than the buffer: 100 and 8100 exceed 8192, so 100 goes out and 8100
// stays until Flush. A write as large as the buffer goes straight through after any waiting bytes,
// as in 30 then 8192. Short inner writes are repeated with the rest, so 10 bytes at 3 a time give
// 10, 7, 4, 1. A buffer size of 0 passes both writes on at once.
INSTANTIATE_TEST_SUITE_P(
    Table, BufferedWriteTest,
    ::testing::Values(WriteCase{"FillThenPassOn", 8192, {100, 8100}, {}, {100}, {100, 8100}},
                      WriteCase{"FullBufferGoesStraightThrough", 8192, {8192}, {}, {8192}, {8192}},
                      WriteCase{
                          "WaitingBytesFirst", 8192, {10, 20, 8192}, {}, {30, 8192}, {30, 8192}},
                      WriteCase{"ThreeBytesPerInnerWrite",
                                16,
                                {10, 10},
                                {3},
                                {10, 7, 4, 1},
                                {10, 7, 4, 1, 10, 7, 4, 1}},
                      WriteCase{"LargeWriteLoops",
                                16,
                                {40},
                                {3},
                                {40, 37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1},
                                {40, 37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1}},
                      WriteCase{"Unbuffered", 0, {5, 5}, {}, {5, 5}, {5, 5}}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

using BufferedWriterTest = IoTest;

TEST_F(BufferedWriterTest, ThreeBytesPerInnerWriteLosesNothing) {
  auto inner = ScriptedChannel::Create();
  inner->writeChunks = {3};
  IQKChannel *writer = IQKBufferedWriter::Writer(inner, 8192);
  std::string input = Pattern(60000);
  // Sizes run 1, 4, 13, 40 and on, wrapping through the remainder. They stay between 1 and 9001,
  // so the loop cannot stall on 0, and the clip below fits the last one to the input.
  for (std::size_t at = 0, size = 1; at < input.size(); at += size, size = size * 3 % 9001 + 1) {
    size = std::min(size, input.size() - at);
    writer->Write(input.data() + at, size);
  }
  writer->Close();
  EXPECT_EQ(inner->output, input);
  EXPECT_EQ(inner->closes, 1);
}

TEST_F(BufferedWriterTest, FailedInnerWriteKeepsOnlyWhatDidNotGoOut) {
  auto inner = ScriptedChannel::Create();
  inner->writeChunks = {3};
  inner->failWritesAfter = 7;
  IQKChannel *writer = IQKBufferedWriter::Writer(inner, 16);
  std::string input = Pattern(20);
  writer->Write(input.data(), 10);
  // 10 more bytes do not fit beside the 10 waiting, so this write first sends those and fails
  // after 7. Bytes 7 to 9 stay waiting, and none of the new 10 are taken.
  EXPECT_THROW(writer->Write(input.data() + 10, 10), qkfoundation::system::QKSysError);
  EXPECT_EQ(inner->output, input.substr(0, 7));

  inner->failWritesAfter = SIZE_MAX;
  writer->Flush();
  EXPECT_EQ(inner->output, input.substr(0, 10));
  // The same 10 bytes are written again; had the failed call kept any of them, they would appear
  // twice.
  writer->Write(input.data() + 10, 10);
  writer->Flush();
  EXPECT_EQ(inner->output, input);
}

TEST_F(BufferedWriterTest, CloseFlushesAndClosesOnce) {
  auto inner = ScriptedChannel::Create();
  IQKChannel *writer = IQKBufferedWriter::Writer(inner, 64);
  writer->Write("abc", 3);
  writer->Close();
  // The second Close does nothing: one flush and one inner close are counted.
  writer->Close();
  EXPECT_EQ(inner->output, "abc");
  EXPECT_EQ(inner->flushes, 1);
  EXPECT_EQ(inner->closes, 1);
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { writer->Write("x", 1); }), "Channel Closed");
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { writer->Flush(); }), "Channel Closed");
}

TEST_F(BufferedWriterTest, WriterOperations) {
  auto inner = ScriptedChannel::Create();
  IQKChannel *writer = IQKBufferedWriter::Writer(inner, 64);
  char byte;
  EXPECT_EQ(MessageOf<QKUnsupportedOperation>([&] { writer->Read(&byte, 1); }),
            "Read() not supported");
  // The writer offers no handle of its own, while the channel id is the inner channel's.
  EXPECT_EQ(writer->OSHandle(), -1);
  EXPECT_EQ(writer->GetChannelId(), 42);
  EXPECT_THROW(IQKBufferedWriter::Writer(nullptr, 64), QKNullPtr);
  // SIZE_MAX is what -1 becomes as a size_t, hence the wording of the message.
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { IQKBufferedWriter::Writer(inner, SIZE_MAX); }),
            "size < 0");
}

using BufferedReaderTest = IoTest;

TEST_F(BufferedReaderTest, ReaderOperations) {
  auto inner = ScriptedChannel::Create("abcdef");
  IQKChannel *reader = IQKBufferedReader::Reader(inner, 4);
  char bytes[4];
  EXPECT_EQ(reader->Read(bytes, 0), 0u);
  // A read of zero bytes returns before the inner channel is asked, so it does not fill the
  // buffer.
  EXPECT_TRUE(inner->readCalls.empty());
  EXPECT_EQ(MessageOf<QKUnsupportedOperation>([&] { reader->Write("x", 1); }),
            "Write() not supported");
  EXPECT_EQ(reader->OSHandle(), -1);
  EXPECT_EQ(reader->GetChannelId(), 42);
  reader->Flush();
  reader->Close();
  EXPECT_EQ(inner->closes, 1);
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { reader->Read(bytes, 1); }), "Channel Closed");
  EXPECT_THROW(IQKBufferedReader::Reader(nullptr, 4), QKNullPtr);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { IQKBufferedReader::Reader(inner, SIZE_MAX); }),
            "size < 0");
}

using ChannelTest = IoTest;

TEST_F(ChannelTest, ReadFullyLoopsAndReportsTheEnd) {
  auto inner = ScriptedChannel::Create("0123456789");
  inner->readChunks = {3};
  char bytes[16] = {};
  inner->ReadFully(bytes, 10);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");
  EXPECT_EQ(inner->readCalls, (Sizes{10, 7, 4, 1}));

  // Zero bytes are complete at once, so neither the null pointer nor the used-up input matters.
  inner->ReadFully(nullptr, 0);
  try {
    inner->ReadFully(bytes, 1);
    ADD_FAILURE() << "no end of file";
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(Utf8(e.What()), "<End Of File>");
    EXPECT_EQ(e.GetChannelId(), 42);
  }
  // The input is used up by now, yet the errors are about the arguments, so these are checked
  // before the end can be noticed.
  EXPECT_THROW(inner->ReadFully(nullptr, 1), QKNullPtr);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { inner->ReadFully(bytes, SIZE_MAX); }), "length < 0");
}

TEST_F(ChannelTest, ReadUpToIsShortOnlyAtTheEnd) {
  auto inner = ScriptedChannel::Create("0123456789");
  inner->readChunks = {4};
  char bytes[16] = {};
  EXPECT_EQ(inner->ReadUpTo(bytes, 16), 10u);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");
  // The reads bring 4, 4, 2 and then 0. The 0 ends the loop, so a short result costs one extra
  // read, and the end is no error here, unlike in ReadFully.
  EXPECT_EQ(inner->readCalls, (Sizes{16, 12, 8, 6}));
  EXPECT_EQ(inner->ReadUpTo(nullptr, 0), 0u);
}

TEST_F(ChannelTest, ThrowFormsFormatTheirMessage) {
  try {
    QKEndOfFile::Throw("gone after %d bytes", 12);
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(Utf8(e.What()), "gone after 12 bytes");
    EXPECT_EQ(e.GetChannelId(), 0);
  }
  EXPECT_EQ(MessageOf<qkfoundation::io::QKTimeOut>(
                [] { qkfoundation::io::QKTimeOut::Throw("%s timed out", "Pipe operation"); }),
            "Pipe operation timed out");
  // A format the formatter refuses: its exception comes out.
  EXPECT_THROW(QKEndOfFile::Throw("%zu", std::size_t{1}), QKIllegalArgument);
  EXPECT_THROW(qkfoundation::io::QKTimeOut::Throw("%zu", std::size_t{1}), QKIllegalArgument);
}

TEST_F(ChannelTest, WriteFullyRefusesAChannelThatTakesNothing) {
  auto inner = ScriptedChannel::Create();
  // Two bytes are taken, then none. Throwing on the 0 keeps WriteFully from repeating the same
  // write forever.
  inner->writeChunks = {2, 0};
  // Preset to a wrong value, so the 2 seen below proves that the count is stored even when the
  // call throws.
  std::size_t written = 99;
  try {
    inner->WriteFully("abcdef", 6, &written);
    ADD_FAILURE() << "no exception";
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(e.GetChannelId(), 42);
  }
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(inner->output, "ab");
  inner->WriteFully(nullptr, 0);
}

TEST_F(ChannelTest, WriteDataIsOneWrite) {
  auto inner = ScriptedChannel::Create();
  inner->writeChunks = {3};
  EXPECT_THROW(inner->WriteData(nullptr), QKNullPtr);
  // One inner write and no loop: 3 of the 5 bytes go out, and the caller has to look at the result
  // to learn that 2 are left.
  EXPECT_EQ(inner->WriteData(qkfoundation::data::IQKData::Data("abcde", 5)), 3u);
  EXPECT_EQ(inner->writeCalls, (Sizes{5}));
}

}  // namespace
}  // namespace iotest
