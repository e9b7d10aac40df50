#ifndef KESTRO_TESTS_MESSAGE_SAMPLEMESSAGES_H
#define KESTRO_TESTS_MESSAGE_SAMPLEMESSAGES_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestro/KestroMessage.h"

namespace kestro_test {

// One message of every class, or a new empty one of every class, each with a
// name for test output.
struct NamedMessage {
  std::string name;
  std::function<std::unique_ptr<ostrel::kestro::api5::KestroMessage>()> make;
};

// New, empty messages of every class (control responses of every kind).
std::vector<NamedMessage> EmptyMessages();
// Messages of every class with every field filled, texts holding markup
// characters, blanks and references where the class has texts.
std::vector<NamedMessage> FilledMessages();

// A readable description of a message: type, scope, application id and
// version, and the data element.
std::string Describe(const ostrel::kestro::api5::KestroMessage &message);

}  // namespace kestro_test

#endif  // KESTRO_TESTS_MESSAGE_SAMPLEMESSAGES_H
