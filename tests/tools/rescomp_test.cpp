// rescomp, run as the build runs it: malformed scripts each give their
// file:line and message and no output; a good script's forms come out as
// the records the window manager reads; --require and the dependency file.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class RescompTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        write_icon();
    }

    void write(const std::string &name, const std::string &text)
    {
        write_text_file(folder.file(name), text);
    }

    /* A one-image icon: 1 x 1 pixel, 32 bits, with its mask. */
    void write_icon()
    {
        std::string image = std::string("\x28\0\0\0\1\0\0\0\2\0\0\0\1\0\x20\0", 16) + std::string(24, '\0') +
                            std::string("\0\0\xFF\xFF", 4) + std::string(4, '\0');
        std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\1\1\0\0\1\0\x20\0", 8);
        unsigned size = (unsigned)image.size(), offset = 22;
        for (int i = 0; i < 4; i++)
            file += (char)((size >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; i++)
            file += (char)((offset >> (8 * i)) & 0xFF);
        write("test.ico", file + image);
    }

    /* Runs rescomp on script.rc; returns its exit status, output in `out`. */
    int run(const std::string &script, const std::string &options = "")
    {
        write("script.rc", script);
        std::string command = std::string(RESCOMP_PATH) + " " + options + " --depfile " + folder.path + "/out.d -o " + folder.path +
                              "/out.cpp " + folder.path + "/script.rc 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        out.clear();
        char buffer[512];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string read(const std::string &name)
    {
        return read_text_file(folder.file(name));
    }

    TempDir folder;
    std::string out;
};

struct BadScript {
    const char *script;
    const char *where; /* "script.rc:3" or another file */
    const char *message;
};

const BadScript BAD_SCRIPTS[] = {
    {"X STRINGTABLE\nBEGIN\nEND\n", "script.rc:1", "resource type 'STRINGTABLE' is not supported"},
    {"X MENU\nBEGIN\n  MENUITEM \"abc, 1\nEND\n", "script.rc:3", "string without its closing quote"},
    {"X MENU\nBEGIN\n  MENUITEM \"a\" 5\nEND\n", "script.rc:3", "',' expected before a number"},
    {"X MENU\nBEGIN\n  MENUITEM \"a\", 5, HELP\nEND\n", "script.rc:3", "menu option 'HELP' is not supported"},
    {"X MENU\nBEGIN\n  POPUP \"a\"\n  BEGIN\n", "script.rc:4", "MENUITEM, POPUP or END expected, not the end"},
    {"X ACCELERATORS\nBEGIN\n  \"b\", 1, VIRTKEY\nEND\n", "script.rc:3", "a VIRTKEY letter is written in upper case"},
    {"X ACCELERATORS\nBEGIN\n  \"^C\", 1, VIRTKEY\nEND\n", "script.rc:3", "\"^\" keys can't be VIRTKEY"},
    {"X ACCELERATORS\nBEGIN\n  \"C\", 1, CONTROL\nEND\n", "script.rc:3", "SHIFT and CONTROL need VIRTKEY"},
    {"X ACCELERATORS\nBEGIN\n  \"AB\", 1\nEND\n", "script.rc:3", "one character or ^ and a letter"},
    {"X ACCELERATORS\nBEGIN\n  \"A\", 1\n", "script.rc:3", "END expected before the end of the file"},
    {"D DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_FOO\nBEGIN\nEND\n", "script.rc:2", "unknown identifier 'WS_FOO'"},
    {"D DIALOG 0, 0, 10, 10\nMENU M\nBEGIN\nEND\n", "script.rc:2", "dialog statement 'MENU' is not supported"},
    {"D DIALOG 0, 0, 10, 10\nBEGIN\n  CONTROL \"\", 1, \"SysListView32\", 0, 0, 0, 5, 5\nEND\n", "script.rc:3",
     "control class \"SYSLISTVIEW32\" is not supported"},
    {"D DIALOG 0, 0, 10, 10\nBEGIN\n  CONTROL \"x\", 1, \"Button\", 3, 0, 0, 5, 5\nEND\n", "script.rc:3",
     "button style 3 is not supported"},
    {"D DIALOG 0, 0, 10, 10\nBEGIN\n  CHECKBOX \"x\", 1, 0, 0, 5, 5\nEND\n", "script.rc:3",
     "control statement 'CHECKBOX' is not supported"},
    {"D DIALOG 0, 0, 10, 10\nBEGIN\n\n  ICON \"NOPE\", -1, 0, 0\nEND\n", "script.rc:4",
     "icon control names the icon 'NOPE', which the script doesn't define"},
    {"I ICON \"test.ico\"\ni ICON \"test.ico\"\n", "script.rc:2", "resource 'i' defined twice"},
    {"I ICON \"missing.ico\"\n", "script.rc:1", "can't find icon file 'missing.ico'"},
    {"I ICON \"script.rc\"\n", "script.rc:1", "script.rc: not an icon file"},
    {"#include \"nowhere.h\"\n", "script.rc:1", "can't find include file 'nowhere.h'"},
    {"#ifdef X\n", "script.rc", "#if without #endif"},
    {"#include \"bad.h\"\n", "bad.h:2", "unknown directive '#bogus'"},
    {"#define F(x) x\nX MENU\nBEGIN\n MENUITEM \"a\", F(1)\nEND\n", "script.rc:4",
     "function-like macro 'F' is not supported"},
    {"#endif\n", "script.rc:1", "#endif without #if"},
};

TEST_F(RescompTest, MalformedScriptsFailWithFileAndLine)
{
    write("bad.h", "#define GOOD 1\n#bogus\n");
    for (const BadScript &b : BAD_SCRIPTS) {
        fs::remove(folder.path + "/out.cpp");
        EXPECT_EQ(run(b.script), 1) << b.script;
        std::string expected = folder.path + "/" + b.where + ": error: ";
        EXPECT_NE(out.find(expected), std::string::npos) << "wanted " << expected << "\ngot " << out;
        EXPECT_NE(out.find(b.message), std::string::npos) << "wanted " << b.message << "\ngot " << out;
        EXPECT_FALSE(fs::exists(folder.path + "/out.cpp")) << b.script;
    }
}

TEST_F(RescompTest, GoodScriptBecomesRecords)
{
    write("ids.h", "#ifndef IDS_H\n#define IDS_H\nint ignored_declaration(void);\n#define IDC_BASE 10\n"
                   "#define CMD_GO (40000 + 1)\n#endif\n");
    const char *script =
        "#include <windows.h>\n"
        "#include \"ids.h\"\n"
        "#ifdef APSTUDIO_INVOKED\n this is skipped\n#else\n#define FROM_ELSE 7\n#endif\n"
        "#if FROM_ELSE == 7 && defined(IDC_BASE)\n#define FOUND 1\n#endif\n"
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "main ICON \"test.ico\"\n"
        "Menu1 MENU DISCARDABLE\n{\n POPUP \"&F\"\n {\n  MENUITEM \"Say \"\"hi\"\"\\tF1\", CMD_GO, CHECKED GRAYED\n"
        "  MENUITEM SEPARATOR\n }\n}\n"
        "KEYS ACCELERATORS\nBEGIN\n VK_F1, CMD_GO, VIRTKEY, SHIFT, CONTROL, ALT, NOINVERT\n \"^C\", 2\n"
        " 0x41, 3, VIRTKEY\nEND\n"
        "FOUND DIALOGEX 1, 2, 30, 40\nSTYLE WS_POPUP | WS_CAPTION\nCAPTION \"T\"\nFONT 9, \"Tahoma\", 700, 1\n"
        "BEGIN\n EDITTEXT IDC_BASE + 1, 1, 2, 3, 4, ES_MULTILINE | NOT WS_BORDER | WS_VSCROLL\n"
        " ICON \"MAIN\", -1, 5, 6\n PUSHBUTTON L\"Go\", FROM_ELSE, 0, 0, 5, 5, NOT WS_TABSTOP\nEND\n";
    ASSERT_EQ(run(script, "--require MENU:menu1 --require DIALOG:1 --require icon:MAIN"), 0) << out;
    std::string cpp = read("out.cpp");
    const char *wanted[] = {
        "{RC_MENU_POPUP, 0, 0, \"&F\"}",
        "{RC_MENU_ITEM, 40001, 9, \"Say \\\"hi\\\"\\011F1\"}", /* MF_GRAYED | MF_CHECKED */
        "{RC_MENU_SEPARATOR, 0, 0, \"\"}",
        "{31, 112, 40001}", /* FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT, VK_F1 */
        "{0, 3, 2}",        /* "^C": the character 3 */
        "{1, 65, 3}",
        /* EDITTEXT: WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, no border */
        "{\"EDIT\", {\"\", 0}, 11, 0x50210004,",
        "{\"STATIC\", {\"MAIN\", 0}, -1, 0x50000003,",
        "{\"BUTTON\", {\"Go\", 0}, 7, 0x50000000,",
        /* WS_POPUP | WS_CAPTION | DS_SETFONT, named by the number FOUND stands for */
        "const RcDialog resource_3 = {0x80C00040, 0x00000000, 1, 2, 30, 40, \"T\", \"Tahoma\", 9, 700, 1, 1,",
        "{RC_TYPE_DIALOG, {nullptr, 1}, &resource_3, 1}",
        "{RC_TYPE_MENU, {\"MENU1\", 0}, resource_1, 4}",
        "{RC_TYPE_ICON, {\"MAIN\", 0}, resource_0, 70}",
    };
    for (const char *w : wanted)
        EXPECT_NE(cpp.find(w), std::string::npos) << "wanted " << w << "\nin\n" << cpp;
    std::string dep = read("out.d");
    EXPECT_NE(dep.find(folder.path + "/ids.h"), std::string::npos) << dep;
    EXPECT_NE(dep.find(folder.path + "/test.ico"), std::string::npos) << dep;
}

TEST_F(RescompTest, MissingRequiredResourceFailsTheBuild)
{
    EXPECT_EQ(run("A MENU\nBEGIN\nEND\n", "--require MENU:A --require DIALOG:ABOUTDLG"), 1);
    EXPECT_NE(out.find("script.rc: error: the program needs DIALOG ABOUTDLG, which the script doesn't define"),
              std::string::npos)
        << out;
    EXPECT_EQ(run("A MENU\nBEGIN\nEND\n", "--require TABLE:A"), 1);
    EXPECT_NE(out.find("bad --require"), std::string::npos) << out;
}

} // namespace
