# The Qt headers that most units include, compiled once: each library with several units gets its
# own, and the form's tests of a folder share one. On a fresh build this saves a large part
# of the compile time (the Qt headers are most of what each unit reads). Off in the instrumented
# build: clang refuses a precompiled header made with other flags, where GCC falls back to the text.
option(PELMOR_PRECOMPILED_HEADERS "Compile the Qt headers most units include once" ON)
if(PELMOR_SANITIZE)
    set(PELMOR_PRECOMPILED_HEADERS OFF)
endif()

set(PELMOR_CORE_HEADERS
    <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QRegularExpression>
    <QString> <QStringList> <QTimer> <QVariant> <algorithm> <functional> <memory> <optional>)
set(PELMOR_WIDGETS_HEADERS
    ${PELMOR_CORE_HEADERS} <QAction> <QApplication> <QCheckBox> <QLabel> <QLineEdit> <QMenu>
    <QMessageBox> <QPushButton> <QTreeWidget> <QWidget>)

# A library's own precompiled header: the core headers, with the widgets' when it uses them.
function(pelmor_precompile_library target)
    if(NOT PELMOR_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(P "WIDGETS" "" "" ${ARGN})
    if(P_WIDGETS)
        target_precompile_headers(${target} PRIVATE ${PELMOR_WIDGETS_HEADERS})
    else()
        target_precompile_headers(${target} PRIVATE ${PELMOR_CORE_HEADERS})
    endif()
endfunction()

# The tests of one folder that link libs share one precompiled header, made by the library owner
# (Qt's test macros carry the folder, so one header cannot serve two folders).
function(pelmor_precompile_tests owner)
    cmake_parse_arguments(P "" "" "LIBS;TESTS" ${ARGN})
    if(NOT PELMOR_PRECOMPILED_HEADERS)
        return()
    endif()
    add_library(${owner} STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
    target_link_libraries(${owner} PRIVATE ${P_LIBS} PelmorTestSupport Qt6::Test)
    target_precompile_headers(${owner} PRIVATE ${PELMOR_WIDGETS_HEADERS} <QSignalSpy> <QTemporaryDir> <QTest>)
    foreach(test IN LISTS P_TESTS)
        target_precompile_headers(${test} REUSE_FROM ${owner})
    endforeach()
endfunction()
