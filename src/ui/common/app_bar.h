#pragma once
// The bar across the top of a pushed page (a record, a report, the form): one leading button
// that leaves the page, then the row the page fills with its title and actions.
//
//   PageAppBar top = makePageAppBar(this, theme, "back", "backButton");
//   connect(top.leading, &QToolButton::clicked, this, [this] { close(); });
//   top.row->addWidget(title, 1);

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

namespace medora::ui {

struct Theme;

struct PageAppBar {
    QWidget* bar;
    QHBoxLayout* row;  // holds the leading button already
    QToolButton* leading;
};

PageAppBar makePageAppBar(QWidget* page, const Theme& theme, const char* icon,
                          const char* buttonName);

}  // namespace medora::ui
