# Embeds data files into a library at build time, so nothing is read from disk at run time.
#   qel_embed(target NAMESPACE ns NAME name BASE dir [PREFIX text] FILES f1 f2 ...)
# generates ${name}_embedded.cpp, which defines in namespace ns
#   std::span<const qel_text::embedded::File> embedded_files();
# (declare it where it is used). Each entry holds PREFIX followed by the file's path relative
# to BASE, and the file's exact bytes; the entries are sorted by that path, byte by byte.
# Relative BASE and FILES are taken from the calling directory.
set(QEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qel_embed_script.cmake)

function(qel_embed target)
  cmake_parse_arguments(ARG "" "NAMESPACE;BASE;NAME;PREFIX" "FILES" ${ARGN})
  if(NOT ARG_NAMESPACE OR NOT ARG_NAME OR NOT ARG_BASE)
    message(FATAL_ERROR "qel_embed(${target}) needs NAMESPACE, NAME and BASE")
  endif()
  # The script runs in the build directory, so every path it gets must be absolute.
  get_filename_component(base ${ARG_BASE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(files "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${file})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ARG_NAMESPACE} -DBASE=${base}
            "-DPREFIX=${ARG_PREFIX}" "-DFILES=${files}" -P ${QEL_EMBED_SCRIPT}
    DEPENDS ${files} ${QEL_EMBED_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
