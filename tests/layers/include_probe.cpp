// One include, made by the build, in the place of a layer's own file: it compiles only when
// that layer may see the header.
#include PROBE_HEADER
