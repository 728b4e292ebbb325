#ifndef KQ_TESTHOOKS_H
#define KQ_TESTHOOKS_H

// Captures what the driver would show the user or do to the process, so
// that fatal paths and modal boxes never end or block a test.

#include <deque>
#include <string>
#include <vector>

struct kq_ttestcapture {
    std::vector<std::string> console;  // lines of kq_driver_printconsol
    std::vector<std::string> messages; // texts of kq_driver_messagebox
    std::vector<std::string> prompts;  // prompts of kq_driver_inputconsol
    std::deque<std::string> inputs;    // lines answered to inputconsol, front first; then -1
    int messageboxbutton = 0;          // button each message box answers
    int directconsolbutton = 0;        // mouse button each direct console answers
    int directconsols = 0;
    int exits = 0;
    int exitstatus = -1;
    // Leaves out the console debugger's state print that follows each
    // script error at the default debug level, for tests of the reports.
    bool nodebuggerstate = false;
    bool instate = false;
    int debuggerstates = 0; // state prints left out

};

struct kq_tdriverhooks;

// The messages of the fatal reports (kq_sys_interrupt) among the console
// lines, in order.
std::vector<std::string> kq_testhooks_messages(const kq_ttestcapture &capture);

// Fills the capturing hooks of a hook record (the others are left as they are).
void kq_testhooks_fill(kq_tdriverhooks *hooks, kq_ttestcapture &capture);

// Installs hooks recording into the capture while the scope lives; the
// host's own behaviour comes back when it ends.
class kq_testhooks {
public:
    explicit kq_testhooks(kq_ttestcapture &capture);
    ~kq_testhooks();
    kq_testhooks(const kq_testhooks &) = delete;
    kq_testhooks &operator=(const kq_testhooks &) = delete;
};

#endif
