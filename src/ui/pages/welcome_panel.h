#pragma once
// Greets a user whose tables are all empty: the definition's icon, "Welcome to {name}" and its
// description, then "Start with my own records" (the first navigable table) and "Try with
// sample data".

#include <QWidget>
#include <functional>

namespace medora::ui {

class AppContext;

class WelcomePanel : public QWidget {
public:
    WelcomePanel(AppContext& host, std::function<void()> startOwn, QWidget* parent = nullptr);
};

}  // namespace medora::ui
