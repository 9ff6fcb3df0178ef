// The mixed host's unit with the platform's header first (mixed_units.h).

#include <winrt/base.h>

#include <PlatformHelpers/PlatformHelpers.h>

#include "projection/mixed_units.h"

#define UNIT_CATCHES mixed::PlatformUnitCatches
#define UNIT_MAKES mixed::PlatformUnitMakes
#include "projection/mixed_unit.inc"
