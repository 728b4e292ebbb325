// The executable compiler's Android and iOS executables, with the build's
// template package: the enciphered package copies, Android's "config.str"
// and resource image, the progress pictures, the players and the icons.
#include "kq_megalib.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_testexectree.h"

namespace {

using namespace kq_testexectree;

// A game package "game.dsk" of two files, a splash, the two progress
// pictures and an icon in the work directory; Android or iOS chosen.
class kq_tolvenarexecmobile : public kq_exectreetest {
protected:
    // The package is made by the code's own generator, after the default list lines are replaced
    // by one directory line. The splash and the pictures are plain text, which is enough where the
    // files are only packed and not decoded. The console is cleared last, so that said() counts
    // only what the test's own run reports.
    void SetUp() override
    {
        kq_exectreetest::SetUp();
        ourpackage();
        for (const char *d : {"pkg", "resources/bitmaps", "resources/bin"})
            fs::create_directories(work / d);
        write_file(work / "pkg/a.txt", "first");
        write_file(work / "pkg/b.txt", "second");
        kq_str_copy(exec->packagefile, "game.dsk");
        kq_winbox_texteditordeleteallline(exec->filelist);
        kq_winbox_texteditorappendline(exec->filelist, "dir(\"pkg\",\"pkg\",0,0)");
        ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
        write_file(work / "splash.bvf", "splash bytes");
        kq_str_copy(exec->splashfile, "splash.bvf");
        write_file(work / "resources/bitmaps/progressbarpage.bvf", "page");
        write_file(work / "resources/bitmaps/progressbar.bvf", "bar");
        // The icon is deliberately not square: the icons made from 30 by 20 still have to come out
        // square in each size.
        write_icon(work / "resources/bitmaps/icon.tga", 30, 20);
        capture.console.clear();
    }

    // The PNG's side, -1 when it does not read.
    static int side(const fs::path &png)
    {
        kq_tbitmap *b = kq_megalib_pngloadbitmap(png.c_str());
        if (b == nullptr)
            return -1;
        // The bitmap is freed before the return. A picture that is not square gives -2, so a
        // failed check tells it from an unreadable file, which gives -1.
        const int x = kq_bitmap_getsizex(b), y = kq_bitmap_getsizey(b);
        kq_bitmap_free(b);
        return x == y ? x : -2;
    }
};

const Lines packaged = {"pkg/a.txt", "pkg/b.txt"};
const fs::path android = "projects/arm_android_eclipse";
const fs::path ios = "projects/arm_ios_xcode";

TEST_F(kq_tolvenarexecmobile, android_writes_the_resource_image_the_enciphered_package_and_the_icons)
{
    exec->targets = kq_tolvenar_execandroid;
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    // A run with nothing to complain about puts up no request, so its button text does not appear
    // in the console.
    EXPECT_EQ(said("Ok."), 0);
    const fs::path project = work / android / "game";
    const std::string image = (project / "res/raw/tolvenarkq.dsc").string();
    // The order matters as well as the names: the configuration comes first and the splash last,
    // and "splash.bvf" is stored under the fixed name "splashscreen.pak".
    EXPECT_EQ(names_of(image.c_str(), kq_tolvenar_androidpackagepassword),
              (Lines{"config.str", "progressbarpage.bvf", "progressbar.bvf", "splashscreen.pak"}));
    EXPECT_EQ(names_of(image.c_str(), ""), (Lines{"<not mounted>"}));
    // The configuration belongs inside the image, so no loose copy may be left in the project
    // directory.
    EXPECT_FALSE(fs::exists(work / android / "config.str"));
    EXPECT_EQ(names_of("resources/bin/product_1_00_android.dsc", kq_tolvenar_androidpackagepassword), packaged);

    // The configuration stream: both addresses, then the package's size last.
    kq_tfilevirtual *v = kq_filevirtual_insert(image.c_str(), 0, kq_tolvenar_androidpackagepassword, 1);
    ASSERT_NE(v, nullptr);
    // The bare name is found through the mounted image. The stream holds its own copy of the
    // content, so the image can be released before it is read.
    kq_tstream *config = kq_stream_load("config.str");
    kq_filevirtual_delete(v);
    ASSERT_NE(config, nullptr);
    // The configuration is packed inside the image, so it has to be unpacked and put back to its
    // start before the strings are read, in the order in which they were written.
    ASSERT_EQ(kq_stream_decrunch(config), 0);
    kq_stream_start(config);
    char text[kq_stream_namesize];
    kq_stream_readstring(config, text);
    EXPECT_STREQ(text, "http://www.example.com/download/resource.dsc");
    kq_stream_readstring(config, text);
    EXPECT_STREQ(text, "http://mirror.example.com/download/resource.dsc");
    // The size is that of the plain "game.dsk" and not of the enciphered copy. The position check
    // after it makes sure that nothing follows.
    EXPECT_EQ(kq_stream_readint(config), static_cast<int>(fs::file_size(work / "game.dsk")));
    EXPECT_EQ(kq_stream_getpos(config), kq_stream_getsize(config));
    kq_stream_free(config);

    const struct {
        const char *dir;
        int size;
    } icons[] = {{"ldpi", 36}, {"mdpi", 48}, {"hdpi", 72}, {"xhdpi", 96}};
    // One 30 by 20 source must yield four squares, 36 to 96 pixels a side, each in the directory
    // of its density.
    for (const auto &i : icons)
        EXPECT_EQ(side(project / "res" / (std::string("drawable-") + i.dir) / "icon.png"), i.size) << i.dir;
    EXPECT_NE(text_of(project / "AndroidManifest.xml").find("package=\"com.example.product\""), std::string::npos);
    EXPECT_TRUE(fs::exists(project / "src/com/example/product/Main.java"));
}

TEST_F(kq_tolvenarexecmobile, absent_progress_pictures_are_copied_from_the_templates_after_the_image)
{
    fs::remove(work / "resources/bitmaps/progressbarpage.bvf");
    fs::remove(work / "resources/bitmaps/progressbar.bvf");
    // With no splash and no pictures the configuration is the only entry left for the image, so
    // the list below shows exactly what went in.
    exec->splashfile[0] = 0;
    exec->targets = kq_tolvenar_execandroid;
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    const std::string image = (work / android / "game/res/raw/tolvenarkq.dsc").string();
    // The image is put together before the template pictures are copied, so this run's image lacks
    // them although the files exist on disk afterwards.
    EXPECT_EQ(names_of(image.c_str(), kq_tolvenar_androidpackagepassword), (Lines{"config.str"}));
    const struct {
        const char *file;
        int w, h;
    } pictures[] = {{"progressbarpage.bvf", 256, 64}, {"progressbar.bvf", 192, 8}};
    for (const auto &p : pictures) {
        kq_tbitmap *b = kq_bitmap_load((work / "resources/bitmaps" / p.file).c_str());
        ASSERT_NE(b, nullptr) << p.file;
        EXPECT_EQ(kq_bitmap_getsizex(b), p.w);
        EXPECT_EQ(kq_bitmap_getsizey(b), p.h);
        kq_bitmap_free(b);
    }
}

TEST_F(kq_tolvenarexecmobile, an_android_icon_that_is_no_picture_is_requested_once_and_written_nowhere)
{
    // Overwrites the good icon from SetUp with text, so the file is present but cannot be decoded.
    write_file(work / "resources/bitmaps/icon.tga", "not a picture");
    exec->targets = kq_tolvenar_execandroid;
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    // The message comes once for the icon and not once for each of the four sizes, and the run
    // still counts as successful.
    EXPECT_EQ(said(kq_tolvenar_execnoicon), 1);
    EXPECT_EQ(said("Ok."), 1);
    for (const char *d : {"ldpi", "mdpi", "hdpi", "xhdpi"})
        EXPECT_FALSE(fs::exists(work / android / "game/res" / (std::string("drawable-") + d) / "icon.png")) << d;
}

TEST_F(kq_tolvenarexecmobile, without_a_package_an_earlier_copy_is_not_enciphered_again)
{
    // The first run creates both enciphered copies, which the second run then finds already in
    // place.
    exec->targets = kq_tolvenar_execandroid | kq_tolvenar_execios;
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    const fs::path copies[] = {work / "resources/bin/product_1_00_android.dsc", work / ios / "tolvenarkq.dsc"};
    const bytes before[] = {file_of(copies[0]), file_of(copies[1])};
    fs::remove(work / "game.dsk");
    capture.console.clear();
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    // One message for each of the two targets. Neither makes the whole run fail.
    EXPECT_EQ(said(kq_tolvenar_execnopackage), 2);
    // The copies must stay byte for byte as they were. Enciphering them in place a second time
    // would change them, and the mount below with the normal password would no longer list the
    // files.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(file_of(copies[i]), before[i]) << copies[i];
    EXPECT_EQ(names_of(copies[1].c_str(), kq_tolvenar_iospackagepassword), packaged);
}

TEST_F(kq_tolvenarexecmobile, android_s_makefile_lists_the_sources_and_the_project_is_made_without_the_executable)
{
    kq_winbox_texteditordeleteallline(exec->sourcelist);
    // The second source has a directory, to show that the makefile drops it: "lib/util.cpp" is
    // listed as "sources/util.cpp".
    for (const char *s : {"main.c", "lib/util.cpp"})
        kq_winbox_texteditorappendline(exec->sourcelist, s);
    exec->targets = kq_tolvenar_execandroid;
    set(kq_tolvenar_execfieldandroid, "Createexecutable", "0");
    set(kq_tolvenar_execfieldandroidc, "Createmakefile", "1");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    const fs::path project = work / android / "game";
    // The listed paths are relative to the "jni" directory. Four steps up lead through "game",
    // "arm_android_eclipse" and "projects" to the work directory, where "sources" is expected.
    const std::string mk = text_of(project / "jni/Android.mk");
    EXPECT_NE(mk.find("LOCAL_SRC_FILES += ../../../../sources/main.c\n"), std::string::npos) << mk;
    EXPECT_NE(mk.find("LOCAL_SRC_FILES += ../../../../sources/util.cpp\n"), std::string::npos) << mk;
    // Switching the executable off stops the image and the package copy but not the project files,
    // so the two flags work independently.
    EXPECT_TRUE(fs::exists(project / "AndroidManifest.xml"));
    EXPECT_FALSE(fs::exists(project / "res/raw/tolvenarkq.dsc"));
    EXPECT_FALSE(fs::exists("resources/bin/product_1_00_android.dsc"));
}

TEST_F(kq_tolvenarexecmobile, ios_writes_its_project_the_enciphered_package_and_the_icons_and_no_player_of_ours)
{
    exec->targets = kq_tolvenar_execios;
    set(kq_tolvenar_execfieldiosb, "Createmakefile", "1");
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    EXPECT_EQ(said("Ok."), 0);
    EXPECT_EQ(names_of((work / ios / "tolvenarkq.dsc").c_str(), kq_tolvenar_iospackagepassword), packaged);
    // The side is part of the file name, so name and content are checked against each other.
    for (int s : {57, 72, 144})
        EXPECT_EQ(side(work / ios / ("game_icon" + std::to_string(s) + ".png")), s) << s;
    // The property list takes its name from the executable, while the identifier inside it comes
    // from the product settings.
    EXPECT_NE(text_of(work / ios / "game-Info.plist").find("<string>com.example.product</string>"),
              std::string::npos);
    EXPECT_NE(text_of(work / ios / "Makefile").find("iPhoneOS4.2.sdk"), std::string::npos);
    // The build's package holds no iOS player: that copy writes nothing.
    EXPECT_FALSE(fs::exists(work / ios / "game"));
}

TEST_F(kq_tolvenarexecmobile, the_ios_player_is_taken_from_the_template_package_before_the_disk)
{
    // Replaces the template package with a small one: a project script that makes the parent
    // directory and then the iOS directory, and a player. The directories have to exist before the
    // player can be written there.
    testpackage({{"ios_project.etx", {"[templatecompiler]", "", "", "", "", "[createdir](\"projects\")",
                                      "[createdir](\"projects/arm_ios_xcode\")", "[endtemplatecompiler]"}}},
                {{"tolvenar_iosarmuniversal", "the packaged player"}});
    // A file of the same name but other content lies in the work directory, so the text found in
    // "game" tells which source was used.
    write_file(work / "tolvenar_iosarmuniversal", "a player on the disk");
    exec->targets = kq_tolvenar_execios;
    ASSERT_EQ(kq_tolvenar_execgenerate(exec), 0);
    EXPECT_EQ(text_of(work / ios / "game"), "the packaged player");
}

} // namespace
