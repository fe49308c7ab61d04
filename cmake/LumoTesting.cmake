# lumo_add_gtest(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINITIONS ...] [DEPENDS ...]
#                [TIMEOUT <seconds>] [DISCOVERY_TIMEOUT <seconds>])
# A GoogleTest program linked with gtest_main and the tests' system unit (lumo_test_platform),
# its tests registered one by one with ctest.
function(lumo_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TIMEOUT;DISCOVERY_TIMEOUT"
                        "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumo_test_platform GTest::gtest_main)
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  # Each parameterised suite names its cases itself (tests/support/CaseNames.h); the values'
  # printed forms would otherwise be appended to the ctest names.
  set(discovery NO_PRETTY_VALUES)
  if(ARG_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT})
  endif()
  if(ARG_TIMEOUT)
    list(APPEND discovery PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} ${discovery})
endfunction()
