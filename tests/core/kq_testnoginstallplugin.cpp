// A plugin library lacking "kq_externplugin_ginstall": it must not load.
extern "C" {

int kq_externplugin_install(void *)
{
    return 0;
}

void *kq_externplugin_uninstall()
{
    return nullptr;
}
}
