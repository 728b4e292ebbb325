// A plugin library that works only through the table the host hands it:
// it inserts callbacks, reads and writes the parameter slots, and inserts a
// further callback from inside one of its own callbacks.
#include <cstdint>

namespace {

void **table = nullptr;
int installs = 0;

// Entry numbers of the table (fixed for every plugin).
constexpr int owner = 0;
constexpr int getargumentint = 3;
constexpr int setargumentint = 6;
constexpr int callbackgetintparameter = 9;
constexpr int callbackinsert = 15;

using tfunction = void (*)();
using tinsert = void *(*)(const char *, tfunction, int);
using tgetint = int (*)(int);
using tgetargint = int (*)(int, int *);
using tsetargint = int (*)(int, int);

template <typename F> F entry(int i)
{
    return reinterpret_cast<F>(table[i]);
}

int late()
{
    return 77;
}

// Slot 0 plus argument 1; the sum also goes back into argument 2.
int add()
{
    int b = 0;
    entry<tgetargint>(getargumentint)(1, &b);
    int sum = entry<tgetint>(callbackgetintparameter)(0) + b;
    entry<tsetargint>(setargumentint)(2, sum);
    return sum;
}

// Inserted while this library's code runs, so it belongs to the library.
int insertlate()
{
    return entry<tinsert>(callbackinsert)("kq_testcallback_late", reinterpret_cast<tfunction>(late), 1) != nullptr;
}

} // namespace

extern "C" {

int kq_externplugin_install(void **t)
{
    table = t;
    installs++;
    auto insert = entry<tinsert>(callbackinsert);
    insert("kq_testcallback_add", reinterpret_cast<tfunction>(add), 1);
    insert("kq_testcallback_insertlate", reinterpret_cast<tfunction>(insertlate), 1);
    return 0;
}

// Deletes nothing itself: the host must drop what the library left.
void *kq_externplugin_uninstall()
{
    void *t = table;
    table = nullptr;
    return t;
}

int kq_externplugin_ginstall()
{
    return 0;
}

// For the tests: the table received and how often install ran.
void **kq_testcallbackplugin_gettable()
{
    return table;
}

int kq_testcallbackplugin_getinstalls()
{
    return installs;
}

void *kq_testcallbackplugin_getowner()
{
    return table != nullptr ? table[owner] : nullptr;
}
}
