# Instruments every target of the build for libFuzzer: coverage feedback in the libraries,
# the address and undefined-behaviour sanitizers everywhere. Included before the libraries
# are added, so that their code is what the fuzzers explore.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
