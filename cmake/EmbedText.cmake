# Writes a C++ source defining one character array that holds a file's bytes, NUL-terminated,
# so a program carries the file inside it. Run as a build step:
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DNAME=<namespace::identifier> -P EmbedText.cmake
# The source declares `extern const char <identifier>[];` in the namespace first; the program
# declares it the same way where it reads it.
foreach(variable INPUT OUTPUT NAME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedText.cmake: ${variable} is not set")
  endif()
endforeach()
string(REGEX MATCH "^(.*)::([A-Za-z_][A-Za-z0-9_]*)$" matched "${NAME}")
if(NOT matched)
  message(FATAL_ERROR "EmbedText.cmake: NAME must be namespace::identifier, not ${NAME}")
endif()
set(space "${CMAKE_MATCH_1}")
set(identifier "${CMAKE_MATCH_2}")
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}.part"
     "// Made by cmake/EmbedText.cmake from ${INPUT}; do not edit.\n"
     "namespace ${space} {\n"
     "extern const char ${identifier}[];\n"
     "const char ${identifier}[] = {\n    ${bytes}'\\0'};\n"
     "} // namespace ${space}\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
