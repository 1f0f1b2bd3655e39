add_executable(bench_terminal ${CMAKE_CURRENT_LIST_DIR}/bench_terminal.cpp)
target_link_libraries(bench_terminal PRIVATE tessivar_terminal_view tessivar_terminal PkgConfig::VTERM Qt6::Gui)
