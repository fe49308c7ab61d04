# lumo-host on command lines that are wrong: each case gives its exit status and a message that
# says what was wrong and where.
include(${CMAKE_CURRENT_LIST_DIR}/FreshWork.cmake)

set(failures "")
# expect(<status> <text printed on stdout or stderr> <argument> ...)
function(expect status text)
  execute_process(COMMAND ${LAUNCHER} ${HOST} ${ARGN}
                  WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE actual OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${text}" at)
  if(NOT actual EQUAL status OR at EQUAL -1)
    string(APPEND failures "\nlumo-host ${ARGN}: status ${actual} (want ${status}), want "
                          "\"${text}\" in:\n${out}${err}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

expect(2 "usage: lumo-host PLUGIN")
expect(3 "lumo-host: cannot load plug-in 'missing.dll': no such file" missing.dll)
expect(3 "lumo-host: cannot load plug-in '.': it is a directory, not a library" .)
expect(2 "lumo-host: 'width=3' is no command of the module Hoops_ScriptStrongCommands"
       ${plugin_name} width=3 SetLineWidth)
expect(2 "lumo-host: SetLineWidth argument 'wide': 'wide' is no integer"
       ${plugin_name} SetLineWidth wide)
expect(2 "lumo-host: setShadow argument 'on=yes': 'yes' is no bool (true or false)"
       ${plugin_name} setShadow on=yes)
expect(2 "lumo-host: ValidateRenderId argument '3,x': '3,x' is no list of ids"
       ${plugin_name} ValidateRenderId 3,x)
# A call the module refuses fails alone: the calls after it run.
expect(1 "Hoops.SetLineWidth(widht=3) failed: Hoops.SetLineWidth: unknown argument \"widht\""
       ${plugin_name} SetLineWidth widht=3 Version)
expect(1 "Hoops.Version() -> \"23.10 headless\"" ${plugin_name} SetLineWidth widht=3 Version)
expect(0 "Hoops.ShowErrors(on=true) -> true" ${plugin_name} ShowErrors on=true)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
