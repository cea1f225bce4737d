#include "ui/shell/storage_notices.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "ui/common/page_host.h"
#include "ui/common/widgets.h"

namespace medora::ui {

StorageNotices::StorageNotices(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("storageNotices");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    fill();
}

void StorageNotices::fill() {
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<StorageNotice>& notices = host_.controller().storageNotices();
    for (size_t i = 0; i < notices.size(); ++i) {
        auto* notice = new ErrorNotice(host_.theme(), this);
        notice->setText(QString::fromStdString(notices[i].message()));
        QPushButton* dismiss =
            outlinedButton(translated(translatable("Dismiss")), host_.theme(), nullptr, notice);
        dismiss->setObjectName("dismissStorageNotice");
        notice->addTrailing(dismiss);
        // Removing the widgets of the clicked button's own notice waits for the next turn.
        connect(dismiss, &QPushButton::clicked, this, [this, i] {
            host_.controller().dismissStorageNotice(i);
            QMetaObject::invokeMethod(
                this, [this] { fill(); }, Qt::QueuedConnection);
        });
        column->addWidget(notice);
    }
    setVisible(!notices.empty());
}

}  // namespace medora::ui
