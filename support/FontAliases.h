// The panel names its faces by PostScript name. The bundle carries open-licensed faces close
// to them; this table says which stands in for which.
#pragma once

#include <span>

namespace zk::ui {

struct FontAlias {
    const char* name;    // the PostScript name the panel asks for
    const char* shipped; // the PostScript name of the bundle's face that answers to it
};

std::span<const FontAlias> bundleFontAliases();

// Teaches fontconfig's current configuration to give each shipped face, when it is scanned
// later in this process (the application fonts), the asked-for name as a second PostScript
// name. A face of that name installed on the system is listed first and still wins. Once per
// process; silent. Main thread.
void installBundleFontAliases();

} // namespace zk::ui
