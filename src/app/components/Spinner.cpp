#include "Spinner.h"
