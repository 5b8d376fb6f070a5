/*
 * Loads and saves the per-channel tag and unit labels in QSettings, under a group per module ID
 * (Labels/ID<id>) with keys such as CH1-tag and CH1-unit. Loading clears any stored label that
 * labelRefusal rejects. Saving removes the key of an empty label instead of storing an empty
 * string.
 */
#include "profile/LabelStore.h"

#include <QSettings>

namespace velt::profile {
namespace {

QString groupOf(std::uint16_t moduleId) { return QStringLiteral("Labels/ID%1").arg(moduleId); }

// Channels are counted from 0 in code and from 1 in keys, so channel 2 gives "CH3-tag".
QString keyOf(int channel, const char* field) { return QStringLiteral("CH%1-%2").arg(channel + 1).arg(field); }

void store(QSettings& settings, const QString& key, const std::string& value)
{
    if (value.empty()) settings.remove(key);
    else settings.setValue(key, QString::fromStdString(value));
}

} // namespace

protocol::ChannelLabels loadLabels(QSettings& settings, std::uint16_t moduleId)
{
    protocol::ChannelLabels labels;
    // Keys below are relative to this group, which must be closed by the matching endGroup.
    settings.beginGroup(groupOf(moduleId));
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        auto& label = labels[static_cast<std::size_t>(ch)];
        // A missing key reads as an empty string.
        label.tag = settings.value(keyOf(ch, "tag")).toString().toStdString();
        label.unit = settings.value(keyOf(ch, "unit")).toString().toStdString();
        // A hand-edited file is outside input: what a profile would refuse is not shown.
        if (protocol::labelRefusal(label.tag, protocol::kMaxTagCharacters)) label.tag.clear();
        if (protocol::labelRefusal(label.unit, protocol::kMaxUnitCharacters)) label.unit.clear();
    }
    settings.endGroup();
    return labels;
}

void saveLabels(QSettings& settings, std::uint16_t moduleId, const protocol::ChannelLabels& labels)
{
    settings.beginGroup(groupOf(moduleId));
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        store(settings, keyOf(ch, "tag"), labels[static_cast<std::size_t>(ch)].tag);
        store(settings, keyOf(ch, "unit"), labels[static_cast<std::size_t>(ch)].unit);
    }
    settings.endGroup();
}

} // namespace velt::profile
