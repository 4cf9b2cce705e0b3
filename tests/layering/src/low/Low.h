// Nothing here reaches up: a commented include, a system header and the room's own files.
// #include "high/High.h"
#include <vector>

#include "Plain.h"
#include "low/sub/Nested.h"
