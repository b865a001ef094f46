# SPDX-License-Identifier: MIT
# What the pages' editor needs of the build, from the targets themselves:
#   editing.json            for the editing server (serve.py --edit), beside the build,
#                           never served: the tabs of each demo (its own sources and
#                           those of the project's libraries it is built from), each
#                           file's place, the demo's link options and what else its link
#                           takes (the platform layer, the libraries)
#   site/editor.js          the editor, bundled from editor/editor.js and the packages of
#                           editor/package-lock.json, which ./setup.sh --web installs
set(npm_dir ${CMAKE_BINARY_DIR}/npm)

# demo_closure(<target>): appends to the caller's `sources` the project's sources that
# <target> is built from, and to `others` what else its link takes, walking its link
# libraries. The platform layer (sources outside the demos' folders) is linked as built.
function(demo_closure target)
  get_target_property(imported ${target} IMPORTED)
  set(libraries)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value AND NOT (imported AND property STREQUAL "LINK_LIBRARIES"))
      list(APPEND libraries ${value})
    endif()
  endforeach()
  foreach(library IN LISTS libraries)
    if(NOT TARGET ${library})
      list(APPEND others ${library}) # a file or a flag
      continue()
    endif()
    get_target_property(type ${library} TYPE)
    get_target_property(library_sources ${library} SOURCES)
    get_target_property(library_imported ${library} IMPORTED)
    set(own FALSE)
    if(NOT library_imported AND library_sources)
      list(GET library_sources 0 first)
      get_filename_component(first ${first} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      file(RELATIVE_PATH first ${CMAKE_SOURCE_DIR} ${first})
      if(NOT first MATCHES "^platform/")
        set(own TRUE)
      endif()
    endif()
    if(own)
      foreach(source IN LISTS library_sources)
        list(APPEND sources ${source})
      endforeach()
      get_target_property(folders ${library} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(folder IN LISTS folders) # the headers it offers
        file(GLOB headers ${folder}/*.h)
        list(APPEND sources ${headers})
      endforeach()
    elseif(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND others $<TARGET_LINKER_FILE:${library}>)
    endif()
    demo_closure(${library})
  endforeach()
  set(sources ${sources} PARENT_SCOPE)
  set(others ${others} PARENT_SCOPE)
endfunction()

# json_list(<var> <item>...): the items as a JSON list of strings
function(json_list var)
  set(items)
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  string(JOIN ", " text ${items})
  set(${var} "[${text}]" PARENT_SCOPE)
endfunction()

set(editing_demos)
foreach(name IN LISTS DEMOS)
  set(sources ${name}/${name}.cpp)
  set(others)
  demo_closure(${name})
  set(paths)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${source})
    if(path IN_LIST paths)
      continue()
    endif()
    list(APPEND paths ${path})
  endforeach()
  # the demo's main source first, then its folder's other files, then the shared ones
  list(GET paths 0 main)
  list(REMOVE_AT paths 0)
  set(own ${paths})
  list(FILTER own INCLUDE REGEX "^${name}/")
  list(FILTER paths EXCLUDE REGEX "^${name}/")
  list(SORT own)
  list(SORT paths)
  set(paths ${main} ${own} ${paths})
  set(files)
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^${name}/" "" tab ${path}) # the demo's own by their bare names
    list(APPEND files "{\"tab\": \"${tab}\", \"path\": \"${path}\"}")
  endforeach()
  string(JOIN ", " files ${files})
  set(options "[\"$<JOIN:$<TARGET_PROPERTY:${name},LINK_OPTIONS>,\"$<COMMA> \">\"]")
  list(REMOVE_DUPLICATES others)
  json_list(others ${others})
  list(APPEND editing_demos "\"${name}\": {\"files\": [${files}],\n  \"link_options\": \
${options}, \"link_with\": ${others}}")
endforeach()
string(JOIN ",\n " editing_demos ${editing_demos})
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/editing.json CONTENT "{\"root\": \
\"${CMAKE_SOURCE_DIR}\",\n \"demos\": {${editing_demos}}}\n")

# The editor's bundle, from the packages setup.sh installed
set(esbuild ${npm_dir}/node_modules/.bin/esbuild)
# (and editor.meta.json: the files bundled, whose packages the notices name)
add_custom_command(OUTPUT ${SITE}/editor.js ${CMAKE_BINARY_DIR}/editor.meta.json
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${npm_dir}/node_modules ${esbuild}
          ${web_dir}/editor/editor.js --bundle --format=iife --minify --log-level=warning
          --outfile=${SITE}/editor.js --metafile=${CMAKE_BINARY_DIR}/editor.meta.json
  DEPENDS ${web_dir}/editor/editor.js ${npm_dir}/installed.json
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Bundling the editor")
add_custom_target(editor ALL DEPENDS ${SITE}/editor.js)
if(NOT EXISTS ${esbuild})
  message(FATAL_ERROR "${esbuild} is missing: ./setup.sh --web installs the editor's "
                      "packages of platform/web/editor/ there")
endif()
configure_file(${web_dir}/editor/editor.css ${SITE}/editor.css COPYONLY)
