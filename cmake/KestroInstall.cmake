# What `cmake --install` puts in place for hosts: libkestro.so with its soname
# links, the exported headers, the broker program, a CMake package
# (find_package(Kestro) gives Kestro::kestro) and a pkg-config file.
#
# The library is found by its consumers the usual way: a CMake consumer links
# the imported target's full path, so CMake puts the prefix's library folder
# into the consumer's build RPATH by itself (and into its install RPATH with
# CMAKE_INSTALL_RPATH_USE_LINK_PATH); a pkg-config consumer passes the
# variable libdir to -Wl,-rpath. libkestro.so itself needs no RPATH: what it
# links lies in the system's folders.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTRO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestro)

install(TARGETS kestro EXPORT KestroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kestro
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# The broker beside the library; hosts name it in the user's preference or
# start it by hand.
if(TARGET OstrelIPCBroker)
  install(TARGETS OstrelIPCBroker EXPORT KestroTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT KestroTargets NAMESPACE Kestro::
  DESTINATION ${KESTRO_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KestroConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KestroConfig.cmake
  INSTALL_DESTINATION ${KESTRO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KestroConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/KestroConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KestroConfigVersion.cmake
  DESTINATION ${KESTRO_INSTALL_CMAKEDIR})

# kestro.pc holds absolute paths, so it is written at install time, when the
# prefix is known (`cmake --install --prefix` may differ from the configured
# one).
install(CODE "
set(KESTRO_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/kestro.pc.in\")
set(KESTRO_PC_VERSION \"${PROJECT_VERSION}\")
set(KESTRO_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
set(KESTRO_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(KESTRO_PC_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPkgConfig.cmake)
