# Compiles a resource text (platform/gui/ResourceCatalogue.h format) into a target:
#   modelith_resources(<target> <function> <file>)
# generates <function>.cpp defining `std::string_view <function>()` that answers the file's text.
# The text must not hold ")mdltres" nor @NAME@ sequences (configure_file would replace them).
set(MDLT_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
function(modelith_resources target function file)
  get_filename_component(source ${file} ABSOLUTE)
  file(READ ${source} RES_TEXT)
  # An edit of the resource text configures again, so the generated text never goes stale.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(RELATIVE_PATH RES_SOURCE ${PROJECT_SOURCE_DIR} ${source})
  set(RES_FUNCTION ${function})
  configure_file(${MDLT_RESOURCES_DIR}/ResourceText.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
endfunction()
