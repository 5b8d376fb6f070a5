#pragma once
// Edits a cell of the overview as the main window's field for that setting
// would: a drop-down list of the setting's entries, or a text box. The
// cell's setting key is in its Qt::UserRole data.

#include <QStyledItemDelegate>

namespace velt::overview {

inline constexpr int kKeyRole = Qt::UserRole;
inline constexpr int kChannelRole = Qt::UserRole + 1;

class CellEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

} // namespace velt::overview
