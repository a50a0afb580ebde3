# What tq's two bridges are built with, and so whether tq has convert and
# mount. Each option is AUTO (built where its library is found), ON (the
# configuration fails without it) or OFF; either way the configuration says
# what it found, so a build without one is never a surprise.
set(TQ_CONVERT AUTO CACHE STRING "tq convert, through libarchive: AUTO, ON or OFF")
set(TQ_MOUNT AUTO CACHE STRING "tq mount, through libfuse3: AUTO, ON or OFF")
set_property(CACHE TQ_CONVERT PROPERTY STRINGS AUTO ON OFF)
set_property(CACHE TQ_MOUNT PROPERTY STRINGS AUTO ON OFF)

function(tq_bridge_wanted option result)
  string(TOUPPER "${${option}}" value)
  if(NOT value MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "${option} is AUTO, ON or OFF, not ${${option}}")
  endif()
  set(${result} ${value} PARENT_SCOPE)
endfunction()

# libarchive, loaded by convert alone. Debian has none for mingw, nor an
# s390x one without multiarch.
tq_bridge_wanted(TQ_CONVERT tq_convert_wanted)
set(TQ_HAVE_CONVERT OFF)
if(NOT tq_convert_wanted STREQUAL "OFF")
  find_package(LibArchive)
  if(LibArchive_FOUND)
    set(TQ_HAVE_CONVERT ON)
    # Loaded by the name the loader knows it by: the library's file name up
    # to its major version.
    get_filename_component(TQ_LIBARCHIVE_PATH "${LibArchive_LIBRARIES}" REALPATH)
    get_filename_component(tq_libarchive_file "${TQ_LIBARCHIVE_PATH}" NAME)
    string(REGEX MATCH "^lib[^.]+\\.so\\.[0-9]+" TQ_LIBARCHIVE_NAME "${tq_libarchive_file}")
    if(NOT TQ_LIBARCHIVE_NAME)
      set(TQ_LIBARCHIVE_NAME "${tq_libarchive_file}")
    endif()
    message(STATUS "tq convert: libarchive ${LibArchive_VERSION}")
  elseif(tq_convert_wanted STREQUAL "ON")
    message(FATAL_ERROR "TQ_CONVERT is ON, but libarchive is not found (Debian: libarchive-dev)")
  else()
    message(STATUS "tq convert: off (libarchive not found)")
  endif()
else()
  message(STATUS "tq convert: off (TQ_CONVERT=OFF)")
endif()

# libfuse3, linked by the mount bridge alone (Debian: libfuse3-dev); none for
# mingw, nor for s390x without multiarch.
tq_bridge_wanted(TQ_MOUNT tq_mount_wanted)
set(TQ_HAVE_MOUNT OFF)
find_path(TQ_FUSE3_INCLUDE_DIR fuse_lowlevel.h PATH_SUFFIXES fuse3)
find_library(TQ_FUSE3_LIBRARY fuse3)
if(NOT tq_mount_wanted STREQUAL "OFF")
  if(TQ_FUSE3_INCLUDE_DIR AND TQ_FUSE3_LIBRARY)
    set(TQ_HAVE_MOUNT ON)
    set(tq_fuse_version "")
    if(EXISTS ${TQ_FUSE3_INCLUDE_DIR}/fuse_common.h)
      file(STRINGS ${TQ_FUSE3_INCLUDE_DIR}/fuse_common.h tq_fuse_lines REGEX "#define FUSE_(MAJOR|MINOR)_VERSION ")
      string(REGEX REPLACE ".*FUSE_MAJOR_VERSION ([0-9]+).*" "\\1" tq_fuse_major "${tq_fuse_lines}")
      string(REGEX REPLACE ".*FUSE_MINOR_VERSION ([0-9]+).*" "\\1" tq_fuse_minor "${tq_fuse_lines}")
      set(tq_fuse_version " ${tq_fuse_major}.${tq_fuse_minor}")
    endif()
    message(STATUS "tq mount: libfuse3${tq_fuse_version}")
    # Where the installed tq finds the bridge, from its own folder: by the
    # full paths, which are the ones given where a folder is given absolute.
    file(RELATIVE_PATH TQ_FUSE_BRIDGE_INSTALLED ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/tq/mount)
  elseif(tq_mount_wanted STREQUAL "ON")
    message(FATAL_ERROR "TQ_MOUNT is ON, but libfuse3 is not found (Debian: libfuse3-dev)")
  else()
    message(STATUS "tq mount: off (libfuse3 not found)")
  endif()
else()
  message(STATUS "tq mount: off (TQ_MOUNT=OFF)")
endif()
