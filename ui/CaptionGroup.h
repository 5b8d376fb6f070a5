#pragma once
// A group of the main window: a thin frame whose top line runs through the
// middle of the caption, the caption 4 px in on the window's background, in
// the highlight colour where the layout asks for it. Painted here rather
// than by a style sheet: a sheet per group made every control inside it go
// through the style-sheet engine, which cost start-up time and memory.

#include <QGroupBox>

namespace velt::ui {

class CaptionGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(bool highlightCaption READ highlightCaption WRITE setHighlightCaption)
public:
    explicit CaptionGroup(const QString& title, QWidget* parent = nullptr);

    bool highlightCaption() const { return highlight_; }
    void setHighlightCaption(bool on);

    // Where the caption is drawn, in the group's own coordinates.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlight_ = false;
};

} // namespace velt::ui
