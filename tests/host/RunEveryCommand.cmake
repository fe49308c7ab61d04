# Runs lumo-host over every command of the module (one failing on purpose, two saves over one
# file and one save to a name with non-ASCII letters) in a fresh folder, and compares what it
# prints, its exit status and the files it saved.
include(${CMAKE_CURRENT_LIST_DIR}/FreshWork.cmake)

execute_process(
  COMMAND ${LAUNCHER} ${HOST} ${plugin_name}
          Version
          ShowSystemOpts
          ShowErrors on=false
          ShowSystemOpts
          ShowErrors true
          SetLineWidth width=3
          SetLineWidth 2147483648
          setAntiAlias false
          setShadow true
          setShadow on=false
          SetRenderingOpts "hidden surface removal algorithm = z buffer"
          SetHeuristics "backplane culling"
          ShowDriverOpts
          ValidateRenderId 4,5
          ValidateRenderId renderid=99
          SaveHMF scene.hmf
          SetLineWidth 5
          SaveHMF filename=scene.hmf
          SaveHMF "scène ÿ.hmf"
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)

file(READ ${EXPECTED} expected)
string(REPLACE "\r\n" "\n" expected "${expected}")
if(NOT output STREQUAL expected)
  file(WRITE ${WORK}/actual.txt "${output}")
  message(FATAL_ERROR "lumo-host printed other than ${EXPECTED}; it printed (${WORK}/actual.txt):\n"
                      "${output}\nerrors:\n${errors}")
endif()
# One call fails on purpose (a render id that names no scene node); the others run.
if(NOT status EQUAL 1)
  message(FATAL_ERROR "lumo-host ended with ${status}, not 1\n${errors}")
endif()
# Each file holds the scene as it was at its save: the second save over scene.hmf replaced the
# first (line weight 3) with line weight 5.
foreach(saved scene.hmf "scène ÿ.hmf")
  if(NOT EXISTS "${WORK}/${saved}")
    message(FATAL_ERROR "'${saved}' was not saved under its name")
  endif()
  file(STRINGS "${WORK}/${saved}" weights REGEX "Line_Weight")
  if(NOT weights STREQUAL "(Line_Weight 5)")
    message(FATAL_ERROR "'${saved}' holds ${weights}, not the scene of its save (Line_Weight 5)")
  endif()
endforeach()
file(GLOB left RELATIVE ${WORK} ${WORK}/*)
list(SORT left)
if(NOT left STREQUAL "${plugin_name};scene.hmf;scène ÿ.hmf")
  message(FATAL_ERROR "the folder holds other files than the plug-in and the two saved: ${left}")
endif()
