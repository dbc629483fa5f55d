# Installation and packages: the executables, their manual pages and bash
# completion, and the documentation; on Linux two Debian packages (cpack -G
# DEB), on Windows a zip (cpack -G ZIP). Included once the top-level file
# has been read, so that every executable target is known here: each
# executable has a page man/NAME.1 and a completion file completion/NAME.
#
# Two install components, one Debian package each: main, the program and
# the sweep without MPI (package zuzuzavev, which needs only the C and C++
# runtimes), and mpi, the sweep built with Open MPI for many clients
# (package zuzuzavev-mpi, which needs Open MPI and zuzuzavev of its
# version for the program it runs). The zip holds main alone.
include(GNUInstallDirs)

set(ZUZUZAVEV_PACKAGE_MAINTAINER "The zuzuzavev authors <zuzuzavev@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(zuzuzavev_executables zuzuzavev)
if(TARGET zuzuzavev-sweep)
  list(APPEND zuzuzavev_executables zuzuzavev-sweep)
endif()
set(zuzuzavev_mpi_executables)
if(TARGET zuzuzavev-sweep-mpi)
  list(APPEND zuzuzavev_mpi_executables zuzuzavev-sweep-mpi)
endif()

find_program(MANDOC_EXECUTABLE mandoc)
set(zuzuzavev_generated ${CMAKE_BINARY_DIR}/packaging)
# The rules below write into this folder with a shell redirection, which
# makes no folder: it is made here, for every generator.
file(MAKE_DIRECTORY ${zuzuzavev_generated})

if(WIN32)
  # The zip: the executables, the README, the licence and the manual pages
  # as HTML, side by side in one folder.
  install(TARGETS ${zuzuzavev_executables} RUNTIME DESTINATION . COMPONENT main)
  install(FILES README.md DESTINATION . COMPONENT main)
  # The guides the README links to, with the pictures they show.
  install(DIRECTORY docs/ DESTINATION docs COMPONENT main)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT main)
  if(MANDOC_EXECUTABLE)
    set(pages_html)
    foreach(executable IN LISTS zuzuzavev_executables)
      set(html ${zuzuzavev_generated}/${executable}.html)
      add_custom_command(
        OUTPUT ${html}
        COMMAND ${MANDOC_EXECUTABLE} -T html ${CMAKE_SOURCE_DIR}/man/${executable}.1 > ${html}
        DEPENDS ${CMAKE_SOURCE_DIR}/man/${executable}.1
        COMMENT "Rendering the manual page of ${executable} to HTML")
      list(APPEND pages_html ${html})
    endforeach()
    add_custom_target(manual_pages_html ALL DEPENDS ${pages_html})
    install(FILES ${pages_html} DESTINATION . COMPONENT main)
  else()
    message(WARNING "mandoc not found: the zip will not hold the manual pages (apt-get install mandoc)")
  endif()
else()
  install(TARGETS ${zuzuzavev_executables} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT main)
  if(zuzuzavev_mpi_executables)
    install(TARGETS ${zuzuzavev_mpi_executables} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mpi)
  endif()

  # Manual pages and the changelog are installed compressed, as Debian
  # requires; gzip -n keeps the files the same from one build to the next.
  # A completion file may be a link to another in the same folder (the
  # sweep with MPI completes as the sweep does): it is installed as the
  # link.
  set(compressed)
  foreach(executable IN LISTS zuzuzavev_executables zuzuzavev_mpi_executables)
    if(executable IN_LIST zuzuzavev_mpi_executables)
      set(component mpi)
    else()
      set(component main)
    endif()
    set(page ${zuzuzavev_generated}/${executable}.1.gz)
    add_custom_command(
      OUTPUT ${page}
      COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/man/${executable}.1 > ${page}
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${executable}.1
      COMMENT "Compressing the manual page of ${executable}")
    list(APPEND compressed ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    install(FILES completion/${executable}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
  endforeach()
  add_custom_command(
    OUTPUT ${zuzuzavev_generated}/changelog.gz
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${zuzuzavev_generated}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
  list(APPEND compressed ${zuzuzavev_generated}/changelog.gz)
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  # The copyright file in Debian's machine-readable form, with the text of
  # LICENSE as its licence paragraph.
  file(STRINGS LICENSE license_lines)
  set(ZUZUZAVEV_LICENSE_PARAGRAPH)
  set(license_started FALSE)
  foreach(line IN LISTS license_lines)
    if(line MATCHES "^Permission ")
      set(license_started TRUE)
    endif()
    if(NOT license_started)
      continue()
    elseif(line STREQUAL "")
      string(APPEND ZUZUZAVEV_LICENSE_PARAGRAPH " .\n")
    else()
      string(APPEND ZUZUZAVEV_LICENSE_PARAGRAPH " ${line}\n")
    endif()
  endforeach()
  string(STRIP "${ZUZUZAVEV_LICENSE_PARAGRAPH}" ZUZUZAVEV_LICENSE_PARAGRAPH)
  string(PREPEND ZUZUZAVEV_LICENSE_PARAGRAPH " ")
  configure_file(packaging/copyright.in ${zuzuzavev_generated}/copyright @ONLY)

  install(FILES README.md LICENSE ${zuzuzavev_generated}/copyright
                ${zuzuzavev_generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT main)
  # The guides the README links to, with the pictures they show.
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT main)
  # The benchmark's results page, with the chart it shows.
  install(FILES bench/README.md bench/chart.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT main)
  # Every Debian package has its own copyright file and changelog.
  if(zuzuzavev_mpi_executables)
    install(FILES ${zuzuzavev_generated}/copyright ${zuzuzavev_generated}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zuzuzavev-mpi COMPONENT mpi)
  endif()
endif()

set(CPACK_PACKAGE_NAME zuzuzavev)
set(CPACK_PACKAGE_VENDOR "the zuzuzavev authors")
set(CPACK_PACKAGE_CONTACT "${ZUZUZAVEV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file I/O benchmark in fixed-size pages")
set(CPACK_PACKAGE_DESCRIPTION
    "zuzuzavev runs one workload against one file in fixed-size pages, the way a
page-oriented database does its I/O (sequential read and write, random read,
random read-write, scatter read, gather write), times it with a
high-resolution counter and prints MB/s and elapsed seconds. It helps to
choose page sizes, caching and disks.")
if(TARGET zuzuzavev-sweep)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
zuzuzavev-sweep runs it repeatedly over a grid of settings, in shuffled
rounds, and reports the median and spread of every setting, with CSV and
JSON results.")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "zuzuzavev-${PROJECT_VERSION}-win64")
  set(CPACK_COMPONENTS_ALL main)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL main)
  if(zuzuzavev_mpi_executables)
    list(APPEND CPACK_COMPONENTS_ALL mpi)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUZUZAVEV_PACKAGE_MAINTAINER}")
  # Both packages are made from one source: Debian's tools and lintian
  # take them for one release.
  set(CPACK_DEBIAN_PACKAGE_SOURCE zuzuzavev)
  set(CPACK_DEBIAN_MAIN_PACKAGE_NAME zuzuzavev)
  # Each package's description starts with its own summary line: CPack
  # would put the one summary of the project before both.
  set(CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_DEBIAN_MPI_PACKAGE_NAME zuzuzavev-mpi)
  set(CPACK_DEBIAN_MPI_PACKAGE_DEPENDS "zuzuzavev (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_MPI_DESCRIPTION "file I/O benchmark sweep for many clients, with Open MPI
zuzuzavev-sweep-mpi is zuzuzavev-sweep built with Open MPI: started by
mpirun or srun as N processes, it runs zuzuzavev on N clients at once, each
on its own file, meeting at a barrier before every run, and reports the
throughput the storage gave all of them together beside each client's own.
It measures shared storage, such as a network share or a cluster file
system. The program and the sweep for one client are in zuzuzavev.")
endif()
include(CPack)
