#ifndef KQ_SCN3DRESHAPE_LOCAL_H
#define KQ_SCN3DRESHAPE_LOCAL_H

// What the restructuring units (kq_scn3dreshape.cpp, kq_scn3dreduce.cpp)
// share and nobody else touches.

#include "kq_scn3d.h"

// One line on the console: the text, then the value in decimal.
void kq_scn3d_printvalue(const char *text, int value);

// The pipeline's welding distance set for one weld and put back.
class kq_scn3dweldingsize {
public:
    explicit kq_scn3dweldingsize(float distance);
    ~kq_scn3dweldingsize();
    kq_scn3dweldingsize(const kq_scn3dweldingsize &) = delete;
    kq_scn3dweldingsize &operator=(const kq_scn3dweldingsize &) = delete;

private:
    float saved;
};

#endif
