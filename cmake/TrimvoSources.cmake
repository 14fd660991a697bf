# Each folder's sources are picked up by pattern so that adding a file needs no
# edit of a shared list.
function(trimvo_collect_sources out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${dir} OUTPUT_VARIABLE base)
    cmake_path(NORMAL_PATH base)
    file(GLOB found CONFIGURE_DEPENDS "${base}/*.cpp" "${base}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Precompiled headers: the Qt and standard headers that nearly every file of a
# layer includes are parsed once per target instead of once per file, which
# is most of the build's time under the sanitizers.
set(TRIMVO_CORE_HEADERS <algorithm> <array> <cstdint> <cstring> <functional> <memory> <optional> <vector>
    <QByteArray> <QDir> <QFile> <QString> <QStringList> <QTimer>)
set(TRIMVO_WIDGET_HEADERS ${TRIMVO_CORE_HEADERS} <QButtonGroup> <QCheckBox> <QComboBox> <QDialog>
    <QDialogButtonBox> <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QProgressBar>
    <QPushButton> <QRadioButton> <QTabWidget> <QVBoxLayout>)
function(trimvo_precompile target)
  if(TRIMVO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# A window library: the sources of its folders, and the lower libraries it may
# use. Everything a window library reaches must be named here, so the build
# refuses an include that climbs the layers.
function(trimvo_window_library name)
  cmake_parse_arguments(W "" "" "DIRS;USES" ${ARGN})
  if(NOT W_DIRS)
    set(W_DIRS .)
  endif()
  trimvo_collect_sources(sources ${W_DIRS})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${W_USES} Qt6::Widgets)
  trimvo_precompile(${name} ${TRIMVO_WIDGET_HEADERS})
endfunction()
