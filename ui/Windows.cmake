# The library and information windows: settings, song information, first scan,
# and the start-up library refresh the main window runs. Included from
# ui/CMakeLists.txt; a window joins once the modules it needs are in the build.
set(_qw ${CMAKE_CURRENT_LIST_DIR})
set(UI_WINDOWS_SOURCES
  ${_qw}/UWindowsCommon.cpp
  ${_qw}/UConfigControls.cpp
  ${_qw}/UFrmConfig.cpp
  ${_qw}/ULyricView.cpp
  ${_qw}/UServicesPage.cpp)
set(UI_WINDOWS_LIBS toolkit net core platform_qt Qt6::Widgets)
if(TARGET lyrics AND TARGET info AND EXISTS ${_qw}/UFrmSongInfo.cpp)
  list(APPEND UI_WINDOWS_SOURCES ${_qw}/UFrmSongInfo.cpp)
  list(APPEND UI_WINDOWS_LIBS lyrics info)
endif()
if(TARGET library)
  list(APPEND UI_WINDOWS_SOURCES ${_qw}/UFrmScanDisk.cpp ${_qw}/ULibraryRefresh.cpp)
  list(APPEND UI_WINDOWS_LIBS library)
endif()
add_library(ui_windows STATIC ${UI_WINDOWS_SOURCES})
target_link_libraries(ui_windows PUBLIC ${UI_WINDOWS_LIBS})

if(QUELORA_TESTS)
  include(${_qw}/../tests/ui/windows/CMakeLists.txt)
endif()
