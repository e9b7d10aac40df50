// The application table of the control requests.

#include <gtest/gtest.h>

#include "AppTable.h"
#include "PoolTest.h"
#include "TempDir.h"

namespace brokertest {
namespace {

using ostrel::kestro::broker::AppTable;

class AppTableTest : public qkfoundation::testsupport::PoolTest {};

TEST_F(AppTableTest, EntriesInFileOrder) {
  AppTable table;
  std::string error;
  ASSERT_TRUE(
      AppTable::Parse("<?xml version='1.0'?><apps>"
                      "<app><specifier>b.one</specifier><path>/opt/one</path></app>"
                      "<other/>"
                      "<app><path>/opt/t&amp;wo</path><specifier> a.two </specifier></app>"
                      "</apps>",
                      table, error))
      << error;
  // Three elements stand under the root, but `<other/>` is skipped without an error, so two
  // entries remain, in document order.
  ASSERT_EQ(table.Entries().size(), 2u);
  EXPECT_EQ(table.Entries()[0].specifier, "b.one");
  // The blanks around the specifier are kept, so a lookup has to carry them too; in the path,
  // `&amp;` has become a plain `&`.
  EXPECT_EQ(table.Entries()[1].specifier, " a.two ");
  EXPECT_EQ(table.Entries()[1].executable, "/opt/t&wo");
  ASSERT_NE(table.Find("b.one"), nullptr);
  EXPECT_EQ(table.Find("b.one")->executable, "/opt/one");
  // Lookup is case-sensitive, and a miss gives null.
  EXPECT_EQ(table.Find("B.ONE"), nullptr);
  // The table still holds two entries here: a successful parse replaces them instead of adding to
  // them, and a root without applications is valid.
  EXPECT_TRUE(AppTable::Parse("<apps/>", table, error));
  EXPECT_TRUE(table.Entries().empty());
}

TEST_F(AppTableTest, BadTablesAreRefusedWithAReason) {
  struct Case {
    const char *xml;
    const char *error;
  };
  const Case cases[] = {
      {"<apps><app>", "not XML"},
      {"<applications/>", "no <apps> element"},
      {"<apps><app><path>/x</path></app></apps>", "<app> 1 has no specifier"},
      {"<apps><app><specifier>s</specifier></app></apps>", "<app> 1 (s) needs an absolute <path>"},
      {"<apps><app><specifier>s</specifier><path>bin/x</path></app></apps>",
       "<app> 1 (s) needs an absolute <path>"},
      {"<apps><app><specifier>s</specifier><path>/a</path></app>"
       "<app><specifier>s</specifier><path>/b</path></app></apps>",
       "specifier s appears twice"},
  };
  for (const Case &c : cases) {
    // A fresh table and error for each case, so no text left by the case before can satisfy the
    // exact comparison.
    AppTable table;
    std::string error;
    EXPECT_FALSE(AppTable::Parse(c.xml, table, error)) << c.xml;
    EXPECT_EQ(error, c.error) << c.xml;
  }
}

TEST_F(AppTableTest, FilesAreReadOrRefused) {
  qkfoundation::testsupport::TempDir dir("kestro-apps");
  AppTable table;
  std::string error;
  EXPECT_FALSE(AppTable::Load(dir / "missing.xml", table, error));
  // `rfind` with position 0 tests for a prefix only; whatever follows the path in the message is
  // left open.
  EXPECT_EQ(error.rfind("cannot read application table " + dir / "missing.xml", 0), 0u) << error;
  {
    std::FILE *file = std::fopen((dir / "big.xml").c_str(), "w");
    // One byte over the limit. Blanks alone are no table either, so the size message expected
    // below shows that the size is what gets reported.
    std::fputs(std::string(AppTable::kMaxFileSize + 1, ' ').c_str(), file);
    std::fclose(file);
  }
  EXPECT_FALSE(AppTable::Load(dir / "big.xml", table, error));
  EXPECT_NE(error.find("is larger than"), std::string::npos) << error;
}

}  // namespace
}  // namespace brokertest
