# Fails when libkestro.so exports a dynamic symbol outside ostrel::kestro
# (for instance a weak instance of a standard template): a host's own
# copy of such a symbol would be bound to the library's, or the other way.
# The mangled names are read: a demangled function template instance begins
# with its return type, so std::__do_uninit_copy<EndPoint const*, EndPoint*>
# reads as "ostrel::kestro::api5::EndPoint* std::...".
#   cmake -DNM=<nm> -DLIBRARY=<libkestro.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(foreign "")
foreach(line IN LISTS lines)
  # A member or object of ostrel::kestro (const members too), or the
  # typeinfo, typeinfo name or vtable of one of its classes.
  if(line STREQUAL "" OR line MATCHES " _Z(NK?|T[IS]N|TVN)6ostrel6kestro")
    continue()
  endif()
  string(APPEND foreign "${line}\n")
endforeach()
if(NOT foreign STREQUAL "")
  message(FATAL_ERROR "libkestro.so exports symbols outside ostrel::kestro:\n${foreign}")
endif()
list(LENGTH lines count)
message(STATUS "${count} exported symbols, all of ostrel::kestro")
