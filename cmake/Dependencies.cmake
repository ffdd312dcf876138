find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
# The content generator's music encoder only; never linked into the program.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

# Tremor goes in statically, its symbols kept out of the dynamic table: the system's
# libvorbis (loaded by SDL's audio stack) exports the same names with other arguments.
find_library(TREMOR_STATIC NAMES libvorbisidec.a REQUIRED)
find_path(TREMOR_INCLUDE tremor/ivorbisfile.h REQUIRED)
add_library(Tremor::Tremor INTERFACE IMPORTED)
target_link_libraries(Tremor::Tremor INTERFACE ${TREMOR_STATIC} PkgConfig::OGG)
target_include_directories(Tremor::Tremor INTERFACE ${TREMOR_INCLUDE})
target_link_options(Tremor::Tremor INTERFACE "-Wl,--exclude-libs,libvorbisidec.a")

set(LUMO_AUDIO_LIBS Tremor::Tremor PkgConfig::XMP PkgConfig::MPG123)

if(LUMO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LUMO_BENCH AND NOT LUMO_FUZZ)
  find_package(benchmark REQUIRED)
  pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
  find_package(EXPAT REQUIRED)
endif()
