# Installs the build into a scratch prefix and checks that the programs and
# the manual pages (and the shell completions) land where users and shells
# look for them.
# -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS=a;b;c -DPAGES=man1/x.1;man5/y.5
# -DSHARED=bash-completion/completions/tq;... (below share/)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "missing bin/${program}")
  endif()
endforeach()
foreach(page IN LISTS PAGES)
  if(NOT EXISTS "${PREFIX}/share/man/${page}")
    message(FATAL_ERROR "missing share/man/${page}")
  endif()
endforeach()
foreach(shared IN LISTS SHARED)
  if(NOT EXISTS "${PREFIX}/share/${shared}")
    message(FATAL_ERROR "missing share/${shared}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed: ${PROGRAMS}; pages: ${PAGES}")
