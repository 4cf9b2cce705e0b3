#include "back/Back.h"
#include "low/Low.h"
