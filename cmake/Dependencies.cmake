# Third-party dependencies, all from Debian packages (see README).
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

# libb64 ships no pkg-config or CMake files.
find_path(B64_INCLUDE_DIR b64/encode.h REQUIRED)
find_library(B64_LIBRARY NAMES b64 REQUIRED)
add_library(b64 INTERFACE)
target_include_directories(b64 SYSTEM INTERFACE ${B64_INCLUDE_DIR})
target_link_libraries(b64 INTERFACE ${B64_LIBRARY})

find_package(Threads REQUIRED)
