#ifndef KQ_TESTSEARCH_H
#define KQ_TESTSEARCH_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <type_traits>

// Today's search and comparison unit by unit, kept as the reference for
// the block scans: lengths cut at Cut units, only A to Z fold.
template <typename C, int Cut> struct kq_refsearch {
    static int length(const C *s)
    {
        int n = 0;
        while (n < Cut && s[n])
            n++;
        return n;
    }

    static unsigned unit(C c) { return static_cast<std::make_unsigned_t<C>>(c); }
    static unsigned fold(unsigned u) { return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u; }

    static bool isword(unsigned u)
    {
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    }

    static int findfrom(const C *s, int n, int from, const C *p, int m, bool folded)
    {
        if (from >= n || m > n - from)
            return -1;
        for (int i = from; i <= n - m; i++) {
            int j = 0;
            while (j < m && (folded ? fold(unit(s[i + j])) == fold(unit(p[j])) : s[i + j] == p[j]))
                j++;
            if (j == m)
                return i;
        }
        return -1;
    }

    // Equal texts give 0, any other pair -1; a buffer of Cut + 1 units
    // without an end never compares equal.
    static int cmp(const C *a, const C *b)
    {
        for (int i = 0; i <= Cut; i++) {
            if (a[i] != b[i])
                return -1;
            if (!a[i])
                return 0;
        }
        return -1;
    }

    static int find(const C *s, const C *p, bool folded) { return findfrom(s, length(s), 0, p, length(p), folded); }

    static int findwordonly(const C *s, const C *p, bool folded)
    {
        int n = length(s);
        int m = length(p);
        for (int r = findfrom(s, n, 0, p, m, folded); r >= 0; r = findfrom(s, n, r + 1, p, m, folded))
            if (!(r > 0 && isword(unit(s[r - 1]))) && !isword(unit(s[r + m])))
                return r;
        return -1;
    }
};

// 20000 random text and pattern pairs in 640-unit buffers, handed to
// check(text, pattern) under a trace of the round; the first fatal failure
// ends the run. Texts up to 48 units or from 480 to the whole buffer (then
// unterminated); patterns are random up to 6 units or a piece of the text,
// some letters with their case changed.
template <typename C, typename Check>
void kq_searchrounds(const C *alphabet, int alphabetsize, unsigned seed, Check check)
{
    constexpr int buffersize = 640;
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::unique_ptr<C[]> s(new C[buffersize]);
    std::unique_ptr<C[]> p(new C[buffersize]);
    for (int round = 0; round < 20000; round++) {
        int n = pick(0, 3) == 0 ? pick(480, buffersize) : pick(0, 48);
        for (int i = 0; i < buffersize; i++)
            s[i] = alphabet[pick(0, alphabetsize - 1)];
        if (n < buffersize)
            s[n] = 0;
        int m = 0;
        int kind = pick(0, 3);
        if (kind == 0) {
            m = pick(0, 6);
            for (int j = 0; j < m; j++)
                p[j] = alphabet[pick(0, alphabetsize - 1)];
        } else {
            int have = n < buffersize ? n : buffersize;
            int start = pick(0, have);
            m = kind == 3 ? have - start : pick(0, std::min(have - start, 24));
            for (int j = 0; j < m; j++) {
                C c = s[start + j];
                if (pick(0, 7) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    c = static_cast<C>(c ^ 0x20);
                p[j] = c;
            }
        }
        if (m < buffersize)
            p[m] = 0;
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " m " << m);
        check(s.get(), p.get());
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

#endif
