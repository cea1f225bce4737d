#pragma once
// What loading the data folder had to report (a file kept aside as unreadable, records that
// could not be read), shown above every page until the user dismisses each one: a notice that
// vanished with the next message bar would leave the user not knowing where the file went.

#include <QWidget>

namespace medora::ui {

class AppContext;

class StorageNotices : public QWidget {
public:
    explicit StorageNotices(AppContext& context, QWidget* parent = nullptr);

private:
    void fill();

    AppContext& context_;
};

}  // namespace medora::ui
