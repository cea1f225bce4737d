#pragma once
// A screen that lives across changes. Every Page hears each change of the store as the
// controller's ChangeSet and updates what it shows in place (a list model inserts, updates and
// removes rows), so a search typed, a filter, the scroll position, the selection and the focus
// survive a save in this window or a sync run. A page is never rebuilt because data changed;
// after a new language the window calls retranslate().
//
//   class PatientsPage : public Page {
//   public:
//       PatientsPage(AppContext& context) : Page(context, "patientsPage") { ... }
//       void apply(const ChangeSet& changes) override {
//           if (changes.reloaded || changes.table("patients")) model_->apply(changes);
//       }
//       void retranslate() override { title_->setText(translated("Patients")); }
//   };

#include <QWidget>

#include "app/app_controller.h"
#include "store/change_set.h"
#include "ui/common/app_context.h"

namespace medora::ui {

class Page : public QWidget {
public:
    Page(AppContext& context, const char* objectName, QWidget* parent = nullptr);
    ~Page() override;

    // Called on the owner thread once a change is live (the change has finished).
    virtual void apply(const ChangeSet& changes) { (void)changes; }
    // Sets every text of the page again in the current language.
    virtual void retranslate() {}

    AppContext& context() const { return context_; }

private:
    AppContext& context_;
    AppController::ListenerId listener_ = 0;
};

}  // namespace medora::ui
