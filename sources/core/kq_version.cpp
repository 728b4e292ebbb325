/*
 * Hands out the compile-time version number and name through plain functions.
 */
#include "kq_version.h"

int kq_tolvenar_getversion()
{
    return kq_tolvenar_version;
}

const char *kq_tolvenar_getname()
{
    return kq_tolvenar_name;
}
