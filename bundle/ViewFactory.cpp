// The bundle's second export: the editor's view factory record, under the name the effect's
// editor property gives (TOLVALITE_VIEW_FACTORY).
#include "TolvaLite.h"
#include "ViewFactoryOps.h"

extern "C" {
__attribute__((visibility("default"))) extern const ZKAudioUnitViewFactory TOLVALITE_VIEW_FACTORY;
const ZKAudioUnitViewFactory TOLVALITE_VIEW_FACTORY = {0, "ZELVIK SOUND", ZK_X11_VIEW_OPERATIONS};
}
