#pragma once
// Greets a user whose tables are all empty: the definition's icon, "Welcome to {name}" and its
// description, then "Start with my own records" (the first navigable table) and "Try with
// sample data".

#include <QWidget>
#include <functional>

namespace medora::ui {

class PageHost;

class WelcomePanel : public QWidget {
public:
    WelcomePanel(PageHost& host, std::function<void()> startOwn, QWidget* parent = nullptr);
};

}  // namespace medora::ui
