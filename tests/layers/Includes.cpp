// Compiled against one layer's include root with one header of the tree: it builds only when the
// header lies in that layer or below it.
#include DXTEST_PROBE_HEADER
