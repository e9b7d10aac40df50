# The program that foundation_system_tests starts through IQKProcess.
if(TARGET foundation_system_tests)
  add_executable(foundation_spawn_probe ${CMAKE_CURRENT_LIST_DIR}/SpawnProbe.cpp)
  target_link_libraries(foundation_spawn_probe PRIVATE kestro_options)
  add_dependencies(foundation_system_tests foundation_spawn_probe)
  target_compile_definitions(foundation_system_tests PRIVATE
    KESTRO_SPAWN_PROBE="$<TARGET_FILE:foundation_spawn_probe>")
endif()
