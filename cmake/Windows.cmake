# The Windows x64 build (MinGW-w64, cmake/mingw-w64-x86_64.cmake): libraries are DLLs in bin/
# beside the programs, GCC's runtime DLLs are copied there too, and test programs run under
# Wine through the launcher written to <build>/wine-run.

# DLLs are runtime files: they land in bin/ with the programs, where Windows looks for them.
# Libraries loaded by path (MODULE) stay in lib/.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# Big objects: the test programs exceed the default section count of COFF objects.
add_compile_options(-Wa,-mbig-obj)

# GCC's runtime: libstdc++ and libgcc are shared between all our DLLs (one heap, one exception
# runtime, one set of type infos for every C++ type crossing a DLL boundary), so they are linked
# as DLLs, not statically into each; they are copied beside the programs and libraries.
set(LUMO_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "the MinGW runtime ${dll} is not found by ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND LUMO_MINGW_RUNTIME_DLLS ${found})
endforeach()
file(COPY ${LUMO_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_CROSSCOMPILING)
  find_program(LUMO_WINE NAMES wine wine64 REQUIRED)
  set(LUMO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  # Tests are listed when ctest runs, with the Wine server of the test run, not at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
