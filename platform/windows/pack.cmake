# SPDX-License-Identifier: MIT
# cmake -DSETTINGS=<pack-settings.cmake> -P pack.cmake: packs the Windows zip (see
# CMakeLists.txt): the programs stripped, the DLLs they need but Windows' own (found in
# the settings' dll_folders, and those that these need in turn), the data files, and NOTICES.txt from
# the programs' link maps and the DLLs (with the link map that deps/build.sh keeps
# beside a DLL's import library, lib/<dll>.map).
cmake_minimum_required(VERSION 3.21)
include(${SETTINGS})

file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
foreach(program IN LISTS programs)
  cmake_path(GET program FILENAME name)
  execute_process(COMMAND ${strip} --strip-all -o ${folder}/${name} ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Windows' own DLLs, which every Windows has
set(windows_dlls "^(advapi32|comdlg32|gdi32|glu32|imm32|kernel32|msvcrt|ole32|oleaut32|\
opengl32|setupapi|shell32|ucrtbase|user32|version|winmm|winspool\\.drv|ws2_32)\\.dll$|\
^(api|ext)-ms-win-")
set(found "")
foreach(dll_folder IN LISTS dll_folders)
  file(GLOB dlls_there ${dll_folder}/*.dll ${dll_folder}/*.DLL)
  list(APPEND found ${dlls_there})
endforeach()

# the DLLs that <file> names (objdump -p), found in dll_folders whatever their case,
# and theirs in turn, into the list <variable>
function(needed_dlls file variable)
  execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE headers
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" named "${headers}")
  set(needed ${${variable}})
  foreach(line IN LISTS named)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(TOLOWER "${name}" name)
    if(name MATCHES "${windows_dlls}")
      continue()
    endif()
    set(path "")
    foreach(candidate IN LISTS found)
      cmake_path(GET candidate FILENAME candidate_name)
      string(TOLOWER "${candidate_name}" candidate_name)
      if(candidate_name STREQUAL name)
        set(path ${candidate})
      endif()
    endforeach()
    if(NOT path)
      message(FATAL_ERROR "${file} needs ${name}, which is in none of ${dll_folders}")
    endif()
    if(NOT path IN_LIST needed)
      list(APPEND needed ${path})
      needed_dlls(${path} needed)
    endif()
  endforeach()
  set(${variable} ${needed} PARENT_SCOPE)
endfunction()
set(dlls "")
foreach(program IN LISTS programs)
  needed_dlls(${program} dlls)
endforeach()

set(inputs "")
foreach(program map IN ZIP_LISTS programs maps)
  cmake_path(GET program FILENAME name)
  string(APPEND inputs "${name}|map|${map}\n")
endforeach()
foreach(dll IN LISTS dlls)
  cmake_path(GET dll FILENAME name)
  execute_process(COMMAND ${strip} --strip-unneeded -o ${folder}/${name} ${dll}
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND inputs "${name}|file|${dll}\n")
  cmake_path(GET dll PARENT_PATH bin)
  if(EXISTS ${bin}/../lib/${name}.map)
    string(APPEND inputs "${name}|map|${bin}/../lib/${name}.map|${dll}\n")
  endif()
endforeach()
file(COPY ${data} DESTINATION ${folder})

file(WRITE ${folder}.inputs "${inputs}")
execute_process(COMMAND ${CMAKE_COMMAND} -DLIST=${folder}.inputs
                -DOUT=${folder}/NOTICES.txt -DCRLF=ON -DVERSION=${version}
                "-DTITLE=the Windows zip of OpenGL demos ${version}" -DLICENSE=${license}
                -DBUILD=${build} -P ${notices_script} COMMAND_ERROR_IS_FATAL ANY)

cmake_path(GET folder PARENT_PATH parent)
cmake_path(GET folder FILENAME top)
file(REMOVE ${zip})
cmake_path(GET zip PARENT_PATH dist)
file(MAKE_DIRECTORY ${dist})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${top}
                WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
