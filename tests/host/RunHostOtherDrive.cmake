# lumo-host saving to "Q:name" (Windows under Wine): the current folder of a drive other than the
# working folder's, here a drive letter the script gives a folder of another file system
# (/dev/shm where it is one), so that a temporary file made anywhere but in the target's own
# folder could not be moved over it.
include(${CMAKE_CURRENT_LIST_DIR}/FreshWork.cmake)

string(RANDOM LENGTH 8 tag)
set(volume /dev/shm)
if(NOT IS_DIRECTORY ${volume})
  set(volume ${WORK})
endif()
set(folder ${volume}/lumo-host-drive-${tag})
set(drive ${WINEPREFIX}/dosdevices/q:)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${drive})
file(CREATE_LINK ${folder} ${drive} SYMBOLIC)

execute_process(COMMAND ${LAUNCHER} ${HOST} ${plugin_name} SaveHMF Q:saved.hmf
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB left RELATIVE ${folder} ${folder}/* ${folder}/.*)
set(content "")
if(EXISTS ${folder}/saved.hmf)
  file(READ ${folder}/saved.hmf content LIMIT 16)
endif()
file(REMOVE ${drive})
file(REMOVE_RECURSE ${folder})

string(FIND "${out}" "Hoops.SaveHMF(Q:saved.hmf) -> true" saved)
if(NOT status EQUAL 0 OR saved EQUAL -1 OR NOT left STREQUAL "saved.hmf"
   OR NOT content MATCHES "^;; HMF")
  message(FATAL_ERROR "lumo-host SaveHMF Q:saved.hmf: status ${status}, files ${left}, "
                      "content \"${content}\":\n${out}${err}")
endif()
