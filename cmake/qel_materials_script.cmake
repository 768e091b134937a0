# Turns data/materials.tsv into C++ rows, so the built-in materials table is compiled into the
# program and never parsed at run time. Columns: id, display name, density kind (bulk,
# surface, line), density, source kind (0-3), citation, source link.
file(READ ${IN} content)
# CMake lists split on ';', which citations may hold.
string(REPLACE ";" "@SEMICOLON@" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "[\"\\\\]")
    message(FATAL_ERROR "materials table: a quote or backslash in: ${line}")
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 7)
    message(FATAL_ERROR "materials table: ${n} columns, expected 7, in: ${line}")
  endif()
  list(GET fields 0 id)
  list(GET fields 1 name)
  list(GET fields 2 kind)
  list(GET fields 3 value)
  list(GET fields 4 source_kind)
  list(GET fields 5 citation)
  list(GET fields 6 link)
  if(kind STREQUAL "bulk")
    set(type Bulk)
  elseif(kind STREQUAL "surface")
    set(type Surface)
  elseif(kind STREQUAL "line")
    set(type Line)
  else()
    message(FATAL_ERROR "materials table: unknown density kind '${kind}' of ${id}")
  endif()
  if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?(e-?[0-9]+)?$" OR NOT source_kind MATCHES "^[0-3]$")
    message(FATAL_ERROR "materials table: bad density or source kind of ${id}")
  endif()
  if(NOT value MATCHES "[.e]")
    string(APPEND value ".0")
  endif()
  foreach(text IN ITEMS name citation link)
    string(REPLACE "@SEMICOLON@" ";" ${text} "${${text}}")
  endforeach()
  string(APPEND rows "    {material::${type}{${value}}, \"${id}\", \"${name}\", \"${citation}\", \"${link}\", ${source_kind}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from data/materials.tsv; do not edit.
#include <array>

#include \"qel_design/materials.hpp\"

namespace qel_design::materials {

// Declared as the library uses it, so a table of another length fails to compile.
extern const std::array<BuiltinMaterial, 49> rows;
const std::array<BuiltinMaterial, ${count}> rows = {{
${rows}}};

}  // namespace qel_design::materials
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
