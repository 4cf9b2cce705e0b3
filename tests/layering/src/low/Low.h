// Nothing here reaches up: a commented include, a system header, the room's own files and a type of
// its own declared ahead.
// #include "high/High.h"
#include <vector>

#include "Plain.h"
#include "low/sub/Nested.h"

struct LowThing;
struct LowThing {};
