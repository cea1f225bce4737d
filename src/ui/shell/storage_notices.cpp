/*
 * Shows one dismissible row for each storage notice the controller holds, and hides itself when
 * there are none. The rows are never updated in place: fill() runs at construction and again after
 * each dismissal, and rebuilds them all from the controller's list.
 */
#include "ui/shell/storage_notices.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "ui/common/app_context.h"
#include "ui/common/widgets.h"

namespace medora::ui {

StorageNotices::StorageNotices(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName("storageNotices");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    fill();
}

void StorageNotices::fill() {
    QLayout* column = layout();
    // takeAt() only detaches the item, and deleting a layout item leaves its widget alive, so both
    // are deleted.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<StorageNotice>& notices = context_.controller().storageNotices();
    for (size_t i = 0; i < notices.size(); ++i) {
        auto* notice = new ErrorNotice(context_.theme(), this);
        notice->setText(QString::fromStdString(notices[i].message()));
        QPushButton* dismiss =
            outlinedButton(translated(translatable("Dismiss")), context_.theme(), nullptr, notice);
        dismiss->setObjectName("dismissStorageNotice");
        notice->addTrailing(dismiss);
        // Removing the widgets of the clicked button's own notice waits for the next turn.
        connect(dismiss, &QPushButton::clicked, this, [this, i] {
            // The index is the notice's position when fill() ran, so the rows are rebuilt
            // afterwards to renew it.
            context_.controller().dismissStorageNotice(i);
            QMetaObject::invokeMethod(
                this, [this] { fill(); }, Qt::QueuedConnection);
        });
        column->addWidget(notice);
    }
    setVisible(!notices.empty());
}

}  // namespace medora::ui
