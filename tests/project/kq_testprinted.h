#ifndef KQ_TESTPRINTED_H
#define KQ_TESTPRINTED_H

// Whether a console line was printed, from the lines a test captured.

#include <algorithm>
#include <string>
#include <vector>

inline bool kq_testprinted(const std::vector<std::string> &console, const std::string &line)
{
    return std::find(console.begin(), console.end(), line) != console.end();
}

#endif
