#ifndef KQ_ZOVDEBUGGER_H
#define KQ_ZOVDEBUGGER_H

// The debugger the interpreter breaks into (kq_zov_debugger, kq_zov.h). In
// console mode it prints the state dump, and at debug level 2 the listing
// around the break, and lets the script run on; otherwise it is the modal
// window "Zov debugger": a disassembly view, stepping buttons, the class,
// register, memory and console views. Main thread only.

struct kq_tzov;

// The disassembly view: rows shown, characters of a row, and the rows
// above the current instruction when the window opens.
constexpr int kq_zov_debuggerrows = 31;
constexpr int kq_zov_debuggerwidth = 75;
constexpr int kq_zov_debuggerabove = 15;
constexpr int kq_zov_debuggerfont = 1;
// Colours of the view's rows and of the break notices.
constexpr int kq_zov_debuggerlinecolour = 0;
constexpr int kq_zov_debuggercurrentcolour = 0xc400;
constexpr int kq_zov_debuggernoticecolour = 0xf800;

// Instruction index of cls as the view shows it from character first: at
// most kq_zov_debuggerwidth characters into row (512 bytes). The
// disassembler's result: 0, or -1 for an index outside the code.
int kq_zov_debuggerrow(kq_tzov *cls, int index, int first, char *row);
// Global variable i as the register view lists it, "name=(int)value" and
// the like, into line (512 bytes); an empty line outside the table.
void kq_zov_debuggerregister(int i, char *line);

// The two forms kq_zov_debugger picks between. The window answers -2
// (run) when it cannot be opened.
int kq_zov_debuggerconsole(kq_tzov *cls, int address);
int kq_zov_debuggerwindow(kq_tzov *cls, int address);

#endif
