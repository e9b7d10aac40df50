// The stand-in broker of the Kestro bus; see BrokerProgram.
#include "BrokerProgram.h"

int main(int argc, char **argv) {
  return ostrel::kestro::broker::BrokerProgram::Main(argc, argv);
}
