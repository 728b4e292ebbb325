#pragma once

// Lends the voice table and the mixer to the driver's sound output; the
// mixer's and the sounds' units call it when the program loads.
void kq_soundoutput_lend();
