# The start of every lumo-host script: an empty folder WORK holding only a copy of the plug-in,
# whose file name is then in plugin_name.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(plugin_name ${PLUGIN} NAME)
file(COPY ${PLUGIN} DESTINATION ${WORK})
