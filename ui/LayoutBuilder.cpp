#include "LayoutBuilder.h"

#include "ui/Fonts.h"
#include "ui/MonitorBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace velt {
namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The caption sits in the group's top edge, the frame line running through
// its middle; a highlight caption colours only the caption, not the
// controls inside.
QString groupStyle(const ControlSpec& spec)
{
    QString style = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: 0.6em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 4px; top: -2px;"
        " padding: 0px 1px 0px 1px; background-color: palette(window); }");
    if (spec.flags & HighlightCaption) style += QStringLiteral("QGroupBox::title { color: palette(highlight); }");
    return style;
}

QWidget* makeWidget(const ControlSpec& spec, QWidget* parent)
{
    const QString text = qs(spec.text);
    switch (spec.kind) {
    case ControlKind::Group: {
        auto* group = new QGroupBox(text, parent);
        group->setStyleSheet(groupStyle(spec));
        return group;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        if (spec.flags & GraphicalHighlight) {
            QPalette pal = button->palette();
            pal.setColor(QPalette::Button, pal.color(QPalette::Highlight));
            button->setPalette(pal);
        }
        return button;
    }
    case ControlKind::TextBox: {
        auto* box = new QLineEdit(text, parent);
        box->setAlignment((spec.flags & Centred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        box->setCursorPosition(0);
        return box;
    }
    case ControlKind::List: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        for (std::string_view entry : spec.entries) list->addItem(qs(entry));
        list->setCurrentIndex(-1);
        return list;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment((spec.flags & Centred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
        if (spec.flags & BlueText) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
            label->setPalette(pal);
        }
        return label;
    }
    case ControlKind::Monitor: {
        auto* monitor = new MonitorBox(parent);
        QString initial = text;
        initial.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        monitor->setPlainText(initial);
        monitor->moveCursor(QTextCursor::End);
        return monitor;
    }
    }
    return nullptr;
}

} // namespace

void buildLayout(QWidget& window, std::span<const ControlSpec> layout)
{
    QHash<QString, QWidget*> groups;
    std::vector<QWidget*> inFront;
    for (const ControlSpec& spec : layout) {
        QWidget* parent = spec.parent.empty() ? &window : groups.value(qs(spec.parent), &window);
        QWidget* w = makeWidget(spec, parent);
        w->setObjectName(qs(spec.name));
        w->setGeometry(twipsToPixels(spec.left), twipsToPixels(spec.top), twipsToPixels(spec.width), twipsToPixels(spec.height));
        w->setFont(layoutFont(spec.fontPt, (spec.flags & Bold) != 0));
        if (!spec.tooltip.empty()) w->setToolTip(qs(spec.tooltip));
        if (spec.flags & Hidden) w->hide();
        if (spec.flags & InFront) inFront.push_back(w);
        if (spec.kind == ControlKind::Group) groups.insert(qs(spec.name), w);
    }
    for (QWidget* w : inFront) w->raise();
}

} // namespace velt
