// The room that picks the backend may reach it.
#include "back/Back.h"
#include "high/High.h"

class TopThing {};
