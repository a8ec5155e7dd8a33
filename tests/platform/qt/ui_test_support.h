/* What the window-manager tests share: a window procedure that logs every
   message (and lets a test handle some of them itself), a window class for
   it, and a fixture that starts every test from a clean seam and destroys
   the windows it made. */
#ifndef UI_TEST_SUPPORT_H
#define UI_TEST_SUPPORT_H

#include <windows.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

#include "test_resource.h"

#define TEST_CLASS "WMTESTCLASS"
#define TEST_LOG_SIZE 512

struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    BOOL key_states_valid;
    SHORT shift, control, alt; /* GetKeyState when the message arrived */
};

struct MessageLog {
    LoggedMessage entries[TEST_LOG_SIZE];
    int count;
};

/* The test's own handling: return true after setting *result to take the
   message instead of DefWindowProcA. */
typedef bool (*MessageHook)(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);

extern MessageLog ui_log;
extern MessageHook ui_hook;

LRESULT CALLBACK logging_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/* The logged messages of one kind, in order; -1 when there is none. */
int logged_count(UINT message);
int logged_index(UINT message, int from);
const LoggedMessage *logged(UINT message, int nth);

/* Registers TEST_CLASS once per process: logging_proc, the test menu, the
   arrow cursor, the test icon, CS_HREDRAW | CS_VREDRAW and a white brush. */
void register_test_class(void);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /* A visible top-level window of TEST_CLASS, destroyed after the test. */
    HWND make_window(void);
    HWND windows_[8] = {};
    int window_count_ = 0;
};

#endif
