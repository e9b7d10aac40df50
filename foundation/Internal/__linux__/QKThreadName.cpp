#include "__linux__/QKThreadName.h"

#include <pthread.h>

#include <cstring>

namespace qkfoundation {
namespace posix {

int QKThreadNameLength(const char *name) noexcept {
  int length = static_cast<int>(strnlen(name, kQKThreadNameMaxBytes + 1));
  if (length <= kQKThreadNameMaxBytes) return length;
  length = kQKThreadNameMaxBytes;
  // Back off over continuation bytes to the start of the cut sequence.
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return length;
}

void QKSetCurrentThreadName(const char *name) noexcept {
  if (!name) return;
  char text[kQKThreadNameMaxBytes + 1];
  const int length = QKThreadNameLength(name);
  std::memcpy(text, name, static_cast<size_t>(length));
  text[length] = '\0';
  pthread_setname_np(pthread_self(), text);
}

}  // namespace posix
}  // namespace qkfoundation
