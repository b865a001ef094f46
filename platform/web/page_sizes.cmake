# SPDX-License-Identifier: MIT
# cmake -DPAGE=<page> -DPROGRAM=<site/name> -P page_sizes.cmake: writes the demo's page
# beside its program with the sizes of the program's .js and .wasm filled in.
file(SIZE ${PROGRAM}.js js_bytes)
file(SIZE ${PROGRAM}.wasm wasm_bytes)
get_filename_component(name ${PAGE} NAME)
get_filename_component(site ${PROGRAM} DIRECTORY)
configure_file(${PAGE} ${site}/${name} @ONLY)
