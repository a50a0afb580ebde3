# Installation and the Debian packages. Everything installed belongs to a
# component, and each component becomes one package:
#   common -> tq-common     (tq(5), the format every page cites)
#   dos    -> tq-dos-tools  (tqmake, tqsplit, tqpak and their pages)
#   tq     -> tq            (the tq program and its page)
include(GNUInstallDirs)
find_program(TQ_GZIP gzip)

set(TQ_DEB_RELEASE 2)
set(TQ_DEB_MAINTAINER "The tq authors <maintainers@example.org>")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)

# Compresses SOURCE into OUTPUT at build time with gzip -9n (no name or time
# inside, so rebuilds give the same bytes).
function(tq_gzip_at_build source output)
  cmake_path(GET output FILENAME name)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -DGZIP=${TQ_GZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    COMMENT "Compressing ${name}" VERBATIM)
  string(MAKE_C_IDENTIFIER "tq_gzip_${output}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# tq_install_manual(PAGE COMPONENT): installs the manual page PAGE (a path
# from the top of the source tree, such as man/tq.1) in the folder of its
# section as part of COMPONENT, gzipped as Debian wants it where gzip exists.
function(tq_install_manual page component)
  cmake_path(ABSOLUTE_PATH page BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE source)
  cmake_path(GET source FILENAME name)
  cmake_path(GET source EXTENSION LAST_ONLY section)
  string(SUBSTRING ${section} 1 -1 section)
  set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
  if(TQ_GZIP)
    set(output ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
    tq_gzip_at_build(${source} ${output})
    install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
  else()
    install(FILES ${source} DESTINATION ${destination} COMPONENT ${component})
  endif()
endfunction()

# tq_install_package_docs(COMPONENT PACKAGE): the copyright file and the
# Debian changelog that every package carries in share/doc/PACKAGE.
function(tq_install_package_docs component package)
  set(TQ_DEB_PACKAGE ${package})
  set(TQ_DEB_VERSION ${PROJECT_VERSION}-${TQ_DEB_RELEASE})
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.Debian)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${changelog} @ONLY)
  if(TQ_GZIP)
    tq_gzip_at_build(${changelog} ${changelog}.gz)
    set(changelog ${changelog}.gz)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()

# Called last, once every component is known.
macro(tq_configure_packages)
  tq_install_package_docs(common tq-common)
  tq_install_package_docs(dos tq-dos-tools)
  if(TARGET tq)
    tq_install_package_docs(tq tq)
  endif()

  # One package a component, even while there is only one. What is installed
  # without a component (GoogleTest built from source) is no package's.
  get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL Unspecified)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tq)
  set(CPACK_PACKAGE_VENDOR "the tq authors")
  set(CPACK_PACKAGE_CONTACT "${TQ_DEB_MAINTAINER}")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TQ_DEB_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the programs really link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_STRIP_FILES ON)

  # tq(5) came in tq-dos-tools before 1.0.0-2: the package that holds it now
  # takes it over from those, and both programs' packages need it.
  set(tq_deb_version ${PROJECT_VERSION}-${TQ_DEB_RELEASE})
  set(CPACK_DEBIAN_COMMON_PACKAGE_NAME tq-common)
  set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_COMMON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_COMMON_PACKAGE_BREAKS "tq-dos-tools (<< ${tq_deb_version})")
  set(CPACK_DEBIAN_COMMON_PACKAGE_REPLACES "tq-dos-tools (<< ${tq_deb_version})")
  set(CPACK_DEBIAN_COMMON_DESCRIPTION
"manual page of the TQ archive format, for the TQ archivers
The manual page tq(5): the byte layout of a TQ file, its directory and its
two member layouts, and the one rule by which every tool tells the plain
layout from the framed one. The DOS-era tools and tq cite it.")
  set(CPACK_DEBIAN_DOS_PACKAGE_DEPENDS "tq-common (= ${tq_deb_version})")
  set(CPACK_DEBIAN_TQ_PACKAGE_DEPENDS "tq-common (= ${tq_deb_version})")

  # The first line of a description is the package's summary.
  set(CPACK_DEBIAN_DOS_PACKAGE_NAME tq-dos-tools)
  set(CPACK_DEBIAN_DOS_DESCRIPTION
"console archivers of the DOS era for TQ files
tqmake packs the files a list names into a TQ file, and tqsplit unpacks
one and writes the list of its members; both ask their questions on the
console and use the plain layout. tqpak builds and unpacks archives in the
framed layout from the command line. A TQ file is a directory of names and
offsets followed by the member data, without dates, attributes or
compression; tq(5), in tq-common, describes it.")
  set(CPACK_DEBIAN_TQ_PACKAGE_NAME tq)
  # tq loads libarchive while it runs, for convert, and libcrypto, for
  # --hash: the packages that hold them are named here, beside what the
  # linked libraries give.
  foreach(tq_loaded_path IN ITEMS "${TQ_LIBARCHIVE_PATH}" "${TQ_CRYPTO_PATH}")
    if(tq_loaded_path)
      execute_process(COMMAND dpkg-query -S "${tq_loaded_path}" OUTPUT_VARIABLE tq_loaded_owner
                      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX MATCH "^[^:]+" tq_loaded_package "${tq_loaded_owner}")
      if(tq_loaded_package)
        string(APPEND CPACK_DEBIAN_TQ_PACKAGE_DEPENDS ", ${tq_loaded_package}")
      endif()
    endif()
  endforeach()
  # libfuse3 comes through shlibdeps, from the bridge that links it; mounting
  # as a user takes fusermount3.
  if(TQ_HAVE_MOUNT)
    set(CPACK_DEBIAN_TQ_PACKAGE_RECOMMENDS fuse3)
  endif()
  set(CPACK_DEBIAN_TQ_DESCRIPTION
"list, check, extract, create and convert TQ archives
One command for TQ files of either layout, the plain one of tqmake and
tqsplit and the framed one of tqpak: it lists and checks archives, extracts
and creates them, converts one layout into the other, and mounts an archive
as a read-only folder.")
  include(CPack)
endmacro()
