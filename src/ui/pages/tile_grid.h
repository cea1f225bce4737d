#pragma once
// The dashboard's number cards: above 700 logical pixels 4 columns when the tiles come in
// fours, else 3; at 700 or less 2. Cards share the width with 8 pixels between them; a value
// too long for its card is drawn smaller, never wrapped, from the start edge.

#include <QColor>
#include <QWidget>

namespace medora::ui {

class TileGrid : public QWidget {
public:
    static constexpr int kGap = 8;
    static constexpr int kTileHeight = 96;
    explicit TileGrid(QWidget* parent = nullptr);
    // An invalid colour: the value in the text colour of the theme shown, also after a switch.
    void addTile(const QString& title, const QString& value, const QColor& colour = {});
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {720, heightForWidth(720)}; }
    QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    QList<QWidget*> tiles_;
};

}  // namespace medora::ui
