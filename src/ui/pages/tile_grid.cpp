/*
 * Lays out dashboard cards by hand instead of through a Qt grid, because the number of columns
 * depends on both the width and the count of tiles. addTile() builds a card and has arrange()
 * place all of them again, as does each resize. columnsFor() is the one source of the column count
 * for arrange() and heightForWidth(), so the height reported to the parent layout agrees with the
 * rows drawn.
 */
#include "ui/pages/tile_grid.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/common/widgets.h"

namespace medora::ui {

namespace {

// A one-line label whose font shrinks until its text fits the width it is given.
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
    }
    // Starts again from 26 pixels on each call, so a figure that was shrunk grows back when its
    // card widens. The first size that fits wins; when not even 10 fits, 10 is what is set.
    void fit(int width) {
        QFont f = font();
        for (int size = 26; size >= 10; --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).horizontalAdvance(text()) <= width) break;
        }
        setFont(f);
    }
};

}  // namespace

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::addTile(const QString& title, const QString& value, const QColor& colour) {
    auto* card = new QFrame(this);
    card->setProperty("card", true);
    card->setObjectName(QString("tile_%1").arg(tiles_.size()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    auto* heading = new QLabel(title, card);
    heading->setObjectName("tileTitle");
    heading->setProperty("role", "secondary");
    heading->setWordWrap(true);
    // Figures sit at the start edge and read as written ("Rs 12,400"), also in Arabic and Urdu.
    auto* figure = new FittedLabel(
        QChar(layoutDirection() == Qt::RightToLeft ? 0x200F : 0x200E) + isolated(value), card);
    figure->setObjectName("tileValue");
    figure->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Only weight and colour go in the style sheet: a font size here would override the one fit()
    // sets.
    figure->setStyleSheet(colour.isValid()
                              ? QStringLiteral("font-weight: 700; color: %1;").arg(colour.name())
                              : QStringLiteral("font-weight: 700;"));
    column->addWidget(heading);
    column->addWidget(figure);
    tiles_.push_back(card);
    // One more tile can move the others: going from three to four on a wide grid changes 3 columns
    // to 4.
    arrange();
}

int TileGrid::columnsFor(int width) const {
    if (width <= 700) return 2;
    return tiles_.size() % 4 == 0 ? 4 : 3;
}

int TileGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounds up: seven tiles in 3 columns take (7 + 2) / 3 = 3 rows, so 3 * 96 + 2 * 8 = 304
    // pixels. Without tiles the rows come to 0.
    const int rows = (int(tiles_.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kTileHeight + (rows - 1) * kGap;
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void TileGrid::arrange() {
    const int w = width();
    const int columns = columnsFor(w);
    // Six tiles at width 720 make 3 columns of (720 - 16) / 3 = 234 pixels; the tile at index 4
    // then sits at x 242, y 104. The floor of 60 keeps a card's width positive in a very narrow
    // grid.
    const int cardWidth = std::max(60, (w - (columns - 1) * kGap) / columns);
    for (int i = 0; i < tiles_.size(); ++i) {
        const QRect place((i % columns) * (cardWidth + kGap), (i / columns) * (kTileHeight + kGap),
                          cardWidth, kTileHeight);
        // Places are reckoned from the left, then mirrored here for right-to-left languages.
        tiles_[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
        if (auto* figure = tiles_[i]->findChild<FittedLabel*>("tileValue"))
            figure->fit(cardWidth - 28);
    }
    setMinimumHeight(heightForWidth(w));
}

}  // namespace medora::ui
