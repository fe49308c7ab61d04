# Run by ctest (see CMakeLists.txt): installs BUILD_DIR into PREFIX and runs TOUR with the
# installed lumo-script.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${installed}")
endif()

foreach(file IN ITEMS bin/lumo-script python/lumo/__init__.py lib/libLumoHoopsScriptCommands.so
                      lib/liborbcommands.so lib/liblumocore.so lib/liborbviz.so lib/libhoops.so include/hoops/hc.h
                      include/orbcommands/CommandBase.h include/lumocore/SessionMgr.h
                      include/orbviz/View3DHoops.h)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# No library path from outside: the installed run paths alone must find the libraries.
set(ENV{LD_LIBRARY_PATH} "")
execute_process(COMMAND ${PREFIX}/bin/lumo-script ${TOUR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed lumo-script ${TOUR}: status ${status}\n${output}\n${errors}")
endif()
# The tour ends by loading its saved scene back and validating every render id of it.
if(NOT output MATCHES "every render id of the loaded scene validates: True")
  message(FATAL_ERROR "the tour did not reach its end:\n${output}")
endif()
