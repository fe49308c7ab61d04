# How the project's libraries are declared, so that each one's layering is checked by the build.
#
# A platform library's include directory holds only its own public headers, host/<library>/,
# seen as <library>/...: a library (or the plug-in) can include another library's headers only
# when it links that library, and no platform library's private headers are reachable at all.
# In the build tree the folder is a link to host/<library>; installed it is include/<library>.

# lumo_platform_library(<name> [FOLDER <folder>] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library of the platform: its public headers (host/<folder>, seen as <folder>/; the
# folder is the library's name unless FOLDER says otherwise), its export macro's build switch
# (<NAME>_BUILD), its links and its install rules.
function(lumo_platform_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FOLDER" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS")
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name} PRIVATE ${upper}_BUILD)
  lumo_expose_folders(${name} PUBLIC ${ARG_FOLDER} ${PROJECT_SOURCE_DIR}/host/${ARG_FOLDER})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION lib RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/${ARG_FOLDER}/ DESTINATION include/${ARG_FOLDER}
          FILES_MATCHING PATTERN "*.h")
endfunction()

# lumo_expose_folders(<target> <PUBLIC|PRIVATE|INTERFACE> <as> <folder> [<as> <folder> ...])
# Gives <target> an include directory of its own in which each <folder> is seen as <as>/ and
# nothing else is.
function(lumo_expose_folders target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs as folder)
    if(NOT IS_DIRECTORY ${folder})
      message(FATAL_ERROR "${target}: no folder ${folder}")
    endif()
    file(CREATE_LINK ${folder} ${root}/${as} SYMBOLIC)
  endwhile()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>
                             $<INSTALL_INTERFACE:include>)
endfunction()

# lumo_bind_calls_locally(<target> ...)
# A shared library's calls to its own exported functions go straight to them, and may be
# inlined, instead of through the symbol table as if another library could replace them. No
# library of ours replaces another's functions, and every command call crosses several of these
# (run by name, the command's view lookup). Windows DLLs bind locally anyway.
function(lumo_bind_calls_locally)
  if(NOT WIN32)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    endforeach()
  endif()
endfunction()
