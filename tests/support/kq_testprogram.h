#ifndef KQ_TESTPROGRAM_H
#define KQ_TESTPROGRAM_H

// Runs the real program as a shell would: no display, the test's HOME and
// TMPDIR, a working directory and standard input of the test's choosing.

#include <string>
#include <vector>

struct kq_ttestprogram {
    std::string out; // standard output and standard error
    int status = -1; // exit status, -1 when it did not exit
};

// argument is the program's one argument (none when empty); input is fed
// on standard input, which ends after it.
kq_ttestprogram kq_testprogram_run(const std::string &argument, const std::string &input = "",
                                   const std::string &directory = ".");
// The same with any number of program arguments.
kq_ttestprogram kq_testprogram_run(const std::vector<std::string> &arguments, const std::string &input = "",
                                   const std::string &directory = ".");

// Another program (a copy of it, say) run the same way.
kq_ttestprogram kq_testprogram_runfile(const std::string &program, const std::vector<std::string> &arguments,
                                       const std::string &input = "", const std::string &directory = ".");

// The program on the display the test has (a window test's virtual one).
kq_ttestprogram kq_testprogram_runondisplay(const std::vector<std::string> &arguments,
                                            const std::string &directory = ".");

// The output's lines without their line breaks.
std::vector<std::string> kq_testprogram_lines(const std::string &text);

#endif
