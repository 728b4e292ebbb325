// The table lookups against the C library's sin, atan2 and sqrt, and the
// matrix and quatern operations against the same arithmetic as plain float
// loops, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kq_math.h"

namespace {

// Runs each math routine and its plain counterpart over equal inputs, so a pair of rows differs in
// the computation alone. The scalar rows share one static input set and go through
// kq_bench_scalar, which applies a small lambda to each entry. The matrix, point and quatern rows
// build their own arrays from fixed formulas before the timed loop and write into an output array.
// Each row reports elements processed, which makes the pairs comparable per element.
constexpr int kq_benchcount = 4096;
constexpr int kq_benchpoints = 1000000;

// Arguments spread over each function's range, the same for both rows.
struct kq_tbenchinputs {
    std::vector<int> angles;
    std::vector<float> radians, ys, xs, values;
    std::vector<int> ints;
    kq_tbenchinputs()
    {
        // A linear congruential sequence in 32-bit unsigned arithmetic, where overflow wraps by
        // definition. The fixed start value makes the inputs the same in each run. The fields
        // below take different shifts of one seed.
        uint32_t seed = 1;
        for (int i = 0; i < kq_benchcount; i++) {
            seed = seed * 1664525u + 1013904223u;
            // The top 13 bits give 0 to 8191. The next line maps 8192 steps to one turn, so 2048
            // becomes a quarter of kq_math_twopi and both sine rows get the same angle.
            angles.push_back(static_cast<int>(seed >> 19));
            radians.push_back(static_cast<float>(angles.back()) * (kq_math_twopi / 8192.0f));
            // The cast to int comes before the subtraction, so the result can go negative: ys
            // covers -1000 to 1000 and xs -999 to 999, which reaches all four quadrants.
            ys.push_back(static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000));
            xs.push_back(static_cast<float>(static_cast<int>(seed >> 4) % 1999 - 999));
            // 20 bits, at most 1048575, which a float holds exactly.
            values.push_back(static_cast<float>(seed >> 12));
            // Dropping one bit leaves 31, so the int is not negative and has a real square root.
            ints.push_back(static_cast<int>(seed >> 1));
        }
    }
};

const kq_tbenchinputs &inputs()
{
    // Built on the first call. kq_bench_scalar makes that call ahead of its timed loop, so no row
    // is charged for it.
    static const kq_tbenchinputs i;
    return i;
}

// Taking the callable as a template parameter lets the compiler inline it, so no indirect call is
// added to either row of a pair. DoNotOptimize keeps each result from being dropped as unused.
template <typename F> void kq_bench_scalar(benchmark::State &state, F f)
{
    const kq_tbenchinputs &in = inputs();
    for (auto _ : state) {
        for (int i = 0; i < kq_benchcount; i++)
            benchmark::DoNotOptimize(f(in, i));
    }
    state.SetItemsProcessed(state.iterations() * kq_benchcount);
}

void kq_bench_getfsin(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return kq_math_getfsin(in.angles[i]); });
}

void kq_bench_stdsin(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return std::sin(in.radians[i]); });
}

void kq_bench_getarctan2(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return kq_math_getarctan2(in.ys[i], in.xs[i]); });
}

void kq_bench_stdatan2(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return std::atan2(in.ys[i], in.xs[i]); });
}

void kq_bench_isqrt(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return kq_math_isqrt(in.ints[i]); });
}

void kq_bench_stdsqrtint(benchmark::State &state)
{
    // The double holds a 31-bit integer exactly, which a float would not. The cast then cuts the
    // fraction: 10 gives 3.16 and so 3.
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) {
        return static_cast<int>(std::sqrt(static_cast<double>(in.ints[i])));
    });
}

void kq_bench_fastsqrt(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return kq_math_fastsqrt(in.values[i]); });
}

void kq_bench_stdsqrt(benchmark::State &state)
{
    kq_bench_scalar(state, [](const kq_tbenchinputs &in, int i) { return std::sqrt(in.values[i]); });
}

// ---- matrices and quaterns ----

struct kq_tbenchmatrices {
    std::vector<kq_tmatrix> a, b, out;
    kq_tbenchmatrices() : a(kq_benchcount), b(kq_benchcount), out(kq_benchcount)
    {
        // The multipliers differ so that the three angles vary independently of each other. They
        // grow well past 8192, up to 4095 * 29 = 118755.
        for (int i = 0; i < kq_benchcount; i++) {
            kq_math_angletomatrixzxy(&a[i], i * 7, i * 13, i * 29);
            kq_math_angletomatrixyzx(&b[i], i * 11, i * 5, i * 3);
        }
    }
};

void kq_bench_matrixmul(benchmark::State &state)
{
    kq_tbenchmatrices m;
    for (auto _ : state) {
        for (int i = 0; i < kq_benchcount; i++)
            kq_math_matrixmul(&m.a[i], &m.b[i], &m.out[i]);
        // Once per pass, this makes the compiler treat the output array as read, so the stores
        // have to happen.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchcount);
}

void kq_bench_plainmatrixmul(benchmark::State &state)
{
    kq_tbenchmatrices m;
    for (auto _ : state) {
        for (int i = 0; i < kq_benchcount; i++) {
            const float *a = m.a[i].cell, *b = m.b[i].cell;
            float *o = m.out[i].cell;
            // Rows of b times columns of a, so the second operand stands on the left of the
            // product. For r = 0 and c = 1 this is b[0] * a[1] + b[1] * a[4] + b[2] * a[7].
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    o[r * 3 + c] = b[r * 3] * a[c] + b[r * 3 + 1] * a[3 + c] + b[r * 3 + 2] * a[6 + c];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchcount);
}

struct kq_tbenchpoints {
    std::vector<float> source, dest;
    kq_tmatrix m;
    kq_tbenchpoints() : source(3 * kq_benchpoints), dest(3 * kq_benchpoints)
    {
        // Coordinates repeat from -500 to 499. One matrix serves all the points, so the loop
        // measures the transform and the walk through two large arrays.
        for (int i = 0; i < 3 * kq_benchpoints; i++)
            source[i] = static_cast<float>(i % 1000) - 500.0f;
        kq_math_angletomatrixxzy(&m, 300, 1200, -700);
    }
};

void kq_bench_matrixtransform3d(benchmark::State &state)
{
    kq_tbenchpoints p;
    for (auto _ : state) {
        const float *s = p.source.data();
        float *d = p.dest.data();
        for (int i = 0; i < kq_benchpoints; i++)
            kq_math_matrixtransform3d(&p.m, s[3 * i], s[3 * i + 1], s[3 * i + 2], &d[3 * i], &d[3 * i + 1],
                                      &d[3 * i + 2]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpoints);
}

void kq_bench_plaintransform3d(benchmark::State &state)
{
    kq_tbenchpoints p;
    for (auto _ : state) {
        const float *s = p.source.data(), *m = p.m.cell;
        float *d = p.dest.data();
        for (int i = 0; i < kq_benchpoints; i++) {
            float x = s[3 * i], y = s[3 * i + 1], z = s[3 * i + 2];
            // The matrix multiplies the point as a column: cells 0 to 2 make x, 3 to 5 make y and
            // 6 to 8 make z. There is no translation.
            d[3 * i] = m[0] * x + m[1] * y + m[2] * z;
            d[3 * i + 1] = m[3] * x + m[4] * y + m[5] * z;
            d[3 * i + 2] = m[6] * x + m[7] * y + m[8] * z;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchpoints);
}

struct kq_tbenchkeys {
    std::vector<kq_tquatern> a, b, out;
    kq_tbenchkeys() : a(kq_benchcount), b(kq_benchcount), out(kq_benchcount)
    {
        for (int i = 0; i < kq_benchcount; i++) {
            kq_math_angletoquatern(&a[i], i * 7, i * 13, i * 29);
            kq_math_angletoquatern(&b[i], i * 11, -i * 5, i * 3);
            // Gives each a its own x position, so the position part of the blend has varying input
            // too.
            kq_math_quaternsetpos(&a[i], static_cast<float>(i), 0, 0);
        }
    }
};

void kq_bench_quaterninterpol(benchmark::State &state)
{
    kq_tbenchkeys k;
    for (auto _ : state) {
        for (int i = 0; i < kq_benchcount; i++)
            kq_math_quaterninterpol(&k.a[i], &k.b[i], &k.out[i], 0.375f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchcount);
}

void kq_bench_plainquaterninterpol(benchmark::State &state)
{
    kq_tbenchkeys k;
    for (auto _ : state) {
        for (int i = 0; i < kq_benchcount; i++) {
            const kq_tquatern &a = k.a[i], &b = k.b[i];
            kq_tquatern &o = k.out[i];
            // The same weight as the library row. A value going from 8 to 0 ends at 8 + (0 - 8) *
            // 0.375 = 5.
            const float t = 0.375f;
            o.posx = a.posx + (b.posx - a.posx) * t;
            o.posy = a.posy + (b.posy - a.posy) * t;
            o.posz = a.posz + (b.posz - a.posz) * t;
            // A quaternion and its negation describe the same rotation. When the dot product is
            // negative, b is negated so that the blend takes the shorter way round; the positions
            // above are not affected by this.
            float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
            o.x = a.x + (sign * b.x - a.x) * t;
            o.y = a.y + (sign * b.y - a.y) * t;
            o.z = a.z + (sign * b.z - a.z) * t;
            o.w = a.w + (sign * b.w - a.w) * t;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kq_benchcount);
}

} // namespace

// Registered in pairs, each library routine directly before its plain counterpart, so the two rows
// stand next to each other in the results.
BENCHMARK(kq_bench_getfsin);
BENCHMARK(kq_bench_stdsin);
BENCHMARK(kq_bench_getarctan2);
BENCHMARK(kq_bench_stdatan2);
BENCHMARK(kq_bench_isqrt);
BENCHMARK(kq_bench_stdsqrtint);
BENCHMARK(kq_bench_fastsqrt);
BENCHMARK(kq_bench_stdsqrt);
BENCHMARK(kq_bench_matrixmul);
BENCHMARK(kq_bench_plainmatrixmul);
BENCHMARK(kq_bench_matrixtransform3d);
BENCHMARK(kq_bench_plaintransform3d);
BENCHMARK(kq_bench_quaterninterpol);
BENCHMARK(kq_bench_plainquaterninterpol);
