# The Windows build's settings, included by the top CMakeLists.txt once the libraries
# are found.

# what the build runs itself (make_sample_picture) runs under Wine
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/platform/windows/wine.sh)
endif()

# FreeImage.h stands in for windows.h (and then keeps out the real one, which
# SDL_opengl.h needs) unless windows.h comes first: so it comes first in every source
# that uses FreeImage, without its min and max macros
set_property(TARGET FreeImage::FreeImage APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
             -include windows.h)
set_property(TARGET FreeImage::FreeImage APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
             NOMINMAX)
