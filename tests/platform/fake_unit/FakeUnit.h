// What the test bundle's private property reports.
#pragma once

#include "zkplatform/AudioUnit.h"

enum : UInt32 { kFakeUnitProperty_Opened = 64001 };

struct FakeUnitOpened {
    AudioComponentInstance handle; // what Open was given
    UInt32 subtype;                // what the factory was given
    UInt32 initialized;
};
