# Build helpers shared by every folder. Each area keeps its own CMakeLists.txt and calls these,
# so adding a facility never means editing the top level.

# add_subdirectory for every immediate child folder of DIR that has a CMakeLists.txt.
function(orvane_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# One static library per platform facility: orvane_platform_<NAME>.
# orvane_platform (an interface library) links them all.
function(orvane_platform_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(target orvane_platform_${M_NAME})
  add_library(${target} STATIC ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(M_LIBS)
    target_link_libraries(${target} PUBLIC ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANE_PLATFORM_MODULES ${target})
endfunction()

# A GoogleTest executable registered test by test. Each test runs in its own process with fresh
# temporary HOME and XDG folders (the test main makes them). QT gives it a QApplication on the
# offscreen platform.
function(orvane_add_gtest)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE orvane_test_main_qt)
  else()
    target_link_libraries(${T_NAME} PRIVATE orvane_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ORVANE_TESTS_${label} ${T_NAME})
  endforeach()
  set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  if(ORVANE_SANITIZE)
    # Leaks inside the system's libraries (fonts, the toolkit's plug-ins) are not ours to fix.
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  # Every test starts in the one shared working folder, which must be as empty after the run as
  # before it (tests/CMakeLists.txt checks): a test writes only inside its temporary folders.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${ORVANE_TEST_WORK_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
               FIXTURES_REQUIRED orvane_test_work_folder)
endfunction()

# A libFuzzer target with its seed corpus (fuzz/corpus/<NAME>/).
function(orvane_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZERS ${F_NAME})
endfunction()
