# CMake's own FindwxWidgets, asked once per set of components: it runs wx-config about eleven
# times (some 3.5 s of a configure on a busy machine), and eleven folders ask for the toolkit.
# The second folder to ask for the same components and version gets what the first one found.
set(_suite_wx_key "${wxWidgets_FIND_VERSION}|${wxWidgets_FIND_COMPONENTS}|${CMAKE_BUILD_TYPE}")
string(MD5 _suite_wx_key "${_suite_wx_key}")
get_property(_suite_wx_known GLOBAL PROPERTY SUITE_WX_FOUND_${_suite_wx_key} SET)
if(_suite_wx_known)
  get_property(_suite_wx_names GLOBAL PROPERTY SUITE_WX_NAMES_${_suite_wx_key})
  foreach(_suite_wx_name IN LISTS _suite_wx_names)
    get_property(_suite_wx_value GLOBAL PROPERTY SUITE_WX_${_suite_wx_key}_${_suite_wx_name})
    set(${_suite_wx_name} "${_suite_wx_value}")
  endforeach()
  return()
endif()

include(${CMAKE_ROOT}/Modules/FindwxWidgets.cmake)
get_cmake_property(_suite_wx_after VARIABLES)

# What the module set, outside the cache, is what a later folder needs.
set(_suite_wx_names)
foreach(_suite_wx_name IN LISTS _suite_wx_after)
  if(NOT _suite_wx_name MATCHES "^(wxWidgets|WXWIDGETS)_" OR _suite_wx_name MATCHES "_FIND_")
    continue()
  endif()
  get_property(_suite_wx_cached CACHE ${_suite_wx_name} PROPERTY TYPE SET)
  if(_suite_wx_cached)
    continue()
  endif()
  list(APPEND _suite_wx_names ${_suite_wx_name})
  set_property(GLOBAL PROPERTY SUITE_WX_${_suite_wx_key}_${_suite_wx_name} "${${_suite_wx_name}}")
endforeach()
set_property(GLOBAL PROPERTY SUITE_WX_NAMES_${_suite_wx_key} "${_suite_wx_names}")
set_property(GLOBAL PROPERTY SUITE_WX_FOUND_${_suite_wx_key} ON)
