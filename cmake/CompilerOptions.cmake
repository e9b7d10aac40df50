# Warnings and sanitizers for the project's own targets.
add_library(kestro_options INTERFACE)
target_compile_options(kestro_options INTERFACE -Wall -Wextra)

if(KESTRO_SANITIZE)
  set(_san -fsanitize=${KESTRO_SANITIZE} -fno-omit-frame-pointer)
  if(NOT KESTRO_SANITIZE STREQUAL "thread")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# Symbols are bound at load time: a forked child then never enters the
# dynamic loader (and its locks) between fork and exec.
set(KESTRO_BIND_NOW_LINK_OPTIONS -Wl,-z,now -Wl,-z,relro)
# Executables export their symbols so that stack traces can name functions.
set(KESTRO_EXE_LINK_OPTIONS -rdynamic ${KESTRO_BIND_NOW_LINK_OPTIONS})
