# Embeds data files into a library at build time, so nothing is read from disk at run time.
# qel_embed(target NAMESPACE ns FILES f1 f2 ... BASE dir) makes, in namespace ns,
#   const std::span<const qel_embedded_file> files();
# each entry holding the path relative to BASE and the file's exact bytes.
set(QEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qel_embed_script.cmake)

function(qel_embed target)
  cmake_parse_arguments(ARG "" "NAMESPACE;BASE;NAME" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ARG_NAMESPACE} -DBASE=${ARG_BASE}
            "-DFILES=${ARG_FILES}" -P ${QEL_EMBED_SCRIPT}
    DEPENDS ${ARG_FILES} ${QEL_EMBED_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
