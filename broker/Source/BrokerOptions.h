#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostrel {
namespace kestro {
namespace broker {

// How the broker was asked to run: from its environment variables, then
// its command line. Arguments it does not know (the launch argument
// "-launchedbykestro <host path>" among them) are kept aside and ignored.
struct BrokerOptions {
  // Empty: the built-in control identifier.
  std::string controlId;
  // The application table (an XML file); empty: none.
  std::string appsFile;
  // Where log lines go; empty: standard error.
  std::string logFile;
  // Seconds without a registration and without a connection before the
  // broker exits; 0: never.
  double idle = 60;
  // Seconds a poll waits for events before it is answered without any.
  double hold = 30;
  // Seconds a registration outlives its poll's connection, longer than the
  // library's back-off after a failed pass (5.1 s).
  double grace = 6;
  // Seconds from a request's first byte to its last before its connection
  // ends, as long as a blocked send waits.
  double requestTimeout = 10;
  // Per-message log lines (routed messages, answered control requests,
  // endpoint lists sent, polls again) at DEBUG are written too.
  bool verbose = false;
  bool help = false;
  std::vector<std::string> ignored;

  // The environment as Parse reads it: the value of a variable, or null.
  using Environment = std::function<const char *(const char *name)>;

  // Reads `arguments` (the program's name left out) over the environment.
  // False with a one-line `error` for a known option without a value or
  // with a bad value.
  static bool Parse(const std::vector<std::string> &arguments, const Environment &environment,
                    BrokerOptions &options, std::string &error);
  // The text of --help.
  static const char *Usage();
  // A control identifier names a socket below /tmp and nowhere else: names
  // of letters, digits, '.', '-' and '_', joined by '/' (a folder below
  // /tmp, as tests use one of their own), none of them empty, "." or "..",
  // the first not beginning with '-'.
  static bool IsValidControlId(const std::string &id);
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
