#ifndef KQ_WINBOXPROGRESS_H
#define KQ_WINBOXPROGRESS_H

// The progress window of long operations: a caption, a bar of up to 512
// pixels for values 0 to 256 with the percentage, and the console's last
// eight lines. In console mode every update is a console line instead.

#include <cstdint>

struct kq_twbwindow;

constexpr int kq_winbox_progressfull = 256;
constexpr int kq_winbox_progresstail = 492; // first console line shown

// Null while the toolkit is not installed; (-1, -1) centres.
kq_twbwindow *kq_winbox_installprogress(int x, int y);
// Draws and presents; the mode is not used. Always 0.
int kq_winbox_progress(kq_twbwindow *window, const char *text, int mode, int value);
void kq_winbox_uninstallprogress(kq_twbwindow *window);

// One long operation's window: its text at 0 when made, then a value only
// when step i of n (i x 256 / n, in 64 bits) changes it, full at the end,
// then closed. close() is the end; the destructor ends it when not done.
// The mode is handed to every kq_winbox_progress call.
class kq_winboxprogressbar {
public:
    explicit kq_winboxprogressbar(const char *text, int mode = 2);
    ~kq_winboxprogressbar();
    kq_winboxprogressbar(const kq_winboxprogressbar &) = delete;
    kq_winboxprogressbar &operator=(const kq_winboxprogressbar &) = delete;
    void step(int64_t i, int64_t n);
    // The next stage of the same window: its text at 0.
    void retitle(const char *newtext);
    void close();

private:
    const char *text;
    int mode;
    kq_twbwindow *window;
    int shown = 0;
    bool open = true;
};

#endif
