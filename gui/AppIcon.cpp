// AppIcon.cpp: the icon from the module's resources.
#include "AppIcon.h"

// The resources are in a static library: their initialiser must be named to be linked.
static void initResources() {
    Q_INIT_RESOURCE(sablewick);
}

namespace sablewick {

QIcon appIcon() {
    static const bool loaded = (initResources(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/sablewick/sablewick.svg"));
}

}  // namespace sablewick
