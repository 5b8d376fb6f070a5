/*
 * Reads and writes a module's channel labels in the window's QSettings store, keyed by the module
 * ID.
 */
#include "cli/ModuleLabels.h"

#include "cli/Output.h"
#include "profile/LabelStore.h"

#include <QSettings>

namespace velt::cli {

protocol::ChannelLabels storedLabels(std::uint16_t moduleId)
{
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    return profile::loadLabels(settings, moduleId);
}

void keepLabels(std::uint16_t moduleId, const protocol::ChannelLabels& given)
{
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    // The stored labels are loaded first and the merge from withLabels is saved, so given does not
    // simply replace the stored set.
    profile::saveLabels(settings, moduleId, protocol::withLabels(profile::loadLabels(settings, moduleId), given));
}

} // namespace velt::cli
