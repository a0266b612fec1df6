# Libraries we build against, as zn:: targets with the same names in both builds.
if(WIN32)
  # Static archives only, never import libraries of DLLs we would have to ship.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

find_path(ZN_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(zn::json INTERFACE IMPORTED)
target_include_directories(zn::json INTERFACE ${ZN_JSON_INCLUDE})

find_path(ZN_WEBP_INCLUDE webp/decode.h REQUIRED)
find_library(ZN_WEBP_LIB NAMES webp REQUIRED)
add_library(zn::webp INTERFACE IMPORTED)
target_include_directories(zn::webp INTERFACE ${ZN_WEBP_INCLUDE})
target_link_libraries(zn::webp INTERFACE ${ZN_WEBP_LIB})
find_library(ZN_SHARPYUV_LIB NAMES sharpyuv)
if(ZN_SHARPYUV_LIB)
  target_link_libraries(zn::webp INTERFACE ${ZN_SHARPYUV_LIB})
endif()

add_library(zn::zlib ALIAS ZLIB::ZLIB)
add_library(zn::png ALIAS PNG::PNG)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZN_CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(ZN_TESSERACT REQUIRED IMPORTED_TARGET tesseract)
  add_library(zn::cairo ALIAS PkgConfig::ZN_CAIRO)
  add_library(zn::tesseract ALIAS PkgConfig::ZN_TESSERACT)
endif()
