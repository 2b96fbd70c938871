#include "BatchStopSheet.h"
