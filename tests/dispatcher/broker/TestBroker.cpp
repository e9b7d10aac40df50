// The program the launch test installs as the broker, for the library to
// start when nothing answers at the control endpoint:
//
//   OstrelIPCBroker <folder>
//
// It writes its arguments to <folder>/launched and its process id to
// <folder>/pid, reads the control endpoint's path from <folder>/socket,
// binds it only after a moment (as a broker that starts slowly), answers the
// first long poll with one event and holds the later ones. The test ends it;
// it leaves by itself once the test process named in <folder>/test-pid is
// gone, or after a deadline.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>
#include <string>

#include "ScriptedBroker.h"
#include "base/IQKException.h"
#include "ncomm/NCPoolScope.h"

namespace {

constexpr useconds_t kLateBind = 300000;  // microseconds
constexpr useconds_t kLook = 50000;       // between looks at the test process
constexpr int kDeadlineLooks = 600;       // 30 s

void WriteAtOnce(const std::string &file, const std::string &text) {
  const std::string partial = file + ".partial";
  std::ofstream(partial) << text;
  std::rename(partial.c_str(), file.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  std::string launched = std::to_string(argc - 1) + "\n";
  for (int i = 1; i < argc; ++i) launched += std::string(argv[i]) + "\n";
  WriteAtOnce(folder + "/launched", launched);
  WriteAtOnce(folder + "/pid", std::to_string(::getpid()) + "\n");
  std::string socket;
  std::getline(std::ifstream(folder + "/socket"), socket);
  pid_t test = 0;
  std::ifstream(folder + "/test-pid") >> test;
  ::usleep(kLateBind);

  qkfoundation::ncomm::NCPoolScope pool;
  try {
    kestro_test::ScriptedBroker broker(socket);
    broker.QueueEvents(0, "hello",
                       {kestro_test::BrokerEvent("kestro.test.Hello", "broker.app", "9.9")});
    for (int look = 0; look < kDeadlineLooks; ++look) {
      if (test <= 0 || (::kill(test, 0) != 0 && errno == ESRCH)) break;
      ::usleep(kLook);
    }
  } catch (qkfoundation::base::IQKException &e) {
    e.Log(qkfoundation::util::IQKLog::ERROR);
    return 1;
  }
  return 0;
}
