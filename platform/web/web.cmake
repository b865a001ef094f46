# The browser build (emcmake cmake): SDL 1.2 and the fixed-function GL come from
# emscripten itself, with the translations of this folder beneath the programs; each
# demo is a .js and a .wasm beside its page in site/.
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(SITE ${CMAKE_BINARY_DIR}/site)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${SITE})
set(CMAKE_EXECUTABLE_SUFFIX .js)

# Build-time tools built for wasm run on node (NODE_PATH is the environment's). A node
# with fetch would read the .wasm as a URL: without it, emscripten reads the file.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 node)
set(WEB_TOOL_RUNNER ${CMAKE_COMMAND} -E env NODE_OPTIONS=--no-experimental-fetch ${node})

# the libraries that deps/build.sh builds for wasm lie outside emscripten's own root
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

add_library(web_platform STATIC ${web_dir}/webgl.cpp ${web_dir}/sdl.cpp ${web_dir}/main_loop.cpp)
target_include_directories(web_platform PRIVATE ${CMAKE_SOURCE_DIR}/common)
target_compile_definitions(web_platform PRIVATE DEMO_TRANSLATIONS)
target_link_options(web_platform INTERFACE
  -sLEGACY_GL_EMULATION=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=FS "-sEXPORTED_FUNCTIONS=_main,_demo_close"
  --js-library ${web_dir}/library_demo.js)
set_property(TARGET web_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${web_dir}/library_demo.js)

add_library(SDL::SDL INTERFACE IMPORTED)
set_target_properties(SDL::SDL PROPERTIES
  INTERFACE_COMPILE_OPTIONS "-include;${web_dir}/beneath.h"
  INTERFACE_LINK_LIBRARIES web_platform)
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(OpenGL::GLU INTERFACE IMPORTED)

# html_text(<var> <text>): the text with its first letter capitalised and what HTML
# would read as markup escaped
function(html_text var text)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(text "${first}${rest}")
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# add_web_page(<name>): the demo's page, from its line of demos.txt, and its source
# listing, beside its program.
function(add_web_page name)
  html_text(about "${DEMO_${name}_ABOUT}")
  html_text(keys_text "${DEMO_${name}_KEYS_TEXT}")
  string(JOIN " " keys Escape ${DEMO_${name}_KEYS})
  string(JOIN " " reads ${DEMO_${name}_DATA})
  configure_file(${web_dir}/pages/demo.html ${SITE}/${name}.html @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/${name}/${name}.cpp ${SITE}/${name}.cpp COPYONLY)
endfunction()

# The index: a card for each demo, with its picture where docs/ has one.
set(DEMO_CARDS)
foreach(name IN LISTS DEMOS)
  html_text(about "${DEMO_${name}_ABOUT}")
  html_text(keys_text "${DEMO_${name}_KEYS_TEXT}")
  set(picture)
  if(EXISTS ${CMAKE_SOURCE_DIR}/docs/${name}.png)
    configure_file(${CMAKE_SOURCE_DIR}/docs/${name}.png ${SITE}/${name}.png COPYONLY)
    set(picture "\n    <a href=\"${name}.html\"><img src=\"${name}.png\" alt=\"${about}\"></a>")
  endif()
  string(APPEND DEMO_CARDS "  <div><h2><a href=\"${name}.html\">${name}</a></h2>${picture}\n"
         "    <p>${about}.</p><p>Keys: ${keys_text}</p></div>\n")
endforeach()
configure_file(${web_dir}/pages/index.html ${SITE}/index.html @ONLY)
foreach(page page.js style.css)
  configure_file(${web_dir}/pages/${page} ${SITE}/${page} COPYONLY)
endforeach()
# the editor beside each page's program, once every demo's target is made
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${web_dir}/editing.cmake)

# The browser tests on these pages: ctest --test-dir build-web; and clang-tidy on this
# folder's sources, with this build's compile commands and what em++ adds to them.
enable_testing()
demo_test(e2e_test_web PYTEST test_web.py TIMEOUT 1800 ENVIRONMENT DEMO_SITE=${SITE})
demo_test(e2e_test_edit PYTEST test_edit.py TIMEOUT 1800 ENVIRONMENT DEMO_SITE=${SITE})
find_program(CLANG_TIDY clang-tidy REQUIRED)
file(GLOB web_sources CONFIGURE_DEPENDS ${web_dir}/*.cpp)
foreach(source IN LISTS web_sources)
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  demo_test(clang_tidy:${name}
            COMMAND ${CLANG_TIDY} -p ${CMAKE_BINARY_DIR} --quiet
                    --extra-arg=--target=wasm32-unknown-emscripten
                    --extra-arg=--sysroot=${EMSCRIPTEN_SYSROOT}
                    --extra-arg=-isystem${EMSCRIPTEN_SYSROOT}/include/SDL
                    --extra-arg=-D__EMSCRIPTEN__ ${source})
endforeach()
