# SPDX-License-Identifier: MIT
# Finds FreeImage and defines the imported target FreeImage::FreeImage: a build of
# deps/build.sh on CMAKE_PREFIX_PATH first, else the system's library.
if(NOT "${CMAKE_PREFIX_PATH}" STREQUAL "${FreeImage_PREFIX_PATH}") # looked for again
  unset(FreeImage_DIR CACHE)
  unset(FreeImage_INCLUDE_DIR CACHE)
  unset(FreeImage_LIBRARY CACHE)
  set(FreeImage_PREFIX_PATH "${CMAKE_PREFIX_PATH}" CACHE INTERNAL "")
endif()
find_package(FreeImage CONFIG QUIET)
if(FreeImage_FOUND)
  message(STATUS "Found FreeImage: ${FreeImage_DIR}")
  return()
endif()
find_path(FreeImage_INCLUDE_DIR FreeImage.h)
find_library(FreeImage_LIBRARY NAMES freeimage FreeImage)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FreeImage REQUIRED_VARS FreeImage_LIBRARY FreeImage_INCLUDE_DIR)
if(FreeImage_FOUND AND NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION ${FreeImage_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FreeImage_INCLUDE_DIR})
endif()
mark_as_advanced(FreeImage_INCLUDE_DIR FreeImage_LIBRARY)
