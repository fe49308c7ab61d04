# OpenCASCADE from Debian, found the same way wherever model files are read or written.
#
# Its exported targets name the GLX-based libGL for the viewer toolkits, and so for every
# program that links its document framework. Nothing we link calls it (the renderer draws
# through EGL and libOpenGL, and the toolkits themselves do not record it as needed); loaded,
# it would bring the GLX stack and its thread-local state into every process that reads a
# model. It is left off the link.
macro(lumo_find_opencascade)
  find_package(OpenCASCADE REQUIRED COMPONENTS FoundationClasses ModelingData
               ModelingAlgorithms Visualization ApplicationFramework DataExchange)
  foreach(lumo_toolkit IN ITEMS TKV3d TKService)
    get_target_property(lumo_toolkit_libs ${lumo_toolkit} INTERFACE_LINK_LIBRARIES)
    if(lumo_toolkit_libs)
      list(REMOVE_ITEM lumo_toolkit_libs GL)
      set_target_properties(${lumo_toolkit} PROPERTIES
                            INTERFACE_LINK_LIBRARIES "${lumo_toolkit_libs}")
    endif()
  endforeach()
endmacro()
