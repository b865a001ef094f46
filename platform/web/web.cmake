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

# Every page's foot: the version, the licence and the notices.
set(foot "<footer><p>OpenGL demos ${PROJECT_VERSION} · <a href=\"LICENSE.txt\">MIT \
licence</a> · <a href=\"notices.html\">the libraries' notices</a></p></footer>")

# add_web_page(<name>): the demo's page and its source listing, beside its program; the
# files its link loads, kept in traces/<name>.trace for the notices.
set(traces ${CMAKE_BINARY_DIR}/traces)
file(MAKE_DIRECTORY ${traces})
function(add_web_page name)
  configure_file(${web_dir}/pages/demo.html ${SITE}/${name}.html @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/${name}/${name}.cpp ${SITE}/${name}.cpp COPYONLY)
  target_link_options(${name} PRIVATE -Wl,--trace)
  set_target_properties(${name} PROPERTIES CXX_LINKER_LAUNCHER
                        "${web_dir}/trace_link.sh;${traces}/${name}.trace")
  set_property(GLOBAL APPEND PROPERTY DEMO_PAGES ${name})
endfunction()
configure_file(${web_dir}/pages/index.html ${SITE}/index.html @ONLY)
foreach(page page.js style.css)
  configure_file(${web_dir}/pages/${page} ${SITE}/${page} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${SITE}/LICENSE.txt COPYONLY)

# notices.html (and NOTICES.txt): what each .wasm's link loaded, and the JavaScript
# runtime that emscripten writes into each .js beside the project's own library_demo.js.
# Called once the demos are added.
function(add_notices_page)
  get_property(demo_pages GLOBAL PROPERTY DEMO_PAGES)
  set(inputs "")
  set(traced)
  foreach(name IN LISTS demo_pages)
    string(APPEND inputs "${name}.wasm|trace|${traces}/${name}.trace\n"
           "${name}.js|file|${EMSCRIPTEN_ROOT_PATH}/src/library.js\n"
           "${name}.js|file|${web_dir}/library_demo.js\n")
    list(APPEND traced ${traces}/${name}.trace)
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/notices-inputs "${inputs}")
  add_custom_command(OUTPUT ${SITE}/notices.html ${SITE}/NOTICES.txt
    COMMAND ${CMAKE_COMMAND} -DLIST=${CMAKE_BINARY_DIR}/notices-inputs
            -DOUT=${SITE}/NOTICES.txt -DHTML=${SITE}/notices.html
            -DTEMPLATE=${CMAKE_BINARY_DIR}/notices.html.in -DVERSION=${PROJECT_VERSION}
            "-DTITLE=the browser pages of OpenGL demos ${PROJECT_VERSION}"
            -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DBUILD=${CMAKE_BINARY_DIR}
            -DSOURCE=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/notices.cmake
    DEPENDS ${demo_pages} ${CMAKE_SOURCE_DIR}/cmake/notices.cmake ${CMAKE_BINARY_DIR}/notices-inputs
            ${CMAKE_BINARY_DIR}/notices.html.in
    COMMENT "Writing the notices of the pages")
  add_custom_target(notices ALL DEPENDS ${SITE}/notices.html)
endfunction()
# the notices page's template, with the foot in place
file(READ ${web_dir}/pages/notices.html page)
string(REPLACE "@foot@" "${foot}" page "${page}")
file(WRITE ${CMAKE_BINARY_DIR}/notices.html.in "${page}")
foreach(name blank_window white_shapes tinted_shapes picture_quad) # the index's pictures
  configure_file(${CMAKE_SOURCE_DIR}/docs/${name}.png ${SITE}/${name}.png COPYONLY)
endforeach()

# The browser tests on these pages: ctest --test-dir build-web. A failing test keeps
# what it saw in test-failures/.
enable_testing()
add_test(NAME e2e_test_web COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider
         test_web.py WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
set_tests_properties(e2e_test_web PROPERTIES TIMEOUT 1800 ENVIRONMENT
  "DEMO_SITE=${SITE};DEMO_FAILURES=${CMAKE_BINARY_DIR}/test-failures/e2e_test_web")
