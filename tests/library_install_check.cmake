# Installs the build into a fresh prefix and builds the library's example against it, outside the
# source tree, twice: through the CMake package and through pkg-config. Both runs must print the
# same table, and the installed shared object must export the interface alone.
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DEXAMPLES=<examples/>
#         -DWORK=<scratch build dir> -DCXX=<compiler> -P library_install_check.cmake
file(REMOVE_RECURSE ${PREFIX} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${result}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The CMake package.
run(${CMAKE_COMMAND} -S ${EXAMPLES} -B ${WORK}/cmake -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/cmake)
file(GLOB_RECURSE shared ${PREFIX}/*/libterrax.so)
get_filename_component(libdir "${shared}" DIRECTORY)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/cmake/points)
set(table "${out}")
foreach(line "^terrax 1\\.[0-9]+\\.[0-9]+\n" "real48 +40\\.00 +0\\.00 -> +0\\.00 +0\\.00 mm"
             "x87 +30 280 mm: no solution" "precise +30 280 mm: outside the map")
  if(NOT table MATCHES "${line}")
    message(FATAL_ERROR "the example's table lacks \"${line}\":\n${table}")
  endif()
endforeach()

# pkg-config, the shared and the static form.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs terrax)
separate_arguments(flags UNIX_COMMAND "${out}")
file(MAKE_DIRECTORY ${WORK}/pkg)
run(${CXX} -std=c++20 ${EXAMPLES}/points.cpp ${flags} -o ${WORK}/pkg/points)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/pkg/points)
if(NOT out STREQUAL table)
  message(FATAL_ERROR "pkg-config build prints another table:\n${out}")
endif()
run(${PKG_CONFIG} --static --cflags --libs terrax)
string(REPLACE "-lterrax" "${libdir}/libterrax.a" static "${out}")
separate_arguments(flags UNIX_COMMAND "${static}")
run(${CXX} -std=c++20 ${EXAMPLES}/points.cpp ${flags} -o ${WORK}/pkg/points-static)
run(${WORK}/pkg/points-static)
if(NOT out STREQUAL table)
  message(FATAL_ERROR "the static build prints another table:\n${out}")
endif()

# Only the interface is exported: no symbol of the arithmetic's internals (namespace tx).
find_program(NM nm REQUIRED)
run(${NM} -D -C --defined-only ${shared})
if(out MATCHES "tx::")
  string(REGEX MATCH "[^\n]*tx::[^\n]*" first "${out}")
  message(FATAL_ERROR "${shared} exports internals, e.g. ${first}")
endif()
if(NOT out MATCHES "terrax::inverse")
  message(FATAL_ERROR "${shared} does not export terrax::inverse")
endif()
message(STATUS "the example built and ran against ${PREFIX}")
