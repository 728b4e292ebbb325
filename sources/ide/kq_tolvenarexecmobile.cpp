// The executable compiler's Android and iOS executables: the enciphered
// game package, Android's configuration stream and resource image, the
// progress pictures, the iOS player and the launcher icons.
#include "kq_tolvenarexec.h"

#include "kq_field.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_stream.h"
#include "kq_str.h"
#include "kq_streamchunck.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"

namespace {

constexpr int kq_tolvenar_execconfigpack = 6;

// The package copied to target with its directory enciphered; only a copy
// made now is enciphered, so an earlier one is never enciphered twice.
void kq_tolvenar_execcipheredcopy(const char *package, const char *target, const char *password)
{
    // A missing or empty package, or an empty target (an unset "Targetfilevirtual"), leaves things
    // as they are: the copy and the enciphering are skipped together.
    if (kq_file_getsize(package) <= 0 || target[0] == 0)
        return;
    kq_file_copy(package, target);
    kq_filevirtual_encrypt(target, password, kq_tolvenar_packagecrypttype);
}

// Writes the two addresses and then the package size. The reader has to take them in that same
// order. A missing key goes in as an empty string, so the number of entries stays the same.
void kq_tolvenar_execwriteconfig(const char *path, kq_tfield *options, int packagesize)
{
    kq_tstream *stream = kq_stream_new();
    kq_stream_writestring(stream, kq_tolvenar_execvalue(options, "Url0"));
    kq_stream_writestring(stream, kq_tolvenar_execvalue(options, "Url1"));
    kq_stream_writeint(stream, packagesize);
    // Packed after the last write and before the save, so the file on disk holds the packed form
    // of the whole stream.
    kq_stream_crunch(stream, kq_tolvenar_execconfigpack);
    kq_stream_save(stream, path);
    kq_stream_free(stream);
}

} // namespace

void kq_tolvenar_execandroidexecutable(const kq_ttolvenarexec *exec)
{
    kq_tfield *options = exec->field[kq_tolvenar_execfieldandroidb];
    kq_tfield *project = exec->field[kq_tolvenar_execfieldandroidc];
    // Measured on the plain package, before the enciphered copy is made; the configuration stream
    // records this number. A missing package brings up the request but does not end the step: the
    // image and the icons are still made.
    const int packagesize = kq_file_getsize(exec->packagefile);
    if (packagesize <= 0)
        kq_tolvenar_execmessage(kq_tolvenar_execnopackage);
    kq_tolvenar_execcipheredcopy(exec->packagefile, kq_tolvenar_execvalue(options, "Targetfilevirtual"),
                                 kq_tolvenar_androidpackagepassword);
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();

    char config[kq_tolvenar_execnamesize];
    char image[kq_tolvenar_execnamesize];
    kq_tolvenar_execjoin(config, {kq_tolvenar_execandroiddir, "/config.str"});
    kq_tolvenar_execwriteconfig(config, options, packagesize);
    const char *page = kq_tolvenar_execvalue(options, "Progressbarpage");
    const char *bar = kq_tolvenar_execvalue(options, "Progressbar");
    // When the image's path does not fit, no image is built, but the configuration file below is
    // removed and the icons are still made.
    if (kq_tolvenar_execjoin(image, {kq_tolvenar_execandroiddir, "/", exec->name, "/res/raw/tolvenarkq.dsc"})) {
        // The create calls take no handle: they all work on the one image being built. Everything
        // up to the close, the splash pack included, therefore belongs to this image, and no other
        // may be opened in between.
        kq_filevirtual_createopen(image);
        kq_filevirtual_createaddfile(config, "config.str");
        kq_filevirtual_createaddfile(page, "progressbarpage.bvf");
        kq_filevirtual_createaddfile(bar, "progressbar.bvf");
        if (exec->splashfile[0] != 0)
            kq_tolvenar_execaddsplash(exec->splashfile);
        kq_filevirtual_createclose(kq_tolvenar_androidpackagepassword, kq_tolvenar_packagecrypttype);
    }
    // The configuration file exists only to be added to the image, so it goes again whether or not
    // an image was built.
    kq_file_kill(config);
    // After the close: they supply the pictures of the next generation.
    if (kq_file_getsize(page) <= 0 && page[0] != 0)
        kq_file_copy("android_progressbarpage.bvf", page);
    // Only a missing or empty picture is supplied, so one already at that path is kept. An unset
    // option gives an empty name and no copy.
    if (kq_file_getsize(bar) <= 0 && bar[0] != 0)
        kq_file_copy("android_progressbar.bvf", bar);

    static constexpr struct {
        int size;
        const char *directory;
    } sizes[] = {{36, "ldpi"}, {48, "mdpi"}, {72, "hdpi"}, {96, "xhdpi"}};
    kq_ttolvenarexecicon icons[4];
    for (int i = 0; i < 4; i++) {
        icons[i].size = sizes[i].size;
        // For an executable "demo" and i = 2 this gives
        // "projects/arm_android_eclipse/demo/res/drawable-hdpi/icon.png", at 72 by 72.
        kq_tolvenar_execjoin(icons[i].path, {kq_tolvenar_execandroiddir, "/", exec->name, "/res/drawable-",
                                             sizes[i].directory, "/icon.png"});
    }
    kq_tolvenar_execicons(kq_tolvenar_execvalue(project, "Icon"), icons, 4);
    kq_tolvenar_execunmounttemplates(templates);
}

void kq_tolvenar_execiosexecutable(const kq_ttolvenarexec *exec)
{
    kq_tfield *options = exec->field[kq_tolvenar_execfieldiosb];
    if (kq_file_getsize(exec->packagefile) <= 0)
        kq_tolvenar_execmessage(kq_tolvenar_execnopackage);
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    // The project's template runs before the package, the player and the icons are put into the
    // same project directory. The document made here is freed by execprocess.
    kq_tolvenar_execprocess(kq_tolvenar_exectemplate(exec, kq_tolvenar_execstepios, kq_tolvenar_execios));
    char target[kq_tolvenar_execnamesize];
    kq_tolvenar_execjoin(target, {kq_tolvenar_execiosdir, "/tolvenarkq.dsc"});
    kq_tolvenar_execcipheredcopy(exec->packagefile, target, kq_tolvenar_iospackagepassword);
    // Looked up like any file, so the template package's player comes first.
    if (kq_tolvenar_execjoin(target, {kq_tolvenar_execiosdir, "/", exec->name}))
        kq_file_copy("tolvenar_iosarmuniversal", target);

    static constexpr int sizes[] = {57, 72, 144};
    kq_ttolvenarexecicon icons[3];
    for (int i = 0; i < 3; i++) {
        char size[16];
        kq_str_inttodec(size, sizes[i]);
        icons[i].size = sizes[i];
        // The size is part of the file name, which keeps the three icons apart: "demo" gives
        // "demo_icon57.png", "demo_icon72.png" and "demo_icon144.png".
        kq_tolvenar_execjoin(icons[i].path, {kq_tolvenar_execiosdir, "/", exec->name, "_icon", size, ".png"});
    }
    kq_tolvenar_execicons(kq_tolvenar_execvalue(options, "Icon"), icons, 3);
    kq_tolvenar_execunmounttemplates(templates);
}
