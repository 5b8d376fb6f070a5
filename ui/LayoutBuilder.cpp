/*
 * Turns each layout row into a widget, placing it in the window or inside a group made by an
 * earlier row. Widgets are made in table order: a group goes into a name lookup as soon as it
 * exists, and controls that must stay on top are raised only after every row has been built.
 */
#include "LayoutBuilder.h"

#include "base/QtText.h"
#include "ui/CaptionGroup.h"
#include "ui/Fonts.h"
#include "ui/MonitorBox.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace velt::ui {
namespace {

// Picks the widget class from the row's kind and applies only the flags that kind uses; flags
// meant for other kinds are ignored.
QWidget* makeWidget(const ControlRow& row, QWidget* parent)
{
    const QString text = qs(row.text);
    switch (row.kind) {
    case ControlKind::Group: {
        auto* group = new CaptionGroup(text, parent);
        group->setHighlightCaption((row.flags & HighlightCaption) != 0);
        return group;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        // Keeps the button from acting as the default button when it gets focus.
        button->setAutoDefault(false);
        if (row.flags & GraphicalHighlight) {
            QPalette pal = button->palette();
            pal.setColor(QPalette::Button, pal.color(QPalette::Highlight));
            button->setPalette(pal);
        }
        return button;
    }
    case ControlKind::TextBox: {
        auto* box = new QLineEdit(text, parent);
        box->setAlignment((row.flags & Centred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        // Puts the caret at the start, so a text wider than the box shows its beginning.
        box->setCursorPosition(0);
        return box;
    }
    case ControlKind::List: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        for (std::string_view entry : listEntries(row.name)) list->addItem(qs(entry));
        // No entry is selected at first, even when the schema supplied entries; the window has to
        // choose one later.
        list->setCurrentIndex(-1);
        return list;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment((row.flags & Centred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
        if (row.flags & BlueText) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
            label->setPalette(pal);
        }
        return label;
    }
    case ControlKind::Monitor: {
        auto* monitor = new MonitorBox(parent);
        QString initial = text;
        // A plain-text edit splits lines on LF, so a table text written with CR LF would otherwise
        // keep stray CR characters.
        initial.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        monitor->setPlainText(initial);
        monitor->moveCursor(QTextCursor::End);
        return monitor;
    }
    }
    return nullptr;
}

} // namespace

void buildLayout(QWidget& window, std::span<const ControlRow> layout)
{
    QHash<QString, QWidget*> groups;
    std::vector<QWidget*> inFront;
    for (const ControlRow& row : layout) {
        // A row whose parent group has not been made yet, or is unknown, falls back to the window.
        // This is why groups must come before their controls.
        QWidget* parent = row.parent.empty() ? &window : groups.value(qs(row.parent), &window);
        QWidget* w = makeWidget(row, parent);
        w->setObjectName(qs(row.name));
        // Rounds half away from zero; Frame1 at 240, 840, 3930, 1095 gives (240+7)/15 = 16, 56,
        // (3930+7)/15 = 262 and (1095+7)/15 = 73 px.
        w->setGeometry(twipsToPixels(row.left), twipsToPixels(row.top), twipsToPixels(row.width), twipsToPixels(row.height));
        w->setFont(layoutFont(row.fontPt, (row.flags & Bold) != 0));
        if (!row.tooltip.empty()) w->setToolTip(qs(row.tooltip));
        if (row.flags & Hidden) w->hide();
        // Raising now would not last, because widgets made later stack above their earlier
        // siblings.
        if (row.flags & InFront) inFront.push_back(w);
        if (row.kind == ControlKind::Group) groups.insert(qs(row.name), w);
    }
    // raise() orders a widget only among its siblings, so an InFront control stays in front within
    // its own parent.
    for (QWidget* w : inFront) w->raise();
}

} // namespace velt::ui
