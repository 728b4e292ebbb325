/*
 * Builds a /bin/sh command line, runs it through popen and returns what it printed together with
 * the exit status. The run functions all end in runprogram, which puts the input in a temporary
 * file, redirects it into the program and deletes it afterwards. They differ in the program
 * started and in whether the display variables stay in its environment.
 */
#include "kq_testprogram.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The text in single quotes for /bin/sh.
std::string quoted(const std::string &text)
{
    // Within single quotes the shell takes everything literally except the quote itself, so a
    // quote closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives each run of this process an input file name of its own.
int counter = 0;

} // namespace

kq_ttestprogram kq_testprogram_run(const std::string &argument, const std::string &input, const std::string &directory)
{
    // An empty argument must become an empty list; a list holding one empty string would reach the
    // program as an argument ''.
    return kq_testprogram_run(argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument},
                              input, directory);
}

kq_ttestprogram kq_testprogram_run(const std::vector<std::string> &arguments, const std::string &input,
                                   const std::string &directory)
{
    return kq_testprogram_runfile(KQ_TEST_BINARY, arguments, input, directory);
}

namespace {

// The run, with the shell's display taken away unless ondisplay.
kq_ttestprogram runprogram(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &input, const std::string &directory, bool ondisplay)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string inputname = std::string(tmp != nullptr ? tmp : "/tmp/") + "kq_testprogram" +
                            std::to_string(counter++) + ".in";
    {
        std::ofstream f(inputname, std::ios::binary);
        f << input;
    }
    // With && the program does not start when the directory cannot be entered, and the status is
    // then that of cd.
    std::string command = "cd " + quoted(directory) + " && " +
                          (ondisplay ? std::string("env ") : std::string("env -u DISPLAY -u WAYLAND_DISPLAY ")) +
                          quoted(program);
    for (const std::string &argument : arguments)
        command += " " + quoted(argument);
    command += " <" + quoted(inputname) + " 2>&1";
    kq_ttestprogram r;
    FILE *p = popen(command.c_str(), "r");
    if (p != nullptr) {
        char buf[4096];
        size_t n;
        // Reads until the pipe closes, so a program with much output is not left blocked on a full
        // pipe; appending by length keeps zero bytes.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::remove(inputname.c_str());
    return r;
}

} // namespace

kq_ttestprogram kq_testprogram_runfile(const std::string &program, const std::vector<std::string> &arguments,
                                       const std::string &input, const std::string &directory)
{
    return runprogram(program, arguments, input, directory, false);
}

kq_ttestprogram kq_testprogram_runondisplay(const std::vector<std::string> &arguments, const std::string &directory)
{
    return runprogram(KQ_TEST_BINARY, arguments, "", directory, true);
}

std::vector<std::string> kq_testprogram_lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    // Keeps a last line that has no break, while a final break adds no empty line: "a\n\nb\n"
    // gives "a", "" and "b".
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}
