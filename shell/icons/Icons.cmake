# Compiles the SVG pictures of a folder into a target:
#   modelith_icons(<target> <function> <folder>)
# generates <function>.cpp defining `std::span<const cIconText> <function>()` (cIconText: name
# without ".svg", SVG text). A picture must not hold the sequence )svg".
function(modelith_icons target function folder)
  get_filename_component(dir ${folder} ABSOLUTE)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.svg)
  list(SORT files)
  set(body "")
  foreach(f ${files})
    get_filename_component(name ${f} NAME_WE)
    file(READ ${f} text)
    string(APPEND body "    {\"${name}\", R\"svg(${text})svg\"},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from ${folder} by modelith_icons: do not edit.
#include \"StudioIconTexts.h\"

std::span<const cIconText> ${function}()
{
  static const cIconText texts[] = {
${body}  };
  return texts;
}
" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
