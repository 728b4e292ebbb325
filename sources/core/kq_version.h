#ifndef KQ_VERSION_H
#define KQ_VERSION_H

// The engine version: every chunk writer records it and every reader
// refuses a file of a later one.

constexpr int kq_tolvenar_version = 12548;

int kq_tolvenar_getversion();

#endif
