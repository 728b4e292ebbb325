// Paths: the record, its lifecycle and its names.
#include "kq_path.h"

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_str.h"

namespace {

constexpr char kq_path_source[] = "kq_path";

} // namespace

kq_tpath *kq_path_new()
{
    return static_cast<kq_tpath *>(kq_mem_clearallocdebug(sizeof(kq_tpath), kq_path_source, __LINE__));
}

kq_tpath *kq_path_copy(kq_tpath *path)
{
    if (path == nullptr)
        return nullptr;
    auto *copy = static_cast<kq_tpath *>(kq_mem_copyallocdebug(path, sizeof(kq_tpath), kq_path_source, __LINE__));
    if (copy == nullptr)
        return nullptr;
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    kq_array_copydebug(&copy->nbkey, reinterpret_cast<void **>(&copy->key), sizeof(kq_tquatern), path->nbkey,
                       path->key, kq_path_source, __LINE__);
    return copy;
}

int kq_path_free(kq_tpath *path)
{
    if (path == nullptr)
        return 0;
    const int ref = kq_parentclass_release(path);
    if (ref >= 0)
        return ref;
    kq_array_freedebug(&path->nbkey, reinterpret_cast<void **>(&path->key), kq_path_source, __LINE__);
    kq_parentclass_notify(path);
    kq_mem_deallocdebug(path, kq_path_source, __LINE__);
    return ref;
}

kq_tpath *kq_path_addref(kq_tpath *path)
{
    return kq_parentclass_addref(path);
}

int kq_path_getref(kq_tpath *path)
{
    return kq_parentclass_getref(path);
}

void *kq_path_getparentclass(kq_tpath *path)
{
    return kq_parentclass_getparentclass(path);
}

kq_tpath *kq_path_setparentclass(kq_tpath *path, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(path, value, callback);
}

char *kq_path_getname(kq_tpath *path)
{
    return path != nullptr ? path->name : nullptr;
}

void kq_path_setname(kq_tpath *path, const char *name)
{
    if (path != nullptr)
        kq_str_copy(path->name, name);
}

int kq_path_getnbkey(kq_tpath *path)
{
    return path != nullptr ? path->nbkey : 0;
}
