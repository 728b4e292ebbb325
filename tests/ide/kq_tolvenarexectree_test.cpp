// The executable compiler's trees from templates: the line protocol, the
// application id, the Debian, installer, bundle and makefile steps, and
// what a missing, wrongly keyed or damaged template package leaves.
#include <cstdlib>
#include <ctime>

#include "kq_megalib.h"
#include "kq_testexectree.h"
#include "kq_zovline.h"

namespace {

using namespace kq_testexectree;

class kq_tolvenarexectree : public kq_exectreetest {};

// A fixed clock for the driver hook. Hour, minute and second fill the top three bytes of the time
// word, so 13:45:30 is 0x0d2d1e00; the date word has the year in its upper half, then month and
// day.
void at_13_45_30(void *, int *date, int *time)
{
    *date = (2026 << 16) | (12 << 8) | 19;
    *time = (13 << 24) | (45 << 16) | (30 << 8);
}

// The same date with a time word of zero, the edge case in which the expected id is all zeros.
void at_midnight(void *, int *date, int *time)
{
    *date = (2026 << 16) | (12 << 8) | 19;
    *time = 0;
}

TEST_F(kq_tolvenarexectree, the_app_id_is_the_crc_of_the_utc_time_and_the_same_within_a_second)
{
    // A zone far from UTC: the id reads the driver's UTC words only.
    setenv("TZ", "NZST-12", 1);
    // TZ takes effect in the C library once tzset has run. The sign is reversed in this notation:
    // "NZST-12" is twelve hours ahead of UTC, so local time would read 01:45:30 and give another
    // id.
    tzset();
    // Both clocks give the same date, and midnight still yields zeros, so the date adds nothing to
    // the expected ids.
    const struct {
        void (*getdate)(void *, int *, int *);
        const char *id;
    } cases[] = {{at_13_45_30, "00000000-fa0f-3d63-919e-63aa4823a828"},
                 {at_midnight, "00000000-0000-0000-0000-000000000000"}};
    for (const auto &c : cases) {
        hooks.getdate = c.getdate;
        kq_driver_sethooks(&hooks);
        // An id is 36 characters plus the terminating zero, which fits in 40.
        char first[40], second[40];
        kq_tolvenar_execappid(first);
        // The second call sees the same clock reading, so the id must repeat: it holds no counter
        // and no random part.
        kq_tolvenar_execappid(second);
        EXPECT_STREQ(first, c.id);
        EXPECT_STREQ(second, c.id);
    }
    // The environment belongs to the whole process, so the zone is cleared for the tests that
    // follow.
    unsetenv("TZ");
    tzset();
}

TEST_F(kq_tolvenarexectree, the_installed_size_is_counted_in_64_bits)
{
    // The size is n times size, divided by 1024 and rounded down, plus 4. Two packages of 1000000
    // bytes give 1953 + 4 = 1957; dividing each one first would give 1956. The last two rows have
    // products above 32 bits: 4 x 0x7fffffff is 8589934588 bytes, or 8388607 + 4.
    const struct {
        int n;
        int64_t size, kib;
    } cases[] = {{2, 1000000, 1957}, {1, 0, 4}, {0, 5000, 4}, {4, 600ll << 20, 2457604}, {4, 0x7fffffff, 8388611}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_tolvenar_execinstalledsize(c.n, c.size), c.kib) << c.n << " x " << c.size;
}

TEST_F(kq_tolvenarexectree, directive_lines_double_each_quote_and_the_line_reader_gives_it_back)
{
    // The last row is a value that looks like the end of its own directive and the start of
    // another. With its quotes doubled it stays one field.
    const struct {
        const char *value, *line;
    } cases[] = {{"1.00", "[replace](\"$version$\",\"1.00\")"},
                 {"a\"b", "[replace](\"$version$\",\"a\"\"b\")"},
                 {"\"", "[replace](\"$version$\",\"\"\"\")"},
                 {"", "[replace](\"$version$\",\"\")"},
                 {"x\"),[deletefile](\"y", "[replace](\"$version$\",\"x\"\"),[deletefile](\"\"y\")"}};
    char line[kq_tolvenar_execnamesize];
    char field[kq_tolvenar_execnamesize];
    for (const auto &c : cases) {
        kq_tolvenar_execreplaceline(line, "$version$", c.value);
        EXPECT_STREQ(line, c.line);
        // Reading the field back undoes the doubling, so writer and reader are checked against
        // each other and not just against the expected text.
        kq_zov_getfield(field, line, 2);
        EXPECT_STREQ(field, c.value);
        // Field 2 is the value and there must be no field 3; a value that broke out of its quotes
        // would produce one.
        EXPECT_EQ(kq_zov_getfield(field, line, 3), -1) << c.line;
    }
    kq_tolvenar_execlistline(line, "csource", "ma\"in");
    EXPECT_STREQ(line, "[list](\"csource\",\"ma\"\"in\")");
    // A value too long for the line is cut at a whole character, so the
    // quotes still close.
    const std::string quotes(400, '"');
    kq_tolvenar_execreplaceline(line, "$version$", quotes.c_str());
    const std::string text = line;
    // The text before the value takes 23 characters and the closing quote and bracket 2, which
    // leaves 486 of the 511, or 243 doubled quotes. Cutting inside a pair would leave a single
    // quote that ends the field too early.
    EXPECT_EQ(text.size(), 511u);
    EXPECT_EQ(text.substr(text.size() - 2), "\")");
    kq_zov_getfield(field, line, 2);
    EXPECT_EQ(std::string(field), std::string((511 - 24) / 2, '"'));
}

Lines numbered(int n)
{
    Lines l;
    for (int i = 0; i < n; i++)
        l.push_back("line " + std::to_string(i));
    return l;
}

TEST_F(kq_tolvenarexectree, a_debian_template_gets_lines_2_to_7_and_keeps_the_rest_and_a_short_one_only_its_own)
{
    // The size matters: 3000 / 1024 is 2 rounded down, plus 4 gives the installed size of 6
    // expected below.
    write_file(work / "game_linuxx64", std::string(3000, 'x'));
    exec->targets = kq_tolvenar_execlinuxx64;
    set(kq_tolvenar_execfieldlinuxx64b, "Createdeb", "1");
    set(kq_tolvenar_execfieldlinuxx64b, "Version", "2.5");
    set(kq_tolvenar_execfieldlinuxx64b, "Description", "A \"quoted\" game.");
    // In template order: the first entry replaces the line at index 2, the last the one at index
    // 7. The quotes in the description come out doubled.
    const Lines golden = {"[replace](\"$executablename$\",\"game\")",
                          "[replace](\"$version$\",\"2.5\")",
                          "[replace](\"$categories$\",\"Game;\")",
                          "[replace](\"$installedsize$\",\"6\")",
                          "[replace](\"$maintainer$\",\"Example Games - http://www.example.com\")",
                          "[replace](\"$description$\",\"A \"\"quoted\"\" game.\")"};
    // With 12 lines, those from index 8 on stay as they are. With 4, only indexes 2 and 3 exist,
    // so two entries are used and nothing is appended.
    for (int n : {12, 4}) {
        testpackage({{"linuxx64_project.etx", numbered(n)}});
        // kq_tolvenar_exectemplate is called directly here, so the test mounts the template
        // package itself and unmounts it afterwards. The whole steps, such as kq_tolvenar_execdeb,
        // are called without this.
        kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
        ASSERT_NE(templates, nullptr);
        kq_twbtexteditor *doc = kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepdeb, kq_tolvenar_execlinuxx64);
        Lines want = numbered(n);
        for (int i = 2; i < n && i < 8; i++)
            want[i] = golden[i - 2];
        EXPECT_EQ(lines_of(doc), want) << n;
        // The returned document belongs to the caller and is freed on each round, before the
        // templates are unmounted.
        kq_winbox_texteditorfree(doc);
        kq_tolvenar_execunmounttemplates(templates);
    }
}

TEST_F(kq_tolvenarexectree, makefile_sources_go_before_line_6_and_push_the_sysroot_of_macosx_behind_them)
{
    kq_winbox_texteditordeleteallline(exec->sourcelist);
    // The empty entry must produce no directive. For the others the directory and extension are
    // dropped from the name, and the extension picks the list: "lib/util.cpp" becomes "util" under
    // "cppsource".
    for (const char *s : {"main.c", "", "lib/util.cpp"})
        kq_winbox_texteditorappendline(exec->sourcelist, s);
    // Ten lines for one target and seven for the other, so that an insertion shows as extra lines:
    // 10 + 2 sources = 12, and 7 + 2 = 9.
    testpackage({{"macosx86_makefile.etx", numbered(10)}, {"linuxx64_makefile.etx", numbered(7)}});
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    ASSERT_NE(templates, nullptr);
    const std::string main = "[list](\"csource\",\"main\")", util = "[list](\"cppsource\",\"util\")";
    const std::string head[] = {"[replace](\"$executablename$\",\"game\")",
                                "[replace](\"$tolvenarkqinclude$\",\"../../../../include\")"};
    kq_twbtexteditor *doc = kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepmakefile, kq_tolvenar_execmacosx);
    EXPECT_EQ(lines_of(doc), (Lines{"line 0", "line 1", head[0], head[1],
                                    "[replace](\"$openglinclude$\",\"/disk_c/sdk/opengl/include\")",
                                    "[replace](\"$npapiinclude$\",\"/sdk/netscape/include\")", main, util,
                                    "[replace](\"$sysroot$\",\"/Developer/SDKs/MacOSX10.6.sdk\")", "line 7", "line 8",
                                    "line 9"}));
    kq_winbox_texteditorfree(doc);
    doc = kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepmakefile, kq_tolvenar_execlinuxx64);
    EXPECT_EQ(lines_of(doc), (Lines{"line 0", "line 1", head[0], head[1],
                                    "[replace](\"$openglinclude$\",\"/disk_c/sdk/opengl/include\")",
                                    "[replace](\"$npapiinclude$\",\"/disk_c/sdk/netscape/include\")", main, util,
                                    "line 6"}));
    kq_winbox_texteditorfree(doc);
    kq_tolvenar_execunmounttemplates(templates);
}

TEST_F(kq_tolvenarexectree, a_two_part_packagename_leaves_the_third_part_empty)
{
    set(kq_tolvenar_execfieldandroidc, "Packagename", "org.game");
    testpackage({{"android_project.etx", numbered(10)}});
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_twbtexteditor *doc = kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepandroid, kq_tolvenar_execandroid);
    const Lines l = lines_of(doc);
    // An assertion, because the indexes below would run past the end of a shorter document.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[3], "[replace](\"$versioncode$\",\"1\")");
    EXPECT_EQ(l[5], "[replace](\"$halverdevjar$\",\"" + bin.string() + "/../lib/arm_android_gcc/halverdev.jar\")");
    EXPECT_EQ(l[6], "[replace](\"$packagename0$\",\"org\")");
    EXPECT_EQ(l[7], "[replace](\"$packagename1$\",\"game\")");
    // The line for the third part is still written, with an empty value; without it the
    // placeholder would stay in the output unreplaced.
    EXPECT_EQ(l[8], "[replace](\"$packagename2$\",\"\")");
    EXPECT_EQ(l[9], "line 9");
    kq_winbox_texteditorfree(doc);
    kq_tolvenar_execunmounttemplates(templates);
}

TEST_F(kq_tolvenarexectree, an_option_with_a_quote_reaches_the_output_as_it_is)
{
    // The empty lines keep places 2 to 7 free for the option directives, which would otherwise
    // overwrite the output directive and its text.
    testpackage({{"linuxx64_project.etx",
                  {"[templatecompiler]", "", "", "", "", "", "", "", "[output](\"out.txt\")", "$version$|$description$",
                   "[endtemplatecompiler]"}}});
    set(kq_tolvenar_execfieldlinuxx64b, "Version", "a\"b");
    set(kq_tolvenar_execfieldlinuxx64b, "Description", "x\"),[createdir](\"evil");
    exec->targets = kq_tolvenar_execlinuxx64;
    kq_tolvenar_execdeb(exec, kq_tolvenar_execlinuxx64);
    // The quotes are doubled in the directive and single again in the output, and the directive
    // hidden in the description comes out as plain text.
    EXPECT_EQ(text_of(work / "out.txt"), "a\"b|x\"),[createdir](\"evil");
    EXPECT_FALSE(fs::exists(work / "evil"));
}

// ---- with the build's own templates ----

class kq_tolvenarexecours : public kq_tolvenarexectree {
protected:
    void SetUp() override
    {
        // The base fixture must be up first, since its work directory is used below. The licence
        // and the bitmaps directory are made here so that tests need to add only their icon.
        kq_tolvenarexectree::SetUp();
        ourpackage();
        write_file(work / "license.txt", "The licence.\n");
        fs::create_directories(work / "resources/bitmaps");
    }
    int run(const std::string &command)
    {
        // Output and errors both go to run.log, which each call replaces, so a test must read it
        // before the next run. The paths are not quoted for the shell and must hold no blanks.
        return std::system((command + " > " + (dir / "run.log").string() + " 2>&1").c_str());
    }
};

TEST_F(kq_tolvenarexecours, linux_x64_makes_a_debian_tree_that_builds_and_a_makefile_that_make_reads)
{
    // Deliberately neither square nor 64 pixels wide, so the 64 x 64 picture checked below shows
    // that the icon was scaled.
    write_icon(work / "resources/bitmaps/icon.tga", 20, 12);
    // The player the executable step copies, and the package it attaches.
    write_file(bin / "tolvenar_linuxx64", std::string(5000, 'p'));
    fs::create_directories(work / "pkg");
    write_file(work / "pkg/data.txt", "payload");
    kq_str_copy(exec->packagefile, "game.dsk");
    kq_winbox_texteditordeleteallline(exec->filelist);
    kq_winbox_texteditorappendline(exec->filelist, "file(\"pkg/data.txt\",\"data.txt\")");
    // The package must exist before kq_tolvenar_execgenerate, whose executable step attaches it to
    // the player.
    ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    kq_winbox_texteditordeleteallline(exec->sourcelist);
    for (const char *s : {"main.c", "lib/util.cpp"})
        kq_winbox_texteditorappendline(exec->sourcelist, s);
    exec->targets = kq_tolvenar_execlinuxx64;
    set(kq_tolvenar_execfieldlinuxx64b, "Createdeb", "1");
    set(kq_tolvenar_execfieldlinuxx64b, "Createmakefile", "1");
    set(kq_tolvenar_execfieldlinuxx64b, "Version", "2.5");
    capture.console.clear();
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    EXPECT_EQ(said("Ok."), 0);

    const fs::path tree = work / "projects/multiarch_linux_deb/game";
    // The executable step ran first: the tree holds its output.
    EXPECT_EQ(file_of(tree / "opt/game/game_linuxx64"), file_of(work / "game_linuxx64"));
    // The player alone is 5000 bytes, so a larger file shows that the package was attached.
    EXPECT_GT(file_of(work / "game_linuxx64").size(), 5000u);
    EXPECT_EQ(text_of(tree / "opt/game/license.txt"), "The licence.\n");
    kq_tbitmap *png = kq_megalib_pngloadbitmap((tree / "usr/share/pixmaps/game.png").c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(png), 64);
    EXPECT_EQ(kq_bitmap_getsizey(png), 64);
    kq_bitmap_free(png);

    const std::string deb = (dir / "game.deb").string();
    // The option makes root the owner of the packaged files without the test having to run as
    // root. Building also checks the control file, which a comparison of text would not.
    ASSERT_EQ(run("dpkg-deb --build --root-owner-group " + tree.string() + " " + deb), 0) << text_of(dir / "run.log");
    ASSERT_EQ(run("dpkg-deb -f " + deb + " Version Package"), 0);
    EXPECT_EQ(text_of(dir / "run.log"), "Version: 2.5\nPackage: game\n");

    // The makefile names its sources relative to its own directory, two levels below the work
    // directory, so they are laid out here to match.
    fs::create_directories(work / "sources/lib");
    write_file(work / "sources/main.c", "int main(void) { return 0; }\n");
    write_file(work / "sources/lib/util.cpp", "int util() { return 1; }\n");
    // With -n make prints the commands and runs none of them, so the test checks the makefile
    // without compiling.
    ASSERT_EQ(run("make -n -C " + (work / "projects/linuxx64_gcc").string()), 0) << text_of(dir / "run.log");
    const std::string made = text_of(dir / "run.log");
    EXPECT_NE(made.find("gcc -O2 -m64 -I../../../../include"), std::string::npos) << made;
    EXPECT_NE(made.find("-c ../../sources/main.c -o main.o"), std::string::npos) << made;
    EXPECT_NE(made.find("-c ../../sources/lib/util.cpp -o util.o"), std::string::npos) << made;
    // The objects take the bare source names, so "lib/util.cpp" links as util.o, in the order of
    // the source list.
    EXPECT_NE(made.find("-o game_linuxx64 main.o util.o"), std::string::npos) << made;
}

TEST_F(kq_tolvenarexecours, two_linux_packages_of_a_million_bytes_are_installed_size_1957)
{
    // The executables are written by hand and their creation is switched off, so their sizes are
    // exactly known: 2 x 1000000 bytes give 1953 + 4.
    for (const char *exe : {"game_linuxx64", "game_linuxx86"})
        write_file(work / exe, std::string(1000000, 'e'));
    exec->targets = kq_tolvenar_execlinuxx64 | kq_tolvenar_execlinuxx86;
    for (int f : {kq_tolvenar_execfieldlinuxx64, kq_tolvenar_execfieldlinuxx86})
        set(f, "Createexecutable", "0");
    for (int f : {kq_tolvenar_execfieldlinuxx64b, kq_tolvenar_execfieldlinuxx86b})
        set(f, "Createdeb", "1");
    write_icon(work / "resources/bitmaps/icon.tga", 8, 8);
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    const fs::path tree = work / "projects/multiarch_linux_deb/game";
    // Both targets share one tree, which is why the size covers two executables.
    EXPECT_EQ(file_of(tree / "opt/game/game_linuxx86").size(), 1000000u);
    const std::string deb = (dir / "game.deb").string();
    ASSERT_EQ(run("dpkg-deb --build --root-owner-group " + tree.string() + " " + deb), 0) << text_of(dir / "run.log");
    ASSERT_EQ(run("dpkg-deb -f " + deb + " Installed-Size"), 0);
    // Asked for a single field, dpkg-deb prints the value without the field's name.
    EXPECT_EQ(text_of(dir / "run.log"), "1957\n");
}

TEST_F(kq_tolvenarexecours, the_installer_blanks_the_part_of_a_windows_target_without_createiss)
{
    // The script carries an application id taken from the time, so the clock is fixed to make it
    // predictable.
    hooks.getdate = at_13_45_30;
    kq_driver_sethooks(&hooks);
    // The length is given because the text starts with a zero byte; without it the string would
    // end up empty.
    write_file(work / "resources/bitmaps/icon.ico", std::string("\0\0\1\0icon bytes", 14));
    const std::string parts[] = {"_windowsx86.exe", "_windowsx64.exe"};
    const struct {
        int32_t targets;
        bool x86, x64;
    } cases[] = {{kq_tolvenar_execwindowsx64, false, true}, {kq_tolvenar_execwindowsx86, true, false},
                 {kq_tolvenar_execwindowsx64 | kq_tolvenar_execwindowsx86, true, true}};
    for (const auto &c : cases) {
        exec->targets = c.targets;
        // Createiss is on for both fields in each case, so what blanks a part here is the missing
        // target bit. Createexecutable sits in the field just before each options field, hence the
        // f - 1, which relies on that numbering.
        for (int f : {kq_tolvenar_execfieldwindowsx64b, kq_tolvenar_execfieldwindowsx86b}) {
            set(f, "Createiss", "1");
            set(f - 1, "Createexecutable", "0");
        }
        // The tree of the case before is removed, so that its script cannot answer for this one.
        fs::remove_all(work / "projects");
        ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
        const fs::path tree = work / "projects/multiarch_windows_iss";
        const std::string script = text_of(tree / "game.iss");
        // The paths climb two levels, from the script's directory back to the work directory where
        // the executables lie.
        EXPECT_EQ(script.find("Source: \"..\\..\\game_windowsx86.exe\"") != std::string::npos, c.x86) << script;
        EXPECT_EQ(script.find("Source: \"..\\..\\game_windowsx64.exe\"") != std::string::npos, c.x64) << script;
        // The opening brace is doubled because the installer script reads a single one as the
        // start of a constant.
        EXPECT_NE(script.find("AppId={{00000000-fa0f-3d63-919e-63aa4823a828}\n"), std::string::npos) << script;
        EXPECT_EQ(file_of(tree / "license_game.txt"), file_of(work / "license.txt"));
        EXPECT_EQ(file_of(tree / "game.ico"), file_of(work / "resources/bitmaps/icon.ico"));
    }
    // The blanking lines themselves: only x64 chosen blanks lines 7 and 8.
    exec->targets = kq_tolvenar_execwindowsx64;
    // The document is looked at before it is compiled, since in the finished script a blanked part
    // simply leaves nothing to see.
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_twbtexteditor *doc = kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepiss, kq_tolvenar_execwindowsx64);
    const Lines l = lines_of(doc);
    ASSERT_GE(l.size(), 11u);
    EXPECT_EQ(l[7], "[replace](\"$filesexecutable32$\",\"\")");
    EXPECT_EQ(l[8], "[replace](\"$iconsexecutable32$\",\"\")");
    EXPECT_EQ(l[9].rfind("[replace](\"$filesexecutable64$\",\"Source:", 0), 0u) << l[9];
    kq_winbox_texteditorfree(doc);
    kq_tolvenar_execunmounttemplates(templates);
}

TEST_F(kq_tolvenarexecours, the_bundle_holds_the_executable_and_the_icon)
{
    // Creation of the executable is switched off below, so the bundle has to pick up this file
    // from the work directory as it is.
    write_file(work / "game_macosx86", "the mac executable");
    write_file(work / "resources/bitmaps/icon.icns", "icns bytes");
    exec->targets = kq_tolvenar_execmacosx;
    set(kq_tolvenar_execfieldmacosx, "Createexecutable", "0");
    set(kq_tolvenar_execfieldmacosxb, "Createapp", "1");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    const fs::path app = work / "game_macosx86.app/Contents";
    EXPECT_EQ(text_of(app / "MacOs/game_macosx86"), "the mac executable");
    EXPECT_EQ(text_of(app / "Resources/icon.icns"), "icns bytes");
    EXPECT_NE(text_of(app / "Info.plist").find("<string>com.example.product</string>"), std::string::npos);
    EXPECT_EQ(said("Ok."), 0);
}

TEST_F(kq_tolvenarexecours, a_missing_licence_and_an_icon_that_is_no_picture_are_requested_and_the_rest_is_made)
{
    fs::remove(work / "license.txt");
    // The file exists but cannot be decoded, so it is the loading that fails here, not the search
    // for the file.
    write_file(work / "resources/bitmaps/icon.tga", "no picture at all");
    write_file(work / "game_linuxx64", "exe");
    exec->targets = kq_tolvenar_execlinuxx64;
    set(kq_tolvenar_execfieldlinuxx64, "Createexecutable", "0");
    set(kq_tolvenar_execfieldlinuxx64b, "Createdeb", "1");
    // Both problems are only messages: the call returns 0, and the control file and executable are
    // still put in the tree.
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    EXPECT_EQ(said(kq_tolvenar_execnolicense), 1);
    EXPECT_EQ(said(kq_tolvenar_execnoicon), 1);
    const fs::path tree = work / "projects/multiarch_linux_deb/game";
    EXPECT_TRUE(fs::exists(tree / "DEBIAN/control"));
    EXPECT_EQ(text_of(tree / "opt/game/game_linuxx64"), "exe");
    EXPECT_FALSE(fs::exists(tree / "opt/game/license.txt"));
    EXPECT_FALSE(fs::exists(tree / "usr/share/pixmaps/game.png"));
}

// Runs with every target and every option on, using tiny templates whose output names tell which
// step ran.
TEST_F(kq_tolvenarexectree, generate_runs_each_target_s_steps_in_the_fixed_order)
{
    // Each template names its own output in "order"; the kernel logs the
    // creations and renames as they happen.
    std::vector<std::pair<std::string, Lines>> templates;
    for (const kq_ttolvenarexectarget &t : kq_tolvenar_exectargets)
        for (const char *kind : {"_project", "_makefile"}) {
            const std::string name = std::string(t.stem) + kind;
            // The directives start at index 11, behind the lines that the steps fill in, so no
            // step overwrites them.
            Lines l(11, "");
            l[0] = "[templatecompiler]";
            l.insert(l.end(), {"[createdir](\"order\")", "[output](\"order/" + name + "\")", name});
            templates.push_back({name + ".etx", l});
        }
    testpackage(templates);
    // Made beforehand because a watch can only be put on a directory that exists.
    fs::create_directories(work / "order");
    for (const kq_ttolvenarexectarget &t : kq_tolvenar_exectargets) {
        exec->targets |= t.bit;
        // A target without a player has no executable step, and accordingly the expected order
        // shows no "game_" name for Android or iOS.
        if (t.player != nullptr)
            write_file(bin / t.player, "player");
        for (const char *flag : {"Createdeb", "Createiss", "Createapp", "Createmakefile"})
            set(t.options, flag, "1");
    }
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Both directories are watched through one descriptor, so their events share one queue in
    // order of time. Executables appear in the first directory, template outputs in the second.
    // Renames count too, since a file may be written under another name first.
    ASSERT_GE(inotify_add_watch(watch, work.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ASSERT_GE(inotify_add_watch(watch, (work / "order").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    Lines seen;
    for (const std::string &name : watched_names(watch)) {
        // Names with a dot are left out unless they end in ".exe", and a name repeated directly
        // after itself counts once, as when one file gives two events.
        const bool output = name.find('.') == std::string::npos || name.rfind(".exe") == name.size() - 4;
        if (output && name != "order" && (seen.empty() || seen.back() != name))
            seen.push_back(name);
    }
    // The project step of Android appears a second time after its makefile; the filter keeps it
    // because the two are not neighbours.
    const Lines order = {"game_linuxcell", "linuxcell_project", "linuxcell_makefile", "game_linuxppc",
                         "linuxppc_project", "linuxppc_makefile", "game_linuxx64", "linuxx64_project",
                         "linuxx64_makefile", "game_linuxx86", "linuxx86_project", "linuxx86_makefile",
                         "game_windowsx64.exe", "windowsx64_project", "windowsx64_makefile", "game_windowsx86.exe",
                         "windowsx86_project", "windowsx86_makefile", "game_macosx86", "macosx86_project",
                         "macosx86_makefile", "android_project", "android_makefile", "android_project",
                         "ios_project", "ios_makefile"};
    EXPECT_EQ(seen, order);
}

// ---- bad template packages ----

TEST_F(kq_tolvenarexectree, without_a_template_package_or_its_key_each_step_says_so_and_generate_completes)
{
    write_file(work / "game_linuxx64", "exe");
    exec->targets = kq_tolvenar_execlinuxx64 | kq_tolvenar_execmacosx;
    for (int f : {kq_tolvenar_execfieldlinuxx64, kq_tolvenar_execfieldmacosx})
        set(f, "Createexecutable", "0");
    set(kq_tolvenar_execfieldlinuxx64b, "Createdeb", "1");
    set(kq_tolvenar_execfieldlinuxx64b, "Createmakefile", "1");
    set(kq_tolvenar_execfieldmacosxb, "Createapp", "1");
    // The first round has no template package at all; the second has the real one, opened with a
    // wrong key. Both must end alike.
    for (const char *password : {"", "wrongpassword12"}) {
        if (password[0] != 0) {
            ourpackage();
            kq_tolvenar_settemplatepassword(password);
        }
        capture.console.clear();
        EXPECT_EQ(kq_tolvenar_execgenerate(exec), 0);
        // Three steps need templates: the Debian and makefile steps of Linux and the bundle of the
        // Mac.
        EXPECT_EQ(said(kq_tolvenar_execnotemplates), 3) << password;
        EXPECT_FALSE(fs::exists(work / "projects")) << password;
        // No virtual file may stay mounted after a failed step, or it would affect the file
        // lookups of later ones.
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 0);
        for (const std::string &l : capture.console) {
            EXPECT_EQ(l.find(kq_tolvenar_defaulttemplatepassword), std::string::npos) << l;
            // The guard is needed because searching for an empty text succeeds in every line.
            if (password[0] != 0) {
                EXPECT_EQ(l.find(password), std::string::npos) << l;
            }
        }
    }
}

TEST_F(kq_tolvenarexectree, a_template_writing_outside_the_work_directory_is_refused)
{
    // Four directives point above the work directory: createdir, copyfile, the first output and
    // changedir. Since the changedir is refused, the output "y" that follows stays in the work
    // directory and must not appear one level up.
    testpackage({{"linuxx64_project.etx",
                  {"[templatecompiler]", "", "", "", "", "", "", "", "[createdir](\"../outside\")",
                   "[copyfile](\"game_linuxx64\",\"../copied\")", "[output](\"../x\")", "text",
                   "[changedir](\"..\")", "[output](\"y\")", "more", "[createdir](\"sub\")",
                   "[changedir](\"sub\")", "[endtemplatecompiler]"}}});
    write_file(work / "game_linuxx64", "exe");
    kq_tolvenar_execdeb(exec, kq_tolvenar_execlinuxx64);
    for (const char *name : {"outside", "copied", "x", "y"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    int refused = 0;
    for (const std::string &l : capture.console)
        refused += l.find("unsafe path refused") != std::string::npos ? 1 : 0;
    // One refusal for each of the four, which also shows that the template is worked through to
    // its end after the first.
    EXPECT_EQ(refused, 4);
    // The template went down into "sub"; the next step starts in the work
    // directory again.
    EXPECT_TRUE(fs::exists(work / "sub"));
    EXPECT_EQ(fs::current_path(), work);
}

// The steps' results are not checked, because damage may hit a part that is not read. What must
// hold is that each step returns, unmounts the package and restores the directory.
TEST_F(kq_tolvenarexectree, a_cut_or_bit_flipped_template_package_never_crashes_a_step)
{
    ourpackage();
    const bytes whole = file_of(package);
    write_file(work / "game_linuxx64", "exe");
    set(kq_tolvenar_execfieldlinuxx64b, "Licensefile", "");
    set(kq_tolvenar_execfieldlinuxx64b, "Icon", "");
    // A fixed seed makes each run damage the same bits, so a failing round can be repeated.
    uint32_t seed = 139;
    for (int round = 0; round < 24; round++) {
        bytes b = whole;
        if (round < 8) {
            // The first eight rounds keep round/8 of the file, from nothing at all in round 0 to
            // seven eighths in round 7.
            b.resize(b.size() * static_cast<size_t>(round) / 8);
        } else {
            for (int k = 0; k < 4; k++) {
                seed = seed * 1664525u + 1013904223u;
                // The remainder picks the byte and the top three bits of the seed, 0 to 7, pick
                // the bit in it. Each round starts from the whole package again, so the damage
                // does not add up.
                b[seed % b.size()] ^= static_cast<uint8_t>(1u << (seed >> 29));
            }
        }
        // The temporary stream closes at the end of this statement, so the steps below read the
        // complete damaged file.
        std::ofstream(package, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        kq_tolvenar_execdeb(exec, kq_tolvenar_execlinuxx64);
        kq_tolvenar_execmakefile(exec, kq_tolvenar_execlinuxx64);
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 0) << round;
        EXPECT_EQ(fs::current_path(), work) << round;
    }
}

} // namespace
