# Writes the build's identity (the commit, or "unknown" outside a checkout)
# into OUT from TEMPLATE, at every build; the file changes only when the
# commit does, so nothing is rebuilt for nothing.
execute_process(COMMAND git rev-parse --short HEAD WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE VELT_BUILD_ID OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VELT_BUILD_ID)
  set(VELT_BUILD_ID "unknown")
endif()
configure_file(${TEMPLATE} ${OUT}.new @ONLY)
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
