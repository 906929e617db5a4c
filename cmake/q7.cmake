# One static library per subsystem folder, made of every source below that folder
# (sub-folders of a subsystem are modules of it, not libraries of their own).
define_property(GLOBAL PROPERTY Q7_LIBRARIES BRIEF_DOCS "engine libraries" FULL_DOCS "engine libraries")

function(q7_subsystem name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A sub-folder that is a subsystem of its own has its own CMakeLists.txt.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n ${nested})
    get_filename_component(dir ${n} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY Q7_LIBRARIES ${name})
endfunction()

# Subsystems call each other in both directions, so the linker rescans the whole group.
function(q7_link_engine target)
  get_property(libs GLOBAL PROPERTY Q7_LIBRARIES)
  string(JOIN "," group ${libs})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>" ZLIB::ZLIB PkgConfig::SDL2 PkgConfig::FLAC PkgConfig::LZ4 PkgConfig::TOMCRYPT OpenSSL::Crypto PkgConfig::UDEV Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
