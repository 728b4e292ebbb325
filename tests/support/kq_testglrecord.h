#ifndef KQ_TESTGLRECORD_H
#define KQ_TESTGLRECORD_H

// Stand-ins for the OpenGL entry tables that write each call down as text,
// "glBlendFunc(770,771)", through a recorder the test gives.

#include <cstdio>
#include <string>
#include <type_traits>

#include "kq_drivergl.h"

template <typename T>
std::string kq_testgl_arg(T v)
{
    char text[40];
    if constexpr (std::is_pointer_v<T>) {
        if (v == nullptr)
            return "null";
        std::snprintf(text, sizeof text, "%p", static_cast<const void *>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    } else {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    }
    return text;
}

template <typename... A>
std::string kq_testgl_call(const char *name, A... a)
{
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += first ? "" : ",", s += kq_testgl_arg(a), first = false), ...);
    return s + ")";
}

// An entry point's name as a template argument.
template <size_t N>
struct kq_testglname {
    char text[N];
    constexpr kq_testglname(const char (&s)[N])
    {
        for (size_t i = 0; i < N; i++)
            text[i] = s[i];
    }
};

// The entry point of that name and type: the call goes to record, the
// result is zero.
template <kq_testglname Name, auto Record, typename F>
struct kq_testglstub;
template <kq_testglname Name, auto Record, typename R, typename... A>
struct kq_testglstub<Name, Record, R(A...)> {
    static R call(A... a)
    {
        Record(kq_testgl_call(Name.text, a...));
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// Both entry tables made of stand-ins that hand their calls to record.
template <auto Record> void kq_testgl_fillall()
{
    kq_drivergl = kq_tdrivergltable{};
    kq_drivergl3 = kq_tdrivergl3table{};
#define KQ_TEST_FILL(ret, name, args) kq_drivergl.name = kq_testglstub<#name, Record, ret args>::call;
    KQ_DRIVERGL_ENTRIES(KQ_TEST_FILL)
#undef KQ_TEST_FILL
#define KQ_TEST_FILL(ret, name, args) kq_drivergl3.name = kq_testglstub<#name, Record, ret args>::call;
    KQ_DRIVERGL3_ENTRIES(KQ_TEST_FILL)
#undef KQ_TEST_FILL
}

#endif
