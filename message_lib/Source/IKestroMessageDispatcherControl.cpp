#include "kestro/IKestroMessageDispatcherControl.h"

namespace ostrel {
namespace kestro {
namespace api5 {

IKestroMessageDispatcherControl::~IKestroMessageDispatcherControl() = default;

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
