// The bundle's one exported entry: the component factory the host resolves by name.
#include "TolvaLite.h"
#include "adapter/Dispatch.h"

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
TolvaLiteFactory(const AudioComponentDescription* description) {
    return zk::Dispatch<TolvaLite>::Factory(description);
}
