#include "console/play.h"

PlayState play;
