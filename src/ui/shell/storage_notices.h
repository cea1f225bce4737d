#pragma once
// What loading the data folder had to report (a file kept aside as unreadable, records that
// could not be read), shown above every page until the user dismisses each one: a notice that
// vanished with the next message bar would leave the user not knowing where the file went.

#include <QWidget>

namespace medora::ui {

class PageHost;

class StorageNotices : public QWidget {
public:
    explicit StorageNotices(PageHost& host, QWidget* parent = nullptr);

private:
    void fill();

    PageHost& host_;
};

}  // namespace medora::ui
