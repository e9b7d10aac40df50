// The options of the program and their environment variables.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BrokerOptions.h"

namespace brokertest {
namespace {

using ostrel::kestro::broker::BrokerOptions;

// These tests call BrokerOptions directly, without starting a process. The Parse helper passes the
// arguments and a map that stands for the environment, and returns the result, the options and the
// error text together. The cases cover defaults, the command line winning over variables, the
// exact error messages, which control identifiers are valid, and the usage text. No real
// environment variable is read through the helper, so the outcome does not depend on the machine.
struct Parsed {
  bool ok;
  BrokerOptions options;
  std::string error;
};

Parsed Parse(const std::vector<std::string> &arguments,
             const std::map<std::string, std::string> &environment = {}) {
  Parsed parsed;
  parsed.ok = BrokerOptions::Parse(
      arguments,
      [&](const char *name) -> const char * {
        // An absent variable gives null and an empty one gives a pointer to "", so both cases can
        // be tested. The pointer refers into `environment`, which outlives the call to Parse.
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      parsed.options, parsed.error);
  return parsed;
}

// Arguments that are not options are no error: they are collected in `ignored`, in the order
// given.
TEST(OptionsTest, DefaultsAndTheLaunchArgument) {
  const Parsed parsed = Parse({"-launchedbykestro /opt/example/bin/editor", "extra"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.controlId, "");
  EXPECT_EQ(parsed.options.idle, 60);
  EXPECT_EQ(parsed.options.hold, 30);
  EXPECT_EQ(parsed.options.grace, 6);
  EXPECT_EQ(parsed.options.requestTimeout, 10);
  EXPECT_FALSE(parsed.options.help);
  EXPECT_EQ(parsed.options.ignored,
            (std::vector<std::string>{"-launchedbykestro /opt/example/bin/editor", "extra"}));
}

TEST(OptionsTest, CommandLineWinsOverTheEnvironment) {
  // Both spellings of an option are used, with a space and with an equals sign. Idle is set twice,
  // 5 here and 9 in the environment, and 5 wins; settings given only in the environment, such as
  // the grace of 0, still apply.
  const Parsed parsed = Parse({"--idle", "5", "--control-id=x.y.ctrl", "--hold", "0.25"},
                              {{"KESTRO_BROKER_IDLE", "9"},
                               {"KESTRO_BROKER_CONTROL_ID", "env.ctrl"},
                               {"KESTRO_BROKER_APPS", "/etc/apps.xml"},
                               {"KESTRO_BROKER_LOG", "/var/log/broker.log"},
                               {"KESTRO_BROKER_GRACE", "0"},
                               {"KESTRO_BROKER_REQUEST_TIMEOUT", "0.5"},
                               {"KESTRO_BROKER_HOLD", ""}});  // empty: as if unset
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.idle, 5);
  EXPECT_EQ(parsed.options.controlId, "x.y.ctrl");
  EXPECT_EQ(parsed.options.appsFile, "/etc/apps.xml");
  EXPECT_EQ(parsed.options.logFile, "/var/log/broker.log");
  EXPECT_EQ(parsed.options.grace, 0);
  // Exact comparison works here because 0.5 and 0.25 have exact binary forms.
  EXPECT_EQ(parsed.options.requestTimeout, 0.5);
  EXPECT_EQ(parsed.options.hold, 0.25);
}

TEST(OptionsTest, VerboseIsASwitchOrAVariableOfOneOrZero) {
  struct Case {
    std::vector<std::string> arguments;
    const char *variable;  // null: unset
    bool verbose;
  };
  // The variable cannot turn the switch off: --verbose with "0" is still verbose. An empty
  // variable counts as unset.
  const Case cases[] = {
      {{}, nullptr, false},
      {{"--verbose"}, nullptr, true},
      {{}, "1", true},
      {{}, "0", false},
      {{}, "", false},
      {{"--verbose"}, "0", true},
      {{"--idle", "5"}, "1", true},
  };
  for (const Case &c : cases) {
    std::map<std::string, std::string> environment;
    // The key is added only for a non-null value, so the first two cases really run without the
    // variable.
    if (c.variable) environment["KESTRO_BROKER_VERBOSE"] = c.variable;
    const Parsed parsed = Parse(c.arguments, environment);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.verbose, c.verbose) << (c.variable ? c.variable : "unset");
    EXPECT_TRUE(parsed.options.ignored.empty());
  }
}

TEST(OptionsTest, BadOptionsAndValuesSayWhich) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    const char *error;
  };
  // Zero is refused for hold and request timeout but accepted for grace, as the test of precedence
  // shows. "nan" needs its own case because NaN compares false with every bound, so a plain range
  // check can let it through. An empty value is an error on the command line (--log=), unlike an
  // empty variable.
  const Case cases[] = {
      {{"--idle"}, {}, "option --idle needs a value"},
      {{"--apps"}, {}, "option --apps needs a value"},
      {{"--idle", "1e9"}, {}, "bad value for --idle: '1e9'"},
      {{"--idle", "nan"}, {}, "bad value for --idle: 'nan'"},
      {{"--idle", "3s"}, {}, "bad value for --idle: '3s'"},
      {{"--hold", "0"}, {}, "bad value for --hold: '0'"},
      {{"--grace", "-0.5"}, {}, "bad value for --grace: '-0.5'"},
      {{"--request-timeout", "0"}, {}, "bad value for --request-timeout: '0'"},
      {{"--log="}, {}, "bad value for --log: ''"},
      {{}, {{"KESTRO_BROKER_GRACE", "soon"}}, "bad value for KESTRO_BROKER_GRACE: 'soon'"},
      {{"--control-id", "a/../b"}, {}, "bad value for --control-id: 'a/../b'"},
      {{},
       {{"KESTRO_BROKER_VERBOSE", "yes"}},
       "bad value for KESTRO_BROKER_VERBOSE: 'yes' (0 or 1)"},
  };
  for (const Case &c : cases) {
    const Parsed parsed = Parse(c.arguments, c.environment);
    EXPECT_FALSE(parsed.ok) << c.error;
    // The whole message is compared, so a change of wording or quoting in the parser must be made
    // here too.
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The rules go by path component: "." and ".." are refused as whole components, while a name that
// merely starts with a dot passes, as in "a/.b".
TEST(OptionsTest, ControlIdentifiersNameASocketBelowTmpOnly) {
  for (const char *good : {"com.ostrel.kestro.OstrelIPCBroker.ctrl", "a", "A_b-9.ctrl",
                           "kestro-test-Ab12/broker.ctrl", "a/b/c", ".hidden", "a/.b"}) {
    EXPECT_TRUE(BrokerOptions::IsValidControlId(good)) << good;
  }
  // Empty components fail as well, whether from a leading, doubled or trailing slash. A hyphen is
  // refused at the start ("-x") but allowed inside a name ("A_b-9.ctrl").
  for (const char *bad : {"", ".", "..", "../x", "a/../b", "a/..", "a/./b", "/abs", "a//b", "a/",
                          "-x", "a b", "a\nb", "\xC3\xA9", "a\\b"}) {
    EXPECT_FALSE(BrokerOptions::IsValidControlId(bad)) << bad;
  }
}

TEST(OptionsTest, HelpIsAskedForAndNamesEveryOption) {
  EXPECT_TRUE(Parse({"--help"}).options.help);
  const std::string usage = BrokerOptions::Usage();
  // A new option or variable has to be added to this list by hand, since nothing here derives it
  // from the parser.
  for (const char *name :
       {"--control-id", "--apps", "--log", "--idle", "--hold", "--grace", "--request-timeout",
        "--verbose", "--help", "KESTRO_BROKER_CONTROL_ID", "KESTRO_BROKER_APPS",
        "KESTRO_BROKER_LOG", "KESTRO_BROKER_IDLE", "KESTRO_BROKER_HOLD", "KESTRO_BROKER_GRACE",
        "KESTRO_BROKER_REQUEST_TIMEOUT", "KESTRO_BROKER_VERBOSE"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace brokertest
