# SPDX-License-Identifier: MIT
# The Windows build's settings, included by the top CMakeLists.txt once the libraries
# are found.

# what the build runs itself (make_sample_picture) runs under Wine
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/platform/windows/wine.sh)
endif()

enable_language(RC) # each demo's icon, manifest and version information

# FreeImage.h stands in for windows.h (and then keeps out the real one, which
# SDL_opengl.h needs) unless windows.h comes first: so it comes first in every source
# that uses FreeImage, without its min and max macros
if(MSVC)
  set(windows_h_first /FIwindows.h)
else()
  set(windows_h_first -include windows.h)
endif()
set_property(TARGET FreeImage::FreeImage APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             "$<$<COMPILE_LANGUAGE:CXX>:${windows_h_first}>")
set_property(TARGET FreeImage::FreeImage APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
             NOMINMAX)

# The programs' entry, entry.cpp, in place of SDLmain's: it keeps what a program writes
# on its standard streams where a Windows user finds it, and shows it.
add_library(windows_entry STATIC ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
target_include_directories(windows_entry PRIVATE ${SDL_INCLUDE_DIR})
target_link_libraries(windows_entry PRIVATE shell32 user32)
set(sdl_libraries ${SDL_LIBRARY})
list(FIND sdl_libraries "${SDLMAIN_LIBRARY}" sdlmain)
if(sdlmain GREATER_EQUAL 0)
  list(REMOVE_AT sdl_libraries ${sdlmain})
  list(INSERT sdl_libraries ${sdlmain} windows_entry)
else()
  list(PREPEND sdl_libraries windows_entry)
endif()
set_property(TARGET SDL::SDL PROPERTY INTERFACE_LINK_LIBRARIES "${sdl_libraries}")
