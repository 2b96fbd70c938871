#include "StopSelectionControls.h"
