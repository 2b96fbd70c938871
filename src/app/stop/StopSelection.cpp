#include "StopSelection.h"
