tessivar_add_test(test_terminal_model
    SOURCES features/terminal/emulator/terminal_model_test.cpp
    LIBS tessivar_terminal
    LABELS unit terminal)
