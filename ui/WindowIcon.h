#pragma once

#include <QIcon>

namespace velt {

// The main window's icon: two 24 x 24 images drawn here, one for the
// normal and one for the disabled look.
QIcon makeWindowIcon();

} // namespace velt
