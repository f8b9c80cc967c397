# Every third-party dependency is found here, once, as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(nlohmann_json 3 REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg OpenGL OpenGLWidgets Network Test DBus)
# Qt modules turn on AUTOMOC in their own folder (set(CMAKE_AUTOMOC ON)).

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample libavfilter libavdevice)
# x265 itself, beside FFmpeg's encoder over it: its shared tables are freed when its last encoder closes.
pkg_check_modules(X265 REQUIRED IMPORTED_TARGET x265)

pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-randr xcb-shm xcb-composite xcb-damage xcb-xfixes xcb-render xcb-xinput
  xcb-shape xcb-xtest xcb-image xcb-ewmh xcb-icccm xkbcommon xkbcommon-x11)
# The X server's count of a client's resources, for the tests (HeldScreenBuffers).
pkg_check_modules(XCB_RES REQUIRED IMPORTED_TARGET xcb-res)
# The X server's record of the requests its clients send, for the tests (the capture's hold).
pkg_check_modules(XCB_RECORD REQUIRED IMPORTED_TARGET xcb-record)
# The desktop's settings (GSettings), where a shell draws the wallpaper from them.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx)
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which does not exist; keep the folders that do.
get_target_property(_pocketsphinx_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
set(_pocketsphinx_existing)
foreach(dir IN LISTS _pocketsphinx_includes)
  if(EXISTS "${dir}")
    list(APPEND _pocketsphinx_existing "${dir}")
  endif()
endforeach()
set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_pocketsphinx_existing}")

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)
