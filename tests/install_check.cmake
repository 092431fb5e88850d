# Installs the build into a fresh prefix and checks what a user gets there: both programs, which
# run, and a manual page for each, which man renders without a warning.
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

find_program(MAN man REQUIRED)
foreach(program terraxon terrax87)
  string(TOUPPER ${program} upper)
  set(binary ${PREFIX}/bin/${program})
  if(NOT EXISTS ${binary} OR IS_DIRECTORY ${binary})
    message(FATAL_ERROR "not installed: ${binary}")
  endif()
  execute_process(COMMAND ${binary} --version RESULT_VARIABLE result OUTPUT_VARIABLE version
    INPUT_FILE /dev/null)
  if(NOT result EQUAL 0 OR NOT version MATCHES "^${upper} Version 1\\.4 \\(")
    message(FATAL_ERROR "${binary} --version: exit ${result}, \"${version}\"")
  endif()

  set(page ${PREFIX}/share/man/man1/${program}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "not installed: ${page}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80
    ${MAN} --warnings -l ${page}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l ${page}: exit ${result}\n${warnings}")
  endif()
  foreach(section "SYNOPSIS" "THE MENU" "THE COMMAND LINE" "FILE FORMATS" "EXIT STATUS"
                  "ENVIRONMENT" "${upper}\\(1\\)")
    if(NOT text MATCHES "${section}")
      message(FATAL_ERROR "${page} renders without \"${section}\"")
    endif()
  endforeach()
endforeach()
message(STATUS "installed and rendered: ${PREFIX}")

# The converter, where it is built: the program, its GDAL module, its page and its completion.
if(EXISTS ${BUILD_DIR}/terrax/terrax)
  foreach(file bin/terrax share/man/man1/terrax.1 share/man/man1/terrax-fit.1
               share/man/man1/terrax-plot.1 share/bash-completion/completions/terrax)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "not installed: ${PREFIX}/${file}")
    endif()
  endforeach()
  file(GLOB_RECURSE module ${PREFIX}/*/libterrax_gdal.so)
  if(NOT module)
    message(FATAL_ERROR "not installed: the GDAL module libterrax_gdal.so")
  endif()
  # The installed program finds its installed PNG renderer.
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "0 0"
    COMMAND ${PREFIX}/bin/terrax plot --graticule 30 --dpi 20 -o ${PREFIX}/origin.png
    RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT EXISTS ${PREFIX}/origin.png)
    message(FATAL_ERROR "installed terrax cannot draw a PNG: ${result} ${err}")
  endif()
  # The installed program finds its installed module: a GeoPackage from the origin.
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "0 0"
    COMMAND ${PREFIX}/bin/terrax inverse -q -o ${PREFIX}/origin.gpkg
    RESULT_VARIABLE result ERROR_VARIABLE err)
  if(result GREATER 1 OR NOT EXISTS ${PREFIX}/origin.gpkg)
    message(FATAL_ERROR "installed terrax cannot write a GeoPackage: ${result} ${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80
    ${MAN} --warnings -l ${PREFIX}/share/man/man1/terrax.1
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man -l terrax.1: exit ${result}\n${warnings}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80
    ${MAN} --warnings -l ${PREFIX}/share/man/man1/terrax-fit.1
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "FIT FILES")
    message(FATAL_ERROR "man -l terrax-fit.1: exit ${result}\n${warnings}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80
    ${MAN} --warnings -l ${PREFIX}/share/man/man1/terrax-plot.1
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "FAILED POINTS")
    message(FATAL_ERROR "man -l terrax-plot.1: exit ${result}\n${warnings}")
  endif()
endif()
