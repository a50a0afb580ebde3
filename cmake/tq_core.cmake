# A library of the core: it calls no operating system and reads and writes
# through callbacks, so it builds anywhere, em++ for a page in the browser
# included. The core's check (core_check/) links every one.
function(tq_core_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TQ_CORE_LIBRARIES ${name})
endfunction()
