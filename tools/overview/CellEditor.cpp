/*
 * Picks an overview cell's editor from the setting named by the cell's key. A list-coded setting
 * gets a combo box filled with its entries; any other cell gets the delegate's default editor.
 * Text moves between the editor and the model's edit role.
 */
#include "CellEditor.h"

#include "base/QtText.h"
#include "protocol/ModuleSchema.h"

#include <QComboBox>

namespace velt::overview {
namespace {

const protocol::schema::List* listOf(const QModelIndex& index)
{
    const protocol::schema::Setting* s = protocol::schema::findSetting(index.data(kKeyRole).toString().toStdString());
    // An unknown key or a setting not scaled as list codes gets no list, so the default text
    // editor is used.
    if (!s || s->scaling != protocol::schema::Scaling::ListCode) return nullptr;
    return protocol::schema::findList(s->list);
}

} // namespace

QWidget* CellEditor::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const protocol::schema::List* list = listOf(index);
    if (!list) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    for (const protocol::schema::ListEntry& entry : list->entries)
        combo->addItem(qs(entry.text));
    return combo;
}

void CellEditor::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findText returns -1 when no entry matches the cell's text, which leaves the combo with
        // no entry selected.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellEditor::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // With no entry selected, the model is left unchanged rather than given empty text.
        if (combo->currentIndex() >= 0) model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace velt::overview
