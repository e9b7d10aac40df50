// The allocation-failure tests ask for impossible sizes and expect
// QKOutOfMemory; the sanitizers' allocators must then return null instead of
// ending the run. Options given in the environment still apply on top.
extern "C" {
__attribute__((used, visibility("default"))) const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}
__attribute__((used, visibility("default"))) const char *__tsan_default_options() {
  return "allocator_may_return_null=1";
}
}
