// A plugin library for the loader tests: the three entries every plugin
// exports, recording what the host hands them.
static void *kq_testplugin_table = nullptr;

extern "C" {

int kq_externplugin_install(void *table)
{
    kq_testplugin_table = table;
    return 7;
}

void *kq_externplugin_uninstall()
{
    void *t = kq_testplugin_table;
    kq_testplugin_table = nullptr;
    return t;
}

int kq_externplugin_ginstall()
{
    return 0;
}
}
