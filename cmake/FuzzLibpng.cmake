# Fuzzing build only: libpng compiled from an unpacked source tree with this build's
# instrumentation, in place of the system's shared libpng, so that the fuzzer counts
# (and is guided by) the coverage inside libpng's decoding and transforms as well as
# the reader's. scripts/fuzz.sh fetches the source into <build>/_deps/libpng and
# passes it here; without it the build uses the system libpng as every other build.
#
# Included before Dependencies.cmake: FindPNG leaves a PNG::PNG that already exists
# alone, so the graphics library's PNG::PNG is this one.
set(LUMO_FUZZ_LIBPNG_SOURCE "" CACHE PATH
    "Unpacked libpng source to build instrumented for the fuzz targets (empty: the system libpng)")

if(LUMO_FUZZ_LIBPNG_SOURCE)
  set(_png_src ${LUMO_FUZZ_LIBPNG_SOURCE})
  set(_png_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c
                   pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c
                   pngwutil.c)
  set(_png_missing "")
  foreach(f IN LISTS _png_sources ITEMS png.h pngconf.h scripts/pnglibconf.h.prebuilt)
    if(NOT EXISTS ${_png_src}/${f})
      list(APPEND _png_missing ${f})
    endif()
  endforeach()
  if(_png_missing)
    message(WARNING "LUMO_FUZZ_LIBPNG_SOURCE=${_png_src} lacks ${_png_missing}; "
                    "the fuzz targets use the system libpng")
  else()
    find_package(ZLIB REQUIRED)
    file(STRINGS ${_png_src}/png.h _png_version REGEX "^#define PNG_LIBPNG_VER_STRING ")
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _png_version "${_png_version}")
    message(STATUS "Fuzz targets: libpng ${_png_version} built instrumented from ${_png_src}")

    # The release's default configuration, the one distributions build.
    set(_png_conf ${CMAKE_CURRENT_BINARY_DIR}/fuzz-libpng)
    configure_file(${_png_src}/scripts/pnglibconf.h.prebuilt ${_png_conf}/pnglibconf.h COPYONLY)

    list(TRANSFORM _png_sources PREPEND ${_png_src}/)
    add_library(lumo_fuzz_png STATIC ${_png_sources})
    # The same compiler and sanitizer flags as the rest of the build (set above with
    # add_compile_options); only its warnings are not ours to mend.
    target_compile_options(lumo_fuzz_png PRIVATE -w)
    # Portable C only: no hand-written SIMD filters on any machine.
    target_compile_definitions(lumo_fuzz_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_MIPS_MSA_OPT=0
                               PNG_POWERPC_VSX_OPT=0 PNG_INTEL_SSE_OPT=0)
    # Plain -I (not system) directories: searched before the system's libpng16 headers
    # that other packages' include paths bring along.
    target_include_directories(lumo_fuzz_png PUBLIC ${_png_conf} ${_png_src})
    target_link_libraries(lumo_fuzz_png PUBLIC ZLIB::ZLIB m)
    add_library(PNG::PNG ALIAS lumo_fuzz_png)
  endif()
endif()
