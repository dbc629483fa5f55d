# The manual pages, the shell completion and the install rules, against the
# program's source, the built executables and the sweep's --help. Included
# after cmake/install.cmake, once every executable target is known.
set(here ${CMAKE_SOURCE_DIR}/tests/install)
set(root ${CMAKE_SOURCE_DIR})

add_test(NAME manual_page_options
         COMMAND bash ${here}/page_options_test.sh program ${root}/man/zuzuzavev.1
                 ${root}/src/command_line.cpp)

if(TARGET zuzuzavev-sweep)
  add_test(NAME manual_page_options_sweep
           COMMAND bash ${here}/page_options_test.sh sweep ${root}/man/zuzuzavev-sweep.1
                   $<TARGET_FILE:zuzuzavev-sweep>)
  set(sweep_executable $<TARGET_FILE:zuzuzavev-sweep>)
endif()

add_test(NAME bash_completion
         COMMAND bash ${here}/completion_test.sh ${root}/completion ${root}/src/command_line.cpp
                 $<TARGET_FILE:zuzuzavev> ${sweep_executable})

# Each install component, a Debian package, with its executables.
string(REPLACE ";" "," main_executables "${zuzuzavev_executables}")
set(components main=${main_executables})
if(zuzuzavev_mpi_executables)
  string(REPLACE ";" "," mpi_executables "${zuzuzavev_mpi_executables}")
  list(APPEND components mpi=${mpi_executables})
endif()
add_test(NAME install_layout
         COMMAND bash ${here}/install_layout_test.sh ${CMAKE_BINARY_DIR} ${root}
                 ${PROJECT_VERSION} ${components})

# The README and the guides it links to, installed side by side: every
# relative link among them resolves.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME readme_page_links COMMAND ${Python3_EXECUTABLE} ${root}/scripts/check-doc-links ${root})
endif()

if(MANDOC_EXECUTABLE)
  add_test(NAME manual_page_lint
           COMMAND ${MANDOC_EXECUTABLE} -T lint ${root}/man/zuzuzavev.1 ${root}/man/zuzuzavev-sweep.1
                   ${root}/man/zuzuzavev-sweep-mpi.1)
  set_tests_properties(manual_page_lint PROPERTIES FAIL_REGULAR_EXPRESSION ".")
endif()
