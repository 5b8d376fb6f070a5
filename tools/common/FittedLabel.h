#pragma once
// A one-line label that never widens its window: a text longer than its
// room is shown elided, the whole of it in the tooltip. text() stays whole.

#include <QLabel>

namespace velt::tools {

class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

} // namespace velt::tools
