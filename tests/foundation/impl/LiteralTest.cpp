#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StringTestSupport.h"
#include "data/QKStringLiteral.h"
#include "data/UTF16Factory.h"
#include "data/UTF16String.h"
#include "impl/QKLiteral.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKString;
using data::QKStringMakeLiteral;

// Made while the test program's statics are initialised, before main.
IQKString *const gStaticLiteral = QK_LITERAL("static-init literal");
const int gCountAtStaticInit = data::QKStringLiteralCount();

class Literals : public PoolTest {};

TEST_F(Literals, WorkDuringStaticInitialisation) {
  EXPECT_GE(gCountAtStaticInit, 1);
  EXPECT_EQ(QK_LITERAL("static-init literal"), gStaticLiteral);
  EXPECT_EQ(gStaticLiteral->Length(), 19);
}

TEST_F(Literals, EqualTextGivesTheSameObjectWithTheFirstPointer) {
  static const char first[] = "literal-identity";
  static const char second[] = "literal-identity";
  ASSERT_NE(static_cast<const void *>(first), static_cast<const void *>(second));
  IQKString *a = QKStringMakeLiteral(first, std::strlen(first));
  IQKString *b = QKStringMakeLiteral(second, std::strlen(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->UTF8String(), first);
}

TEST_F(Literals, PrefixesAreDistinctLiterals) {
  IQKString *shorter = QK_LITERAL("prefix");
  IQKString *longer = QK_LITERAL("prefix-and-more");
  EXPECT_NE(shorter, longer);
  EXPECT_EQ(shorter->Length(), 6);
  EXPECT_EQ(QK_LITERAL("prefix"), shorter);
}

TEST_F(Literals, CollidingHashesProbeOnAndAreFoundAgain) {
  // Texts whose hashes share the low 9 bits, the cache's slot.
  std::map<uint32_t, std::vector<std::string>> bySlot;
  std::vector<std::string> texts;
  for (int i = 1000; texts.empty() && i < 10000; ++i) {
    const std::string text = "collide-" + std::to_string(i);
    std::vector<std::string> &same = bySlot[IQKString::Format("%s", text.c_str())->Hash() % 512];
    same.push_back(text);
    if (same.size() == 3) texts = same;
  }
  ASSERT_EQ(texts.size(), 3u);
  std::vector<IQKString *> literals;
  for (const std::string &text : texts) {
    // Literals borrow their text for the rest of the process.
    literals.push_back(QKStringMakeLiteral(Persistent(text), text.size()));
  }
  EXPECT_NE(literals[0], literals[1]);
  EXPECT_NE(literals[1], literals[2]);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string again = texts[i];
    EXPECT_EQ(QKStringMakeLiteral(again.c_str(), again.size()), literals[i]);
  }
}

TEST_F(Literals, TheEmptyStringIsOneImmortalLiteral) {
  IQKString *empty = IQKString::String();
  EXPECT_EQ(IQKString::String(), empty);
  EXPECT_EQ(QK_LITERAL(""), empty);
  EXPECT_EQ(empty->Hash(), 0u);
  base::QKRef<IQKString> utf16 = base::QKAdopt<IQKString>(
      data::UTF16Factory::Create(static_cast<const unsigned short *>(nullptr), 0));
  EXPECT_TRUE(empty->Equals(utf16));
  EXPECT_TRUE(utf16->Equals(empty));
}

TEST_F(Literals, CountingDoesNothing) {
  IQKString *literal = QK_LITERAL("immortal");
  EXPECT_EQ(literal->RetainCount(), 666);
  for (int i = 0; i < 3; ++i) {
    literal->Retain();
    literal->Release();
    literal->Release();
    literal->AutoRelease();
  }
  EXPECT_EQ(literal->Copy(), literal);
  EXPECT_EQ(literal->RetainCount(), 666);
  EXPECT_STREQ(literal->UTF8String(), "immortal");
}

TEST_F(Literals, ThreadsAskingForTheSameTextGetOneObject) {
  std::atomic<bool> go{false};
  std::vector<IQKString *> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      seen[t] = QK_LITERAL("raced literal");
      for (int i = 0; i < 200; ++i) QK_LITERAL("raced literal");
    });
  }
  go = true;
  for (std::thread &thread : threads) thread.join();
  for (IQKString *literal : seen) EXPECT_EQ(literal, seen[0]);
}

// After 384 distinct literals the next new text ends the process; texts in
// the cache are still found until then. The fatal line is written after the
// lock is released, so interning while logging cannot deadlock.
TEST(LiteralsDeathTest, OverrunEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        int made = data::QKStringLiteralCount();
        for (int i = 0; made < impl::QKLiteralCache::kMaxLiterals; ++i) {
          const char *text = Persistent("filler-" + std::to_string(i));
          QKStringMakeLiteral(text, std::strlen(text));
          made = data::QKStringLiteralCount();
        }
        if (QK_LITERAL("") != IQKString::String()) std::abort();
        QK_LITERAL("one too many");
      },
      "Fatal error in .*QKLiteralCache::Add.*\n - Literal Cache overrun!");
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
