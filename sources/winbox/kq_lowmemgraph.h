#ifndef KQ_LOWMEMGRAPH_H
#define KQ_LOWMEMGRAPH_H

// The heap manager's graph, drawn on the frame buffer with the toolkit's
// font and theme: it stands above the screen and the toolkit, so it lives
// here rather than beside the manager in core.

// The heap graph on the bottom 274 rows of the screen: every column counts
// the bytes of its share of all heaps that differ from the free fill.
void kq_lowmem_drawheap();

#endif
