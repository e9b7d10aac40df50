#include "BrokerOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ostrel {
namespace kestro {
namespace broker {

namespace {

// A day at most: longer waits are mistakes, and steady-clock sums stay exact.
constexpr double kMaxSeconds = 86400;

// --verbose, a switch; its variable is 1 or 0.
constexpr const char *kVerboseVariable = "KESTRO_BROKER_VERBOSE";

enum class Kind { kText, kControlId, kSeconds, kPositiveSeconds };

struct Option {
  const char *name;         // "--idle"
  const char *environment;  // "KESTRO_BROKER_IDLE"
  Kind kind;
  std::string BrokerOptions::*text;  // the field of a text
  double BrokerOptions::*seconds;    // the field of a time
};

const Option kOptions[] = {
    {"--control-id", "KESTRO_BROKER_CONTROL_ID", Kind::kControlId, &BrokerOptions::controlId,
     nullptr},
    {"--apps", "KESTRO_BROKER_APPS", Kind::kText, &BrokerOptions::appsFile, nullptr},
    {"--log", "KESTRO_BROKER_LOG", Kind::kText, &BrokerOptions::logFile, nullptr},
    {"--idle", "KESTRO_BROKER_IDLE", Kind::kSeconds, nullptr, &BrokerOptions::idle},
    {"--hold", "KESTRO_BROKER_HOLD", Kind::kPositiveSeconds, nullptr, &BrokerOptions::hold},
    {"--grace", "KESTRO_BROKER_GRACE", Kind::kSeconds, nullptr, &BrokerOptions::grace},
    {"--request-timeout", "KESTRO_BROKER_REQUEST_TIMEOUT", Kind::kPositiveSeconds, nullptr,
     &BrokerOptions::requestTimeout},
};

bool ParseSeconds(const std::string &text, bool positive, double &seconds) {
  if (text.empty()) return false;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0 || value > kMaxSeconds) return false;
  if (positive && value <= 0) return false;
  seconds = value;
  return true;
}

// `from` names where the value came from in the error: the option or the
// variable.
bool Apply(const Option &option, const std::string &value, const char *from, BrokerOptions &options,
           std::string &error) {
  bool good = false;
  switch (option.kind) {
    case Kind::kControlId:
      good = BrokerOptions::IsValidControlId(value);
      break;
    case Kind::kText:
      good = !value.empty();
      break;
    case Kind::kSeconds:
    case Kind::kPositiveSeconds:
      good = ParseSeconds(value, option.kind == Kind::kPositiveSeconds, options.*option.seconds);
      break;
  }
  if (good && option.text) options.*option.text = value;
  if (!good) error = std::string("bad value for ") + from + ": '" + value + "'";
  return good;
}

}  // namespace

bool BrokerOptions::IsValidControlId(const std::string &id) {
  if (id.empty() || id[0] == '-') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(id.find('/', start), id.size());
    const std::string name = id.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
      if (!allowed) return false;
    }
    if (end == id.size()) return true;
    start = end + 1;
  }
}

bool BrokerOptions::Parse(const std::vector<std::string> &arguments, const Environment &environment,
                          BrokerOptions &options, std::string &error) {
  for (const Option &option : kOptions) {
    const char *value = environment ? environment(option.environment) : nullptr;
    if (value && *value && !Apply(option, value, option.environment, options, error)) return false;
  }
  const char *verbose = environment ? environment(kVerboseVariable) : nullptr;
  if (verbose && *verbose) {
    if (std::strcmp(verbose, "0") != 0 && std::strcmp(verbose, "1") != 0) {
      error = std::string("bad value for ") + kVerboseVariable + ": '" + verbose + "' (0 or 1)";
      return false;
    }
    options.verbose = *verbose == '1';
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--verbose") {
      options.verbose = true;
      continue;
    }
    const Option *match = nullptr;
    std::string value;
    bool inlineValue = false;
    for (const Option &option : kOptions) {
      const std::size_t length = std::strlen(option.name);
      if (argument.compare(0, length, option.name) != 0) continue;
      if (argument.size() == length) {
        match = &option;
      } else if (argument[length] == '=') {
        match = &option;
        value = argument.substr(length + 1);
        inlineValue = true;
      }
      if (match) break;
    }
    if (!match) {
      options.ignored.push_back(argument);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= arguments.size()) {
        error = std::string("option ") + match->name + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    if (!Apply(*match, value, match->name, options, error)) return false;
  }
  return true;
}

const char *BrokerOptions::Usage() {
  return "Usage: OstrelIPCBroker [options]\n"
         "The Kestro bus broker: hosts on this machine reach one another through it.\n"
         "\n"
         "  --control-id ID   control identifier; the socket is /tmp/ID-<user>, whose\n"
         "                    folders below /tmp must be the user's (or root's) alone\n"
         "                    (default: the built-in one)            KESTRO_BROKER_CONTROL_ID\n"
         "  --apps FILE       application table (XML) for the control requests\n"
         "                                                            KESTRO_BROKER_APPS\n"
         "  --log FILE        append log lines to FILE, a regular file of the user\n"
         "                    (made 0600; default: standard error)    KESTRO_BROKER_LOG\n"
         "  --idle SECONDS    exit after this long with no registration and no\n"
         "                    connection; 0: never (default 60)       KESTRO_BROKER_IDLE\n"
         "  --hold SECONDS    answer a poll without events after this long\n"
         "                    (default 30)                            KESTRO_BROKER_HOLD\n"
         "  --grace SECONDS   keep a registration this long after its poll's\n"
         "                    connection closed (default 6)           KESTRO_BROKER_GRACE\n"
         "  --request-timeout SECONDS\n"
         "                    end a connection whose request is not whole this\n"
         "                    long after its first byte (default 10)\n"
         "                                                 KESTRO_BROKER_REQUEST_TIMEOUT\n"
         "  --verbose         log every routed message, answered control request,\n"
         "                    endpoint list sent and poll that comes again (DEBUG);\n"
         "                    connections and registrations are logged always\n"
         "                                                            KESTRO_BROKER_VERBOSE=1\n"
         "  --help            this text\n"
         "\n"
         "Each option may also be given as --option=VALUE; the command line wins over\n"
         "the environment. Other arguments (such as -launchedbykestro PATH) are ignored.\n"
         "Exit status: 0 stopped (signal, idle, or another broker answers already),\n"
         "1 cannot listen or log safely, 2 bad option or value.\n";
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
