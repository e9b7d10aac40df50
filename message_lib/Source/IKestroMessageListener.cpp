#include "kestro/IKestroMessageListener.h"

namespace ostrel {
namespace kestro {
namespace api5 {

IKestroMessageListener::~IKestroMessageListener() = default;

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
