#ifndef KQ_VERSION_H
#define KQ_VERSION_H

// The engine version: every chunk writer records it and every reader
// refuses a file of a later one.

constexpr int kq_tolvenar_version = 12548;

int kq_tolvenar_getversion();

// The engine's name, shown by the console's banner and the system dialog.
constexpr const char *kq_tolvenar_name = "Tolvenar Kq v3.1 (v3.1.04.2013.05.23)";
const char *kq_tolvenar_getname();

#endif
