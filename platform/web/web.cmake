# SPDX-License-Identifier: MIT
# The browser build (emcmake cmake): SDL 1.2 and the fixed-function GL come from
# emscripten itself, with the translations of this folder beneath the programs; each
# demo is a .js and a .wasm beside its page in site/.
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(SITE ${CMAKE_BINARY_DIR}/site)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${SITE})
set(CMAKE_EXECUTABLE_SUFFIX .js)

# Built for size: picture_quad's .wasm 3% smaller than at -O3 (955,986 bytes against
# 984,484), its frames as fast within what bench/web.py can tell apart.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")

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
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS "-sEXPORTED_FUNCTIONS=_main,_demo_close,_demo_pause"
  --js-library ${web_dir}/library_demo.js)
set_property(TARGET web_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${web_dir}/library_demo.js)
# The layer beneath the programs' GL calls: the frame recorder, the page's experiments
# and the fixed-function pipeline done with WebGL, in place of emscripten's emulation.
set(record_dir ${CMAKE_SOURCE_DIR}/platform/record)
target_sources(web_platform PRIVATE ${web_dir}/probe.cpp ${web_dir}/fixed_function.cpp
               ${record_dir}/commands.cpp ${record_dir}/pipeline.cpp ${record_dir}/report.cpp)
target_include_directories(web_platform PRIVATE ${record_dir})
set_source_files_properties(${record_dir}/report.cpp PROPERTIES COMPILE_DEFINITIONS
                            RECORD_SOURCE_ROOT="${CMAKE_SOURCE_DIR}/")
target_link_options(web_platform INTERFACE "SHELL:--js-library ${web_dir}/library_probe.js")
set_property(TARGET web_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${web_dir}/library_probe.js)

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

# Every page's foot: the version, the licence and the notices.
set(foot "<footer><p>OpenGL demos ${PROJECT_VERSION} · <a href=\"LICENSE.txt\">MIT \
licence</a> · <a href=\"notices.html\">the libraries' notices</a></p></footer>")

# add_web_page(<name>): the demo's page, from its line of demos.txt, and its source
# listing, beside its program; the files its link loads, kept in traces/<name>.trace for
# the notices. The page is written in two steps: from demos.txt here, then after each
# link with the sizes of the .js and the .wasm it fetches (page_sizes.cmake), which its
# progress bar counts up to.
set(traces ${CMAKE_BINARY_DIR}/traces)
file(MAKE_DIRECTORY ${traces})
function(add_web_page name)
  html_text(about "${DEMO_${name}_ABOUT}")
  html_text(keys_text "${DEMO_${name}_KEYS_TEXT}")
  string(JOIN " " keys Escape ${DEMO_${name}_KEYS})
  string(JOIN " " reads ${DEMO_${name}_DATA})
  foreach(size js_bytes wasm_bytes) # kept for the second step
    set(${size} "@${size}@")
  endforeach()
  set(page ${CMAKE_BINARY_DIR}/pages/${name}.html)
  configure_file(${web_dir}/pages/demo.html ${page} @ONLY)
  add_custom_command(OUTPUT ${SITE}/${name}.html
    COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DPROGRAM=${SITE}/${name}
            -P ${web_dir}/page_sizes.cmake
    DEPENDS ${name} ${page} ${web_dir}/page_sizes.cmake VERBATIM)
  add_custom_target(${name}_page ALL DEPENDS ${SITE}/${name}.html)
  configure_file(${CMAKE_SOURCE_DIR}/${name}/${name}.cpp ${SITE}/${name}.cpp COPYONLY)
  target_link_options(${name} PRIVATE -Wl,--trace)
  set_target_properties(${name} PROPERTIES CXX_LINKER_LAUNCHER
                        "${web_dir}/trace_link.sh;${traces}/${name}.trace")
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
# the pages' scripts, style and icon, as they are
file(GLOB page_files CONFIGURE_DEPENDS ${web_dir}/pages/*.js ${web_dir}/pages/*.css
     ${web_dir}/pages/*.svg)
foreach(file IN LISTS page_files)
  get_filename_component(page ${file} NAME)
  configure_file(${file} ${SITE}/${page} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${SITE}/LICENSE.txt COPYONLY)

# notices.html (and NOTICES.txt): what each .wasm's link loaded, the JavaScript
# runtime that emscripten writes into each .js beside the project's own library_demo.js,
# and the packages bundled into the editor.
# Called once the demos are added.
function(add_notices_page)
  set(inputs "")
  set(traced)
  foreach(name IN LISTS DEMOS)
    string(APPEND inputs "${name}.wasm|trace|${traces}/${name}.trace\n"
           "${name}.js|file|${EMSCRIPTEN_ROOT_PATH}/src/library.js\n"
           "${name}.js|file|${web_dir}/library_demo.js\n")
    list(APPEND traced ${traces}/${name}.trace)
  endforeach()
  string(APPEND inputs "editor.js|esbuild|${CMAKE_BINARY_DIR}/editor.meta.json\n")
  file(WRITE ${CMAKE_BINARY_DIR}/notices-inputs "${inputs}")
  add_custom_command(OUTPUT ${SITE}/notices.html ${SITE}/NOTICES.txt
    COMMAND ${CMAKE_COMMAND} -DLIST=${CMAKE_BINARY_DIR}/notices-inputs
            -DOUT=${SITE}/NOTICES.txt -DHTML=${SITE}/notices.html
            -DTEMPLATE=${CMAKE_BINARY_DIR}/notices.html.in -DVERSION=${PROJECT_VERSION}
            "-DTITLE=the browser pages of OpenGL demos ${PROJECT_VERSION}"
            -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DBUILD=${CMAKE_BINARY_DIR}
            -DSOURCE=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/notices.cmake
    DEPENDS ${DEMOS} ${CMAKE_SOURCE_DIR}/cmake/notices.cmake ${CMAKE_BINARY_DIR}/notices-inputs
            ${CMAKE_BINARY_DIR}/notices.html.in ${CMAKE_BINARY_DIR}/editor.meta.json
    COMMENT "Writing the notices of the pages")
  add_custom_target(notices ALL DEPENDS ${SITE}/notices.html)
  add_dependencies(notices editor)
endfunction()
# the notices page's template, with the foot in place
file(READ ${web_dir}/pages/notices.html page)
string(REPLACE "@foot@" "${foot}" page "${page}")
file(WRITE ${CMAKE_BINARY_DIR}/notices.html.in "${page}")

# the shared sources whose lines the frame probe shows
file(GLOB common_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/common/*.cpp)
foreach(source IN LISTS common_sources)
  get_filename_component(file ${source} NAME)
  configure_file(${source} ${SITE}/common/${file} COPYONLY)
endforeach()
# the editor beside each page's program, once every demo's target is made
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${web_dir}/editing.cmake)

# The browser tests on these pages: ctest --test-dir build-web; and clang-tidy on this
# folder's sources, with this build's compile commands and what em++ adds to them.
enable_testing()
demo_test(e2e_test_web PYTEST test_web.py TIMEOUT 1800 ENVIRONMENT DEMO_SITE=${SITE})
# bench/web.py in a quick run: it still works; no goal is checked
demo_test(bench_web_smoke TIMEOUT 600
          COMMAND ${DEMO_PYTHON3} ${CMAKE_SOURCE_DIR}/bench/web.py --seconds 0.5 --rounds 1
                  --loads 1 ENVIRONMENT DEMO_SITE=${SITE})
# bench/edit.py in one round: Run and Check through the editing server still work
demo_test(bench_edit_smoke TIMEOUT 900
          COMMAND ${DEMO_PYTHON3} ${CMAKE_SOURCE_DIR}/bench/edit.py --rounds 1)
# The pages' frame probe, against the desktop's programs too: their build, with the
# tests' packages (./setup.sh --tests), in DEMO_DESKTOP_BIN.
set(DEMO_DESKTOP_BIN ${CMAKE_SOURCE_DIR}/build/bin CACHE PATH
    "bin/ of the desktop build that the probe's browser tests compare with")
demo_test(e2e_test_probe_web PYTEST test_probe_web.py TIMEOUT 1800
          ENVIRONMENT DEMO_SITE=${SITE} DEMO_BIN=${DEMO_DESKTOP_BIN})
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
