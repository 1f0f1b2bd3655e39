tessivar_add_test(test_terminal_model
    SOURCES features/terminal/emulator/terminal_model_test.cpp
        features/terminal/emulator/terminal_selection_test.cpp
    LIBS tessivar_terminal
    LABELS unit terminal)
tessivar_add_test(test_terminal_theme
    SOURCES features/terminal/emulator/terminal_theme_test.cpp
    LIBS tessivar_terminal_view
    LABELS unit terminal)
tessivar_add_test(test_terminal_view
    SOURCES features/terminal/emulator/terminal_view_test.cpp
    LIBS tessivar_terminal_view Qt6::Test
    LABELS ui terminal)
