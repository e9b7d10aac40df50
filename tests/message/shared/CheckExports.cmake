# Fails when libkestro.so exports a dynamic symbol outside ostrel::kestro
# (for instance a weak instance of a standard template): a host's own
# copy of such a symbol would be bound to the library's, or the other way.
#   cmake -DNM=<nm> -DLIBRARY=<libkestro.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(foreign "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES " ostrel::kestro::" OR line MATCHES " (typeinfo|typeinfo name|vtable) for ostrel::kestro::")
    continue()
  endif()
  string(APPEND foreign "${line}\n")
endforeach()
if(NOT foreign STREQUAL "")
  message(FATAL_ERROR "libkestro.so exports symbols outside ostrel::kestro:\n${foreign}")
endif()
list(LENGTH lines count)
message(STATUS "${count} exported symbols, all of ostrel::kestro")
