/*
 * Records console lines, prompts, message boxes and exit requests in a kq_ttestcapture and answers
 * them from values the test put there beforehand. The capture's address travels as the hooks' user
 * pointer, so the capture must outlive the installation. Constructing the scope object hands the
 * driver a filled record, and destroying it hands over null.
 */
#include "kq_testhooks.h"

#include <cstring>

#include "kq_driver.h"

namespace {

kq_ttestcapture *capture_of(void *user)
{
    return static_cast<kq_ttestcapture *>(user);
}

int hook_printconsol(void *user, const char *text)
{
    kq_ttestcapture *c = capture_of(user);
    if (c->nodebuggerstate) {
        // From its first line through the script's address line.
        if (std::strcmp(text, "Breakpoint detected, displaying information:") == 0) {
            c->instate = true;
            c->debuggerstates++;
        }
        if (c->instate) {
            // The closing line clears the flag but still returns early, so it is left out as well;
            // 12 is the length of the compared prefix.
            c->instate = std::strncmp(text, "Adress:line:", 12) != 0;
            return 0;
        }
    }
    c->console.emplace_back(text);
    return 0;
}

int hook_inputconsol(void *user, const char *prompt, char *out)
{
    kq_ttestcapture *c = capture_of(user);
    c->prompts.emplace_back(prompt);
    out[0] = 0;
    // An empty queue is the end of input.
    if (c->inputs.empty())
        return -1;
    // At most 511 characters and the terminator are written, so out needs room for 512 bytes; a
    // 600-character line loses its last 89.
    std::string line = c->inputs.front().substr(0, 511);
    c->inputs.pop_front();
    std::memcpy(out, line.c_str(), line.size() + 1);
    return 0;
}

int hook_messagebox(void *user, const char *text)
{
    capture_of(user)->messages.emplace_back(text);
    return capture_of(user)->messageboxbutton;
}

void hook_exit(void *user, int status)
{
    capture_of(user)->exits++;
    capture_of(user)->exitstatus = status;
}

int hook_directconsol(void *user)
{
    capture_of(user)->directconsols++;
    return capture_of(user)->directconsolbutton;
}

} // namespace

void kq_testhooks_fill(kq_tdriverhooks *hooks, kq_ttestcapture &capture)
{
    hooks->user = &capture;
    hooks->printconsol = hook_printconsol;
    hooks->inputconsol = hook_inputconsol;
    hooks->messagebox = hook_messagebox;
    hooks->exit = hook_exit;
    hooks->directconsol = hook_directconsol;
}

kq_testhooks::kq_testhooks(kq_ttestcapture &capture)
{
    kq_tdriverhooks hooks{};
    kq_testhooks_fill(&hooks, capture);
    kq_driver_sethooks(&hooks);
}

kq_testhooks::~kq_testhooks()
{
    kq_driver_sethooks(nullptr);
}

std::vector<std::string> kq_testhooks_messages(const kq_ttestcapture &capture)
{
    std::vector<std::string> out;
    for (const std::string &line : capture.console)
        if (line.rfind("Message: ", 0) == 0)
            out.push_back(line.substr(9));
    return out;
}
