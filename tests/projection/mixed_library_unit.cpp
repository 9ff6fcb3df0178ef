// The mixed host's unit with the library's header alone (mixed_units.h): the platform's header is not on
// its include path.

#include <PlatformHelpers/PlatformHelpers.h>

#if defined(WINRT_BASE_H) || defined(CPPWINRT_VERSION)
#error "this unit must hold the library's own declaration of the types"
#endif

#include "projection/mixed_units.h"

#define UNIT_CATCHES mixed::LibraryUnitCatches
#define UNIT_MAKES mixed::LibraryUnitMakes
#include "projection/mixed_unit.inc"
