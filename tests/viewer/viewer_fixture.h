// A viewer brought up by WinMain's own start-up (settings from a registry
// store of the test's own, the main window, the accelerators), driven
// through the testing seam, and torn down through WM_DESTROY.
#ifndef GLIMMERBOX_TESTS_VIEWER_FIXTURE_H
#define GLIMMERBOX_TESTS_VIEWER_FIXTURE_H

#include "viewer.h"

#include "dib_builder.h"
#include "pngsuite.h"
#include "resource.h"
#include "temp_dir.h"

#include <win32_testing.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class ViewerTest : public ::testing::Test {
protected:
    TempRegistry registry;
    TempDir dir;
    HWND window = NULL;
    HACCEL accelerators = NULL;

    void SetUp() override
    {
        test_user_reset();
        test_reset_shell();
        window = start_viewer(GetModuleHandleA(NULL), "", &accelerators);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(accelerators, nullptr);
        pump();
    }

    void TearDown() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
        pump();
        test_user_reset();
        test_reset_shell();
    }

    void pump() { test_pump_messages(window, accelerators); }

    void command(WORD id)
    {
        test_post_command(window, id, 0);
        pump();
    }

    void key(UINT virtual_key, UINT modifiers = 0)
    {
        test_post_key(window, virtual_key, modifiers);
        pump();
    }

    std::string title()
    {
        char text[TITLE_SIZE] = "";
        GetWindowTextA(window, text, sizeof text);
        return text;
    }

    // Every message box shown since the test began, oldest first.
    std::vector<TestMessageBoxRecord> boxes()
    {
        std::vector<TestMessageBoxRecord> all;
        for (int i = 0; i < test_message_box_count(); i++) {
            TestMessageBoxRecord record;
            if (test_message_box_record(i, &record))
                all.push_back(record);
        }
        return all;
    }

    std::string last_message()
    {
        std::vector<TestMessageBoxRecord> all = boxes();
        return all.empty() ? std::string() : std::string(all.back().text);
    }

    // Opens a file as the command line or a drop would. A failure's
    // message box needs no answer: the strict seam records it and goes on.
    void open(const std::string &path)
    {
        open_image_file(window, path.c_str());
        pump();
    }

    // Until the count for the note of where the user is has come in (its
    // note shown, if it still stands).
    void wait_for_where_note()
    {
        for (int i = 0; i < 5000 && where_note_pending(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        ASSERT_FALSE(where_note_pending());
    }

    // Until the worker has posted its result and the window took it.
    void wait_for_preload()
    {
        pump();
        for (int i = 0; i < 5000 && preload_busy(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        ASSERT_FALSE(preload_busy());
    }

    // Overwrites all but the PNG signature with zeros: the same size, a file
    // no decoder takes; with `keep_time` its time of writing is put back.
    void spoil(const std::string &path, bool keep_time)
    {
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::vector<uint8_t> bytes = read_file(path);
        std::fill(bytes.begin() + 8, bytes.end(), 0);
        write_file(path, bytes);
        if (keep_time) {
            struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }

    std::string write_png(const std::string &name, const char *suite_file = "basn2c08.png")
    {
        std::string path = dir.file(name);
        std::filesystem::copy_file(pngsuite(suite_file), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // Starts the viewer again, as the program would with this command line.
    void restart(const std::string &command_line)
    {
        DestroyWindow(window);
        pump();
        window = start_viewer(GetModuleHandleA(NULL), command_line.c_str(), &accelerators);
        ASSERT_NE(window, nullptr);
        pump();
    }

    std::string write_bmp(const std::string &name, const DibSpec &spec)
    {
        std::string path = dir.file(name);
        write_file(path, sample_bmp_file(spec));
        return path;
    }
};

// The clipboard's CF_DIB block, empty when there is none.
inline std::vector<uint8_t> clipboard_dib(void)
{
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(NULL))
        return bytes;
    HANDLE block = GetClipboardData(CF_DIB);
    const BYTE *data = block ? (const BYTE *)GlobalLock(block) : NULL;
    if (data) {
        bytes.assign(data, data + GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return bytes;
}

// The client area's pixels as 0x00RRGGBB values, top row first.
struct ClientPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

inline uint32_t rgb_of_colorref(COLORREF color)
{
    return (uint32_t)GetRValue(color) << 16 | (uint32_t)GetGValue(color) << 8 | GetBValue(color);
}

inline ClientPixels render(HWND window, int width, int height)
{
    ClientPixels p;
    p.width = width;
    p.height = height;
    std::vector<BYTE> raw((size_t)width * height * 4);
    EXPECT_TRUE(test_render_client(window, raw.data(), width, height, width * 4));
    p.rgb.resize((size_t)width * height);
    for (size_t i = 0; i < p.rgb.size(); i++)
        p.rgb[i] = (uint32_t)raw[i * 4 + 2] << 16 | (uint32_t)raw[i * 4 + 1] << 8 | raw[i * 4];
    return p;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) are not `color`.
inline int count_other(const ClientPixels &p, int x0, int y0, int x1, int y1, uint32_t color)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += p.at(x, y) != color;
    return n;
}

#endif
