# Each Windows program carries a version resource (cmake/version.rc.in):
# the project's version, its name and what it is, and the copyright line of
# LICENSE, so that the file's properties say which build it is.

enable_language(RC)

# "1.00" gives the numbers 1,0,0,0 of the fixed part; the texts keep the
# version as written.
string(REPLACE "." ";" quillet_rc_parts "${PROJECT_VERSION}.0.0.0")
list(SUBLIST quillet_rc_parts 0 4 quillet_rc_parts)
set(QUILLET_RC_NUMBERS)
foreach(part ${quillet_rc_parts})
  math(EXPR part "${part}")
  list(APPEND QUILLET_RC_NUMBERS ${part})
endforeach()
string(REPLACE ";" "," QUILLET_RC_NUMBERS "${QUILLET_RC_NUMBERS}")

file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE QUILLET_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

# quillet_version_resource(TARGET DESCRIPTION): the resource of TARGET's .exe.
function(quillet_version_resource target description)
  set(QUILLET_RC_NAME ${target})
  set(QUILLET_RC_FILE ${target}.exe)
  set(QUILLET_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

quillet_version_resource(quillet "Validates the new users of a ProBoard board")
if(TARGET bbsfile)
  quillet_version_resource(bbsfile "Shows, makes, checks and compares ProBoard user bases")
endif()
