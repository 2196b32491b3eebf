# Build-time step: writes a C++ source that holds each page script of
# shell/scripts/ as a string view named after its file.
#
#   cmake -DOUTPUT=<file.cpp> -DSCRIPTS=<a.js;b.js> -P embed_scripts.cmake
set(delimiter "kestrovia_js")
set(text "// Generated from shell/scripts/ by cmake/embed_scripts.cmake. Do not edit.\n")
string(APPEND text "#include \"shell/page_script_sources.hpp\"\n\n")
string(APPEND text "namespace kestrovia::shell::scripts {\n")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(name "${script}" NAME_WE)
  file(READ "${script}" source)
  string(FIND "${source}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} holds the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "const std::string_view ${name} = R\"${delimiter}(${source})${delimiter}\";\n")
endforeach()
string(APPEND text "\n}  // namespace kestrovia::shell::scripts\n")
# Rewritten only when it changes, so that nothing rebuilds for nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
