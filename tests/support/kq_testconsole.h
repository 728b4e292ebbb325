#ifndef KQ_TESTCONSOLE_H
#define KQ_TESTCONSOLE_H

// The console buffer the toolkit would lend, lent while the object lives,
// so a test can read the colour each line was printed in.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_consolprint.h"

struct lentconsole {
    std::vector<char> text = std::vector<char>(kq_winbox_consolnbline * kq_winbox_consollinesize, 0);
    std::vector<uint16_t> color = std::vector<uint16_t>(kq_winbox_consolnbline, 0);
    int32_t counter = 0;
    lentconsole() { kq_consolprint_lend(text.data(), color.data(), &counter, nullptr); }
    ~lentconsole() { kq_consolprint_lend(nullptr, nullptr, nullptr, nullptr); }
    lentconsole(const lentconsole &) = delete;
    lentconsole &operator=(const lentconsole &) = delete;
    // The colour of the newest line of that text; -1 when none.
    int colourof(const std::string &line) const
    {
        for (int i = kq_winbox_consolnbline - 1; i >= 0; i--) {
            const char *p = &text[static_cast<size_t>(i) * kq_winbox_consollinesize];
            if (std::string(p, strnlen(p, kq_winbox_consollinesize)) == line)
                return color[static_cast<size_t>(i)];
        }
        return -1;
    }
};

#endif
