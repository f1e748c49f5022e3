# Copies a built bundle into the user's VST 3 folder; HOME is read when this runs.
# -DBUNDLE=<path to Name.vst3>
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set: no ~/.vst3 to install into")
endif()
get_filename_component(name "${BUNDLE}" NAME)
set(dest "$ENV{HOME}/.vst3")
file(REMOVE_RECURSE "${dest}/${name}")
file(MAKE_DIRECTORY "${dest}")
file(COPY "${BUNDLE}" DESTINATION "${dest}" USE_SOURCE_PERMISSIONS)
message(STATUS "Installed ${dest}/${name}")
